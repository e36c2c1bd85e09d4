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
class QVBoxLayout;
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
    QCompleter* ubicacionCompleter() const { return _ubicacion.completer; }

  private:
    // The customer's values that are not typed: the codes picked and the location and country.
    struct Elegidos {
        QString tipoReceptor;
        QString tipoContribuyente;
        QString estado;
        QString ubicacion;
        std::optional<int64_t> idUbicacion;
        QString pais;
    };
    // The typed fields, each with the label of its error where it has one.
    struct Campos {
        QLineEdit* identificacion = nullptr;
        QLineEdit* nombre = nullptr;
        QLineEdit* telefono = nullptr;
        QLineEdit* correo = nullptr;
        QLineEdit* direccion = nullptr;
        QLineEdit* dv = nullptr;
        QLabel* errIdentificacion = nullptr;
        QLabel* errNombre = nullptr;
        QLabel* errTelefono = nullptr;
        QLabel* errCorreo = nullptr;
        QLabel* errDv = nullptr;
    };
    struct Selecciones {
        Select* contribuyente = nullptr;
        Select* receptor = nullptr;
        Select* estado = nullptr;
    };
    // A field completed from a looked-up list, in its box: a bar while the list loads, the field,
    // and its error.
    struct CampoConOpciones {
        QWidget* box = nullptr;
        QProgressBar* cargando = nullptr;
        QLineEdit* campo = nullptr;
        QLabel* error = nullptr;
        QCompleter* completer = nullptr;
        QStringListModel* modelo = nullptr;
    };

    // The form, built a section at a time, top to bottom.
    void buildForm();
    void construirCabecera(QVBoxLayout* layout);
    void construirCampos(QVBoxLayout* layout);
    void construirSelecciones(QVBoxLayout* layout);
    CampoConOpciones construirCampoConOpciones(const QString& titulo, const QString& nombreCargando,
                                               const QString& nombre, const QString& hint);
    void construirBotones(QVBoxLayout* layout);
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
    Elegidos _elegidos;
    std::vector<PaisOpcion> _paises;
    std::vector<UbicacionOpcion> _ubicaciones;
    bool _paisesCargando = true;
    bool _ubicacionesCargando = true;
    bool _enCurso = false;

    Campos _campos;
    Selecciones _selects;
    CampoConOpciones _ubicacion;
    CampoConOpciones _pais;
    QPushButton* _guardar = nullptr;
};
