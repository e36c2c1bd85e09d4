#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/cliente_model.h"
#include "service/backend/api/lookup_service.h"

class QCompleter;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStringListModel;
class Select;

// "/customer/form": creates a customer, or edits or deletes the one chosen
// (clienteController.clienteSeleccionado when the form is built). The countries and locations are
// fetched from the back-end at every opening. A new customer is sent to the back-end once stored.
class CustomerForm : public QWidget {
    Q_OBJECT

  public:
    explicit CustomerForm(QWidget* parent = nullptr);

    // The three code tables with their labels, in the order the selects offer them.
    static const QList<QPair<QString, QString>>& tiposReceptor();
    static const QList<QPair<QString, QString>>& tiposContribuyente();

    // For tests and the completers: the options as offered ("nombre / codigo").
    QStringList paisOpciones() const;
    QStringList ubicacionOpciones() const;
    bool paisesCargando() const { return _paisesCargando; }
    bool ubicacionesCargando() const { return _ubicacionesCargando; }
    // As choosing the option with this text in the field's list; false when there is none.
    bool elegirPais(const QString& opcion);
    bool elegirUbicacion(const QString& opcion);
    QCompleter* ubicacionCompleter() const { return _ubicacionCompleter; }

  private:
    void buildForm();
    void seguirTipoReceptor();
    void mostrarLookups();
    bool validar();
    ClienteModel clienteDelFormulario() const;
    void cerrar();

    static QCoro::Task<void> cargarPaises(QPointer<CustomerForm> self);
    static QCoro::Task<void> cargarUbicaciones(QPointer<CustomerForm> self);
    static QCoro::Task<void> guardar(QPointer<CustomerForm> self);
    static QCoro::Task<void> borrar(QPointer<CustomerForm> self);

    const std::optional<ClienteModel> _editado;
    QString _tipoReceptor;
    QString _tipoContribuyente;
    QString _estado;
    QString _ubicacion;
    std::optional<int64_t> _idUbicacion;
    QString _pais;
    std::vector<PaisOpcion> _paises;
    std::vector<UbicacionOpcion> _ubicaciones;
    bool _paisesCargando = true;
    bool _ubicacionesCargando = true;
    bool _enCurso = false;

    QLineEdit* _identificacion = nullptr;
    QLineEdit* _nombre = nullptr;
    QLineEdit* _telefono = nullptr;
    QLineEdit* _correo = nullptr;
    QLineEdit* _direccion = nullptr;
    QLineEdit* _dv = nullptr;
    QLabel* _errIdentificacion = nullptr;
    QLabel* _errNombre = nullptr;
    QLabel* _errTelefono = nullptr;
    QLabel* _errCorreo = nullptr;
    QLabel* _errDv = nullptr;
    Select* _selContribuyente = nullptr;
    Select* _selReceptor = nullptr;
    Select* _selEstado = nullptr;
    QWidget* _ubicacionBox = nullptr;
    QProgressBar* _ubicacionCargando = nullptr;
    QLineEdit* _ubicacionCampo = nullptr;
    QLabel* _errUbicacion = nullptr;
    QCompleter* _ubicacionCompleter = nullptr;
    QStringListModel* _ubicacionModelo = nullptr;
    QWidget* _paisBox = nullptr;
    QProgressBar* _paisCargando = nullptr;
    QLineEdit* _paisCampo = nullptr;
    QLabel* _errPais = nullptr;
    QCompleter* _paisCompleter = nullptr;
    QStringListModel* _paisModelo = nullptr;
    QPushButton* _guardar = nullptr;
};
