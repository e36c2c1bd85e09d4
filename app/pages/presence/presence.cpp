#include "pages/presence/presence.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/presence_controller.h"
#include "controller/presence_operations.h"
#include "enum/absense_enum.h"
#include "pages/components/badge.h"
#include "pages/components/date_window_bar.h"
#include "pages/components/icons.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/components/side_sheet.h"
#include "pages/components/title_menu.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/presence/presence_form.h"
#include "utils/date_utils.h"
#include "utils/logger.h"

namespace {

// Shown in "Name" until the user's look-up answers, and for a user who is no longer stored.
const QString kUnknownUser = QStringLiteral("Admin");

enum Column { cId, cStatus, cName, cNote, cDateTime };

}  // namespace

Presence::Presence(QWidget* parent) : AppScaffold(QStringLiteral("Presence"), parent) {
    QPushButton* refrescar =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescar, &QPushButton::clicked, this, [] { presenceController().presences.refresh(); });
    _menu = addTitleMenu(this);
    addMenuEntry(
        _menu, QStringLiteral("Sync"), QStringLiteral("sync"),
        [this] {
            syncThenReload(QPointer<QWidget>(this), syncPresences(), &presenceController().presences,
                           QStringLiteral("Fallo al sincronizar las asistencias"));
        },
        QStringLiteral("sync"));
    setDrawer([] { return new NavDrawer; });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    _window = new DateWindowBar(presenceController().dateRange);
    layout->addWidget(_window);

    _table = dataTable({QStringLiteral("ID"), QStringLiteral("Status"), QStringLiteral("Name"),
                        QStringLiteral("Note"), QStringLiteral("Date Time")},
                       QStringLiteral("presenceTable"));
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _state = new ListState(_table, QStringLiteral("There is no Data"));
    _state->followList<std::vector<PresenceModel>>(presenceController().presences,
                                                   [this](const auto& presences) { fill(presences); });
    layout->addWidget(_state, 1);

    _add = addFloatingButton(layout, QStringLiteral("Add"));
    connect(_add, &QToolButton::clicked, this, &Presence::openForm);
    setBody(body);

    // The controller lives for the whole process: records stored since it last ran show at once.
    QTimer::singleShot(0, this, [] { presenceController().presences.refresh(); });
}

SideSheet* Presence::openForm() {
    return SideSheet::open(this, new PresenceForm);
}

void Presence::fill(const std::vector<PresenceModel>& presences) {
    const quint64 generation = ++_generation;
    _table->clearContents();
    _table->setRowCount(static_cast<int>(presences.size()));
    for (int r = 0; r < static_cast<int>(presences.size()); ++r) {
        const PresenceModel& p = presences[r];
        _table->setItem(r, cId, new QTableWidgetItem(QString::number(p.id)));
        const bool checkin = p.status == name(AbsenseEnum::checkin);
        auto* badge = new Badge(p.status.toUpper(), checkin ? Tone::neutral : Tone::error);
        badge->setObjectName(QStringLiteral("statusBadge"));
        _table->setCellWidget(r, cStatus, badgeCell(badge));
        _table->setItem(r, cName, new QTableWidgetItem(kUnknownUser));
        _table->setItem(r, cNote, new QTableWidgetItem(p.note.value_or(QString())));
        _table->setItem(r, cDateTime, new QTableWidgetItem(dateWithTime().format(p.createdAt)));
        showName(QPointer<Presence>(this), generation, r, p.user);
    }
}

QCoro::Task<void> Presence::showName(QPointer<Presence> self, quint64 generation, int row, int64_t user) {
    std::optional<UsuarioModel> found;
    try {
        found = co_await presenceUser(user);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el usuario de una asistencia"), errorText(e));
    }
    if (!self || self->_generation != generation || !found) co_return;
    if (QTableWidgetItem* item = self->_table->item(row, cName)) item->setText(found->nombre);
}
