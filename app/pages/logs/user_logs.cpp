/*
 * Shows the sign-in records with a search box above them. The search text lives in the controller,
 * not in the widget, so typing changes the controller's filter, and the list it then produces
 * comes back through the followed list into the table. The refresh button reads again with the
 * current filter.
 */
#include "pages/logs/user_logs.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/user_log_controller.h"
#include "pages/components/icons.h"
#include "pages/components/list_state.h"

UserLogList::UserLogList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    _buscar = new QLineEdit;
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar"));
    addFieldIcon(_buscar, QStringLiteral("search"), QLineEdit::LeadingPosition);
    // Restores the search still held by the controller, so the box matches the filtered list. It
    // happens before textChanged is connected; otherwise filling the box would itself start a
    // search.
    _buscar->setText(userLogController().busqueda.value().value_or(QString()));
    layout->addWidget(_buscar);
    QTableWidget* table = historyTable(
        {QStringLiteral("ID"), QStringLiteral("Usuario"), QStringLiteral("Login"), QStringLiteral("Logout")});
    auto* state = new ListState(table, QStringLiteral("No hay registros"));
    layout->addWidget(state);

    connect(_buscar, &QLineEdit::textChanged, this, &UserLogList::buscar);
    // The controller lives for the whole process: sign-ins since it last ran show at once.
    QTimer::singleShot(0, this, [] { userLogController().userLogs.refresh(); });
    state->followList<std::vector<UserLogModel>>(userLogController().userLogs, [table](const auto& logs) {
        std::vector<QStringList> rows;
        for (const UserLogModel& l : logs) rows.push_back(fila(l));
        fillNewestFirst(table, rows);
    });
}

// Cells follow the header order of the constructor. The user may be missing from a record, so it
// is tested before its name is read.
QStringList UserLogList::fila(const UserLogModel& log) {
    return {QString::number(log.id), log.user.value ? log.user.value->nombre : QStringLiteral("Desconocido"),
            textoFechaHistorial(log.fechaLogin),
            log.fechaLogOut ? textoFechaHistorial(*log.fechaLogOut) : QStringLiteral("Activo")};
}

// Runs on each change of the text, with no delay. An unset search differs from an empty one: with
// none set, typing "a" sets "a", and deleting it sets an empty text rather than none.
void UserLogList::buscar(const QString& texto) {
    UserLogController& c = userLogController();
    // Setting a new text re-runs the list by itself; the same text again asks for a fresh read.
    if (c.busqueda.value() == std::optional<QString>(texto))
        c.userLogs.refresh();
    else
        c.busqueda.set(texto);
}

UserLogs::UserLogs(QWidget* parent)
    : HistoryPage(QStringLiteral("Historial de accesos"), new UserLogList, parent) {
    // Goes straight to the list and not through buscar(), so the search text is left as it is.
    connect(this, &HistoryPage::refrescar, this, [] { userLogController().userLogs.refresh(); });
}
