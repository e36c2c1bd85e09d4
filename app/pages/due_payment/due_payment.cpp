/*
 * Shows the payments of duePaymentController in a table and leads to the form for adding or
 * editing one. ListState follows the metodosPago observable and passes its lists to fill, which
 * rebuilds the rows. Refreshing asks that observable to read again, and the sync entry is given it
 * to reload. Both the add button and a row's button go through openForm, which leaves the record,
 * or none, in the controller before changing the route.
 */
#include "pages/due_payment/due_payment.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/due_payment_operations.h"
#include "controller/metodo_pago_controller.h"
#include "pages/components/badge.h"
#include "pages/components/icons.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/components/title_menu.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "routes/app_router.h"
#include "utils/constant.h"
#include "utils/date_utils.h"

namespace {

// Follows the order of the titles given to dataTable, from cId at 0 to cMore at 8; fill places its
// cells by these values.
enum Column { cId, cName, cItem, cHarga, cStatus, cNote, cMasuk, cTempo, cMore };

const QString kFormPath = QStringLiteral("/due-payment/form");

}  // namespace

DuePayment::DuePayment(QWidget* parent) : AppScaffold(QStringLiteral("Due Payment"), parent) {
    QPushButton* refrescar =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescar, &QPushButton::clicked, this, [] { duePaymentController().metodosPago.refresh(); });
    _menu = addTitleMenu(this);
    addMenuEntry(
        _menu, QStringLiteral("Sync"), QStringLiteral("sync"),
        [this] {
            // The QPointer turns null if the page is destroyed, so what is handed to the sync
            // cannot become a dangling pointer to it.
            syncThenReload(QPointer<QWidget>(this), syncDuePayments(), &duePaymentController().metodosPago,
                           QStringLiteral("Fallo al sincronizar los pagos pendientes"));
        },
        QStringLiteral("sync"));
    setDrawer([] { return new NavDrawer; });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    _table = dataTable({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Item"),
                        QStringLiteral("Harga"), QStringLiteral("Status"), QStringLiteral("Note"),
                        QStringLiteral("Masuk"), QStringLiteral("Tempo"), QStringLiteral("More")},
                       QStringLiteral("duePaymentTable"));
    _table->verticalHeader()->setMaximumSectionSize(80);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setStretchLastSection(true);
    // Has to come after the call without a column, which sets the mode of all sections and would
    // undo this one. A fixed section keeps the width set below, whatever the length of the names.
    _table->horizontalHeader()->setSectionResizeMode(cName, QHeaderView::Fixed);
    _table->setColumnWidth(cName, 180);
    _state = new ListState(_table, QStringLiteral("There is no Data"));
    _state->followList<std::vector<MetodoPagoModel>>(duePaymentController().metodosPago,
                                                     [this](const auto& payments) { fill(payments); });
    layout->addWidget(_state, 1);

    _add = addFloatingButton(layout, QStringLiteral("Add"));
    connect(_add, &QToolButton::clicked, this, [this] { openForm(std::nullopt); });
    setBody(body);

    // The controller lives for the whole process: what was written since it last ran shows at once.
    QTimer::singleShot(0, this, [] { duePaymentController().metodosPago.refresh(); });
}

// The selection is the way the record reaches the controller, so it is set before the route
// changes. Without a router around the page, the selection is still set but nothing opens.
void DuePayment::openForm(std::optional<MetodoPagoModel> payment) {
    // "Add" starts a new record even after a row was opened, edited or deleted.
    duePaymentController().metodoPagoSeleccionado.set(std::move(payment));
    if (AppRouter* router = AppRouter::of(this)) router->go(kFormPath);
}

// Rebuilds the table from the list, one row per payment in the same order; an empty list leaves no
// rows.
void DuePayment::fill(const std::vector<MetodoPagoModel>& payments) {
    _table->clearContents();
    _table->setRowCount(static_cast<int>(payments.size()));
    for (int r = 0; r < static_cast<int>(payments.size()); ++r) {
        const MetodoPagoModel& m = payments[r];
        _table->setItem(r, cId, new QTableWidgetItem(QString::number(m.id)));
        // Two lines in one cell: the name, then the invoice. Without an invoice the second line
        // stays blank, so the cell still has two lines.
        _table->setItem(r, cName, new QTableWidgetItem(m.nombre + u'\n' + m.factura.value_or(QString())));
        _table->setItem(r, cItem,
                        new QTableWidgetItem(m.itemNombre.value_or(QString()) + u'\n' +
                                             QString::number(m.itemCantidad) + QStringLiteral(" Items")));
        _table->setItem(r, cHarga, new QTableWidgetItem(currency().format(static_cast<double>(m.cantidad))));
        // The comparison is exact and case-sensitive: "paid" gets the success tone, while "Paid"
        // or another state gets the error tone. Upper case is applied to the badge's text alone.
        const bool paid = m.estado == QStringLiteral("paid");
        auto* badge = new Badge(m.estado.toUpper(), paid ? Tone::success : Tone::error);
        badge->setObjectName(QStringLiteral("statusBadge"));
        _table->setCellWidget(r, cStatus, badgeCell(badge));
        _table->setItem(r, cNote, new QTableWidgetItem(m.nota.value_or(QString())));
        _table->setItem(r, cMasuk, new QTableWidgetItem(dateWithoutTime().format(m.fechaIngreso)));
        _table->setItem(r, cTempo, new QTableWidgetItem(dateWithoutTime().format(m.fechaVencimiento)));
        auto* more = new QToolButton;
        more->setObjectName(QStringLiteral("more:") + QString::number(m.id));
        more->setText(QStringLiteral("⋯"));
        more->setToolTip(QStringLiteral("More"));
        more->setAutoRaise(true);
        // Captures the payment by copy, since the list passed to fill need not outlive this call.
        // The form therefore gets the record as it was when the row was drawn.
        connect(more, &QToolButton::clicked, this, [this, m] { openForm(m); });
        _table->setCellWidget(r, cMore, more);
    }
    // Done after the loop, when the two-line cells and widgets are in place to be measured; the
    // header's maximum set in the constructor caps a row at 80 pixels, however long its note.
    _table->resizeRowsToContents();
}
