#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "controller/usuario_controller.h"
#include "model/usuario_model.h"

class Select;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// "/users/form": adds a user, or edits or deletes the one chosen in the list
// (usuarioController.usuarioSeleccionado at the moment the form is built). A new user's first
// password is typed by the administrator and stored with him in one transaction.
class UserForm : public QWidget {
    Q_OBJECT

  public:
    explicit UserForm(QWidget* parent = nullptr);

    // The profiles offered: only "Super Admin" while no user exists (`existenUsuarios` false: the
    // first user), all three to a signed-in "Super Admin", else "User" and "Admin".
    static QStringList perfilesOfrecidos(std::optional<bool> existenUsuarios,
                                         const std::optional<UsuarioModel>& enSesion);

  private:
    QWidget* buildForm();
    // The form's sections, top to bottom.
    void construirCabecera(QWidget* form, QVBoxLayout* layout);
    void construirCampos(QVBoxLayout* layout);
    void construirSelecciones(QWidget* form, QVBoxLayout* layout);
    void construirBotones(QWidget* form, QVBoxLayout* layout);
    void render();
    void ofrecerPerfiles(std::optional<bool> existenUsuarios);
    // The first user of a shop is its active "Super Admin": the form offers nothing else, and says so.
    bool esPrimerUsuario() const { return !_editado && _existenUsuarios == false; }
    void explicarPerfil();
    bool validar();
    DatosDeUsuario datosDelFormulario() const;

    static QCoro::Task<void> contarUsuarios(QPointer<UserForm> self);
    static QCoro::Task<void> guardar(QPointer<UserForm> self);
    static QCoro::Task<void> borrar(QPointer<UserForm> self);

    const std::optional<UsuarioModel> _editado;
    QString _estado;
    QString _perfil;
    bool _enCurso = false;

    QStackedLayout* _stack;
    QWidget* _form = nullptr;
    QLabel* _refusal;
    QWidget* _fallo = nullptr;
    QLabel* _falloTexto = nullptr;
    QString _falloLectura;  // why the first read failed; empty once it succeeds
    QLineEdit* _identificacion = nullptr;
    QLineEdit* _nombre = nullptr;
    QLineEdit* _telefono = nullptr;
    QLineEdit* _correo = nullptr;
    QLineEdit* _clave = nullptr;
    QLineEdit* _confirmacion = nullptr;
    QLabel* _errIdentificacion = nullptr;
    QLabel* _errNombre = nullptr;
    QLabel* _errCorreo = nullptr;
    QLabel* _errClave = nullptr;
    QLabel* _errConfirmacion = nullptr;
    Select* _selEstado = nullptr;
    Select* _selPerfil = nullptr;
    QLabel* _notaPerfil = nullptr;
    std::optional<bool> _existenUsuarios;
};
