#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/producto_model.h"
#include "service/backend/api/cpbs_lookup.h"

class KeyboardWedgeListener;
class QCheckBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QStringListModel;
class QVBoxLayout;
class Select;

// "/inventory/form": creates the product, or edits the one the products controller holds as
// selected. The main code can be typed, read by a keyboard-wedge scanner while the form is shown,
// or read with the camera (ScanPage). A new product is sent to the back-end once it is stored.
class InventoryForm : public QWidget {
    Q_OBJECT

  public:
    explicit InventoryForm(QWidget* parent = nullptr);
    ~InventoryForm() override;

    // The CPBS table as the look-up left it (empty until it answers).
    const std::vector<CodigoCpbs>& cpbs() const { return _cpbs; }
    bool cpbsAnswered() const { return _cpbsAnswered; }
    // As a user's pick of the CPBS option with this label ("nombre / codigo"); false when none.
    bool chooseCpbs(const QString& label);
    // The values the form would store now (the rules not checked).
    ProductoModel producto() const;

  signals:
    void cpbsLoaded();
    // A press of "Guardar" or "Borrar" has run to its end, stored or not.
    void saveFinished();
    void deleteFinished();

  private:
    // The form, built a section at a time, top to bottom.
    void buildHeader(QVBoxLayout* layout);
    void buildCodigos(QVBoxLayout* layout, const ProductoModel& p);
    void buildKardex(QVBoxLayout* layout, const ProductoModel& p);
    void buildCpbs(QVBoxLayout* layout, const ProductoModel& p);
    void buildActions(QVBoxLayout* layout);
    QWidget* buildPrices();
    QLabel* errorLabel(const QString& name);
    void limitDecimals(QLineEdit* field);
    void applyScan(const QString& code);
    void showCpbs();
    bool validate();
    void close();
    static QCoro::Task<void> loadCpbs(QPointer<InventoryForm> self);
    static QCoro::Task<void> guardar(QPointer<InventoryForm> self);
    static QCoro::Task<void> eliminar(QPointer<InventoryForm> self);
    static QCoro::Task<void> escanear(QPointer<InventoryForm> self);

    std::optional<ProductoModel> _editado;
    QLineEdit* _descripcion;
    QLineEdit* _codigoPrincipal;
    QLineEdit* _codigoAuxiliar;
    QLineEdit* _precio;
    QLineEdit* _descuento;
    QLineEdit* _medida;
    Select* _estado;
    Select* _itbms;
    QCheckBox* _kardex;
    QLineEdit* _cantidad;
    QLineEdit* _cpbsField;
    QCompleter* _completer;
    QStringListModel* _cpbsModel;
    QPushButton* _guardar;
    QPushButton* _borrar = nullptr;
    QLabel* _errorDescripcion;
    QLabel* _errorCodigo;
    QLabel* _errorPrecio;
    QLabel* _errorDescuento;
    KeyboardWedgeListener* _wedge;
    QNetworkAccessManager* _network;
    std::vector<CodigoCpbs> _cpbs;
    std::optional<QString> _codigoCPBS;
    std::optional<int64_t> _idCPBS;
    bool _cpbsAnswered = false;
    bool _busy = false;
};
