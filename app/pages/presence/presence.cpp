/*
 * Fills the attendance table from the controller's list and completes the user names afterwards.
 * The base page receives the date range, the list, the synchronisation step and the form, while
 * fill writes the rows at once with a placeholder name. For each row fill starts showName, which
 * waits for the user and then replaces the placeholder. _generation ties each look-up to the fill
 * that started it.
 */
#include "pages/presence/presence.h"

#include <QTableWidget>

#include "controller/presence_controller.h"
#include "controller/presence_operations.h"
#include "enum/absense_enum.h"
#include "pages/components/badge.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/presence/presence_form.h"
#include "utils/date_utils.h"
#include "utils/logger.h"

namespace {

// Shown in "Name" until the user's look-up answers, and for a user who is no longer stored.
const QString kUnknownUser = QStringLiteral("Admin");

// The order must match the column headings passed to DatedListPage in the constructor, since these
// values are used as column indexes.
enum Column { cId, cStatus, cName, cNote, cDateTime };

}  // namespace

Presence::Presence(QWidget* parent)
    : DatedListPage({QStringLiteral("Presence"),
                     presenceController().dateRange,
                     presenceController().presences,
                     [](QWidget* page) {
                         syncThenReload(QPointer<QWidget>(page), syncPresences(),
                                        &presenceController().presences,
                                        QStringLiteral("Fallo al sincronizar las asistencias"));
                     },
                     {QStringLiteral("ID"), QStringLiteral("Status"), QStringLiteral("Name"),
                      QStringLiteral("Note"), QStringLiteral("Date Time")},
                     QStringLiteral("presenceTable"),
                     [] { return new PresenceForm; }},
                    parent) {
    listState()->followList<std::vector<PresenceModel>>(presenceController().presences,
                                                        [this](const auto& presences) { fill(presences); });
}

void Presence::fill(const std::vector<PresenceModel>& presences) {
    const quint64 generation = ++_generation;
    QTableWidget* t = table();
    t->clearContents();
    t->setRowCount(static_cast<int>(presences.size()));
    for (int r = 0; r < static_cast<int>(presences.size()); ++r) {
        const PresenceModel& p = presences[r];
        t->setItem(r, cId, new QTableWidgetItem(QString::number(p.id)));
        // Only the exact check-in name gets the neutral tone; any other stored status is shown in
        // the error tone, with its own text in upper case.
        const bool checkin = p.status == name(AbsenseEnum::checkin);
        auto* badge = new Badge(p.status.toUpper(), checkin ? Tone::neutral : Tone::error);
        badge->setObjectName(QStringLiteral("statusBadge"));
        t->setCellWidget(r, cStatus, badgeCell(badge));
        t->setItem(r, cName, new QTableWidgetItem(kUnknownUser));
        t->setItem(r, cNote, new QTableWidgetItem(p.note.value_or(QString())));
        t->setItem(r, cDateTime, new QTableWidgetItem(dateWithTime().format(p.createdAt)));
        // Started after the name cell exists, because showName only changes the text of an
        // existing item. Row and user go by value, so a later change of the list cannot affect a
        // look-up under way.
        showName(QPointer<Presence>(this), generation, r, p.user);
    }
}

// Static and given a QPointer, so the coroutine can outlive the page and notice that it is gone.
QCoro::Task<void> Presence::showName(QPointer<Presence> self, quint64 generation, int row, int64_t user) {
    std::optional<UsuarioModel> found;
    try {
        found = co_await presenceUser(user);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el usuario de una asistencia"), errorText(e));
    }
    // Row numbers mean something only within one fill. If fill 5 asked for row 2 and fill 6 has
    // run since, row 2 may show another presence, so the answer is dropped. A failed look-up or an
    // unknown user leaves the placeholder.
    if (!self || self->_generation != generation || !found) co_return;
    if (QTableWidgetItem* item = self->table()->item(row, cName)) item->setText(found->nombre);
}
