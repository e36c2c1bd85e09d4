#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <QDateTime>

#include "model/rent_item_model.h"
#include "model/rent_model.h"

struct RentalInput;

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The full page over the rentals list that opens a new rental of an item, changes an open rental
// (its price, renter, note, photo checks; never its period or due date) or takes its payment with
// the late penalty counted when the form opens.
// A rental whose item has been deleted opens without the item's prices, so it can still be settled.
class RentForm : public QWidget {
    Q_OBJECT

  public:
    // `item` none: the rental's item no longer exists (only with a rental).
    RentForm(std::optional<RentItemModel> item, std::optional<RentModel> rent, QWidget* parent = nullptr);

    static inline const QString kDeletedItemName = QStringLiteral("(deleted item)");

    int64_t penaltyAmount() const { return _penalty; }

  signals:
    // The form is done (saved, paid or closed); its opener removes it.
    void closed();

  private:
    // The form, built a section at a time, top to bottom.
    void buildHeader(QVBoxLayout* layout);
    void buildNames(QVBoxLayout* layout);
    void buildPeriods(QVBoxLayout* layout);
    void buildChecks(QVBoxLayout* layout);
    void buildNote(QVBoxLayout* layout);
    void buildAmounts(QVBoxLayout* layout);
    void buildButtons(QVBoxLayout* layout);
    void choose(int64_t days);
    void showAmounts();
    RentalInput input() const;
    bool validate(const RentalInput& input);

    // A new rental, or the open one changed (`pay`: settled).
    static QCoro::Task<void> save(QPointer<RentForm> self, bool pay);

    const std::optional<RentItemModel> _item;
    const std::optional<RentModel> _rent;
    // The penalty is counted when the form opens: what it shows is what "Customer Pay" charges.
    const QDateTime _opened = QDateTime::currentDateTime();
    std::optional<int64_t> _days;
    // The period picked in this opening of the form; none while the rental keeps its price.
    std::optional<int64_t> _picked;
    int64_t _amount = 0;
    int64_t _penalty = 0;
    bool _busy = false;

    QLineEdit* _itemName;
    QLineEdit* _renter;
    QLabel* _itemNameError;
    QLabel* _renterError;
    QButtonGroup* _periods;
    QCheckBox* _identity;
    QCheckBox* _picture;
    QPlainTextEdit* _note;
    QLabel* _harga;
    QLabel* _pinalty;
    QLabel* _total;
};
