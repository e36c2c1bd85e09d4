#include "pages/logs/user_logs.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "controller/user_log_controller.h"

UserLogList::UserLogList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    _buscar = new QLineEdit;
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar"));
    _buscar->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    _buscar->setText(userLogController().busqueda.value().value_or(QString()));
    layout->addWidget(_buscar);
    _list = new HistoryList({QStringLiteral("ID"), QStringLiteral("Usuario"), QStringLiteral("Login"),
                             QStringLiteral("Logout")});
    layout->addWidget(_list);

    connect(_buscar, &QLineEdit::textChanged, this, &UserLogList::buscar);
    connect(&userLogController().userLogs, &ObservableBase::changed, this, &UserLogList::render);
    // The controller lives for the whole process: sign-ins since it last ran show at once.
    userLogController().userLogs.refresh();
    render();
}

HistoryList::Row UserLogList::fila(const UserLogModel& log) {
    return {QString::number(log.id),
            log.user.value ? log.user.value->nombre : QStringLiteral("Desconocido"),
            textoFechaHistorial(log.fechaLogin),
            log.fechaLogOut ? textoFechaHistorial(*log.fechaLogOut) : QStringLiteral("Activo")};
}

void UserLogList::buscar(const QString& texto) {
    UserLogController& c = userLogController();
    // Setting a new text re-runs the list by itself; the same text again asks for a fresh read.
    if (c.busqueda.value() == std::optional<QString>(texto))
        c.userLogs.refresh();
    else
        c.busqueda.set(texto);
}

void UserLogList::render() {
    const auto& logs = userLogController().userLogs;
    std::vector<HistoryList::Row> rows;
    if (logs.value())
        for (const UserLogModel& l : *logs.value()) rows.push_back(fila(l));
    _list->showState(logs, rows);
}

UserLogs::UserLogs(QWidget* parent)
    : HistoryPage(QStringLiteral("Historial de accesos"), new UserLogList, parent) {
    connect(this, &HistoryPage::refrescar, this, [] { userLogController().userLogs.refresh(); });
}
