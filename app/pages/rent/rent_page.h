#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <optional>

#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "pages/components/app_scaffold.h"

class QBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class Card;
class RentForm;

// One row of the rentals page's lists: a title, a subtitle, an optional leading button and a
// trailing mark; a click on the row emits `activated`.
class RentListRow : public QFrame {
    Q_OBJECT

  public:
    explicit RentListRow(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }
    QLabel* markLabel() const { return _mark; }
    void setLeading(QWidget* widget);

  signals:
    void activated();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _mark;
};

// "/rent": the rentable items with their prices and the rentals with their due dates. An item's row
// opens a new rental of it, an open rental's row opens it to change or settle it; both in the
// rental form over the lists.
class Rent : public AppScaffold {
    Q_OBJECT

  public:
    explicit Rent(QWidget* parent = nullptr);

    // The rental form open over the lists, or null.
    RentForm* openForm() const;
    // What the "Sync" entry of the menu does: every collection read again, one after the other.
    QCoro::Task<void> sync();

    static inline const QString kListFailure =
        QStringLiteral("Something wrong please force close app and reopen");

    // " - Expired on <n> days - d/M/yyyy" after the item's name, for an open rental; n is the count of
    // whole 24-hour days from the due date to now, cut toward zero (rent_rules::dayCount).
    static QString openRentalSubtitle(const QString& itemName, const RentModel& rent, const QDateTime& now);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void renderItems();
    void renderRents();
    void openRentForm(std::optional<RentItemModel> item, std::optional<RentModel> rent);
    void closeRentForm();
    static QCoro::Task<void> openRental(QPointer<Rent> self, RentModel rent);
    static QCoro::Task<void> showItemName(QPointer<RentListRow> row, RentModel rent);

    QStackedWidget* _stack;
    QWidget* _lists;
    QBoxLayout* _cards;
    Card* _itemsCard;
    Card* _rentsCard;
    QVBoxLayout* _itemRows;
    QVBoxLayout* _rentRows;
    QPointer<RentForm> _form;
};
