#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "controller/store_save.h"
#include "model/tienda_model.h"
#include "pages/components/app_scaffold.h"

class Card;
class QVBoxLayout;
class Select;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;

// "/store": the store record that makes this installation an invoice issuer, its paper layout, and
// the company's enrolment with the back-end ("Sincronizar"). The identification, the invoice
// sequence and the taxpayer kind may be changed only by a "Super Admin" (or by anyone while no user
// exists yet); the web administrator password is typed here and never shown once stored.
class Store : public AppScaffold {
    Q_OBJECT

  public:
    // The company enrolment: tax number, branch, point of issue and web administrator password;
    // "exito", the back-end's observation, or "error".
    using Enrolment = StoreEnrolment;

    explicit Store(QWidget* parent = nullptr);

    // The enrolment every store page uses; the back-end's by default.
    static void setEnrolment(Enrolment enrolment);

  private:
    void render();
    // The form, built a group of fields at a time, top to bottom.
    Card* buildForm();
    void addCredentialFields(QVBoxLayout* layout);
    void addCompanyFields(QVBoxLayout* layout);
    void addSequenceFields(QVBoxLayout* layout);
    void addPrintFields(QVBoxLayout* layout);
    void addActions(Card* card);
    void applyLocks();
    // Fills the fields from the stored record: at the first fill, and after an enrolment
    // (`trasInscripcion`), which also takes the first three parts of a longer sequence.
    void fillFrom(const TiendaModel& t, bool trasInscripcion = false);
    void setTipoContribuyente(const QString& code);
    void setBusy(bool busy);
    bool validar();
    StoreEntries entries() const;
    bool fiscalesBloqueados() const;

    static QCoro::Task<void> guardar(QPointer<Store> self);
    static QCoro::Task<void> sincronizar(QPointer<Store> self);

    bool _filled = false;
    int _busy = 0;
    bool _saving = false;
    // The sequence the fields held once filled from the stored record.
    QString _secuencialCargado;

    QStackedLayout* _stack;
    QLabel* _loading;
    QLabel* _error;
    Card* _form;

    // The form's fields, a group each, as they read top to bottom.
    struct Credenciales {
        QLineEdit* identificacion;
        QLabel* errIdentificacion;
        QLineEdit* password;
        QLabel* errPassword;
        QLineEdit* digito;
    };
    struct Empresa {
        Select* tipo;
        QLineEdit* razonSocial;
        QPlainTextEdit* direccion;
        QLineEdit* correo;
        QLineEdit* telefono;
    };
    // Store, point of issue and the next number of the invoice sequence.
    struct Numeracion {
        QLineEdit* tienda;
        QLineEdit* punto;
        QLineEdit* secuencia;
        QLabel* errTienda;
        QLabel* errPunto;
        QLabel* errSecuencia;
    };
    // The paper layout, folded under its toggle.
    struct Impresion {
        QToolButton* boton;
        QWidget* contenido;
        QLineEdit* ancho;
        QLineEdit* letra;
        QLineEdit* margen;
        QLabel* errAncho;
        QLabel* errLetra;
        QLabel* errMargen;
    };
    struct Acciones {
        QPushButton* guardar;
        QPushButton* sincronizar;
        QProgressBar* sincronizando;
    };
    Credenciales _credenciales{};
    Empresa _empresa{};
    Numeracion _numeracion{};
    Impresion _impresion{};
    Acciones _acciones{};
};
