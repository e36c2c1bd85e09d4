#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "model/metodo_pago_model.h"
#include "pages/components/online_dot.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class Select;
struct DuePaymentInput;

// "/due-payment/form": creates a due payment, or edits or deletes the one chosen in the list
// (duePaymentController.metodoPagoSeleccionado when the form is built). It closes once the write has
// committed; a write that fails is said so in red and the form stays with what was typed. Deleting
// asks first, and a deleted or saved record is no longer the selected one.
class DuePaymentForm : public QWidget {
    Q_OBJECT

  public:
    explicit DuePaymentForm(QWidget* parent = nullptr);

    // The states in the order offered: "dept" shown as "Dept", "paid" as "Paid".
    static QList<std::pair<QString, QString>> states();

    const std::optional<MetodoPagoModel>& edited() const { return _edited; }
    QDateTime fechaIngreso() const { return _fechaIngreso; }
    OnlineDot* onlineDot() const { return _online; }
    QPushButton* ingresoButton() const { return _ingresoButton; }
    QPushButton* vencimientoButton() const { return _vencimientoButton; }
    QLabel* saveError() const { return _saveError; }

  private:
    // The form, built a row at a time, top to bottom.
    void buildHeader(QVBoxLayout* layout);
    void buildNameFields(QVBoxLayout* layout, const MetodoPagoModel& m);
    void buildItemRow(QVBoxLayout* layout, const MetodoPagoModel& m);
    void buildPaymentRow(QVBoxLayout* layout);
    void buildNote(QVBoxLayout* layout, const MetodoPagoModel& m);
    void buildButtons(QVBoxLayout* layout);
    DuePaymentInput input() const;
    bool validate(const DuePaymentInput& input);
    void leave();
    static QCoro::Task<void> pickDay(QPointer<DuePaymentForm> self, bool vencimiento);
    static QCoro::Task<void> save(QPointer<DuePaymentForm> self);
    static QCoro::Task<void> deletePayment(QPointer<DuePaymentForm> self);

    const std::optional<MetodoPagoModel> _edited;
    int64_t _itemCantidad = 0;
    QString _estado;
    QDateTime _fechaIngreso;
    QDateTime _fechaVencimiento;
    bool _busy = false;

    OnlineDot* _online = nullptr;
    QLineEdit* _nombre = nullptr;
    QLabel* _nombreError = nullptr;
    QLineEdit* _factura = nullptr;
    QLineEdit* _itemNombre = nullptr;
    QLabel* _itemNombreError = nullptr;
    Select* _cantidadSelect = nullptr;
    QLineEdit* _cantidad = nullptr;
    QLabel* _cantidadError = nullptr;
    Select* _estadoSelect = nullptr;
    QPushButton* _ingresoButton = nullptr;
    QPushButton* _vencimientoButton = nullptr;
    QPlainTextEdit* _nota = nullptr;
    QLabel* _saveError = nullptr;
    QPushButton* _delete = nullptr;
    QPushButton* _save = nullptr;
};
