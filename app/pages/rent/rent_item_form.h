#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "model/rent_item_model.h"

class KeyboardWedgeListener;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class Select;
struct RentItemInput;

// "/rent/form": creates a rentable item, or edits or deletes the one selected on the rentals page
// (rentController.selectedRentItem when the page is built). A barcode scanner fills "Code". The
// selection is emptied whenever the form goes away, so "Add" on the rentals page always opens an
// empty form.
class RentItemForm : public QWidget {
    Q_OBJECT

  public:
    explicit RentItemForm(QWidget* parent = nullptr);
    ~RentItemForm() override;

    bool editing() const { return _edited.has_value(); }

  private:
    RentItemInput input() const;
    bool validate(const RentItemInput& input);
    void leave();

    static QCoro::Task<void> save(QPointer<RentItemForm> self);
    static QCoro::Task<void> deleteItem(QPointer<RentItemForm> self);

    const std::optional<RentItemModel> _edited;
    bool _busy = false;

    QLineEdit* _name;
    QLabel* _nameError;
    QLineEdit* _code;
    Select* _stock;
    QLineEdit* _three;
    QLineEdit* _week;
    QLineEdit* _month;
    QLabel* _threeError;
    QLabel* _weekError;
    QLabel* _monthError;
    QPlainTextEdit* _note;
    KeyboardWedgeListener* _scanner;
};
