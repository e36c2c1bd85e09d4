/*
 * Reads the request notes of the hosted database into one shared list and carries out the changes
 * to them. Saving, renaming and removing each wrap a hosted call in a lambda and hand it to
 * `cambiar`, which asks the profile, runs the call, turns a failure into an outcome and refreshes
 * the list after a success. A rename checks its title before any of that, so a refused title costs
 * no profile check.
 */
#include "controller/request_controller.h"

#include <functional>

#include "controller/record_write.h"
#include "service/backend/supabase_helper.h"
#include "utils/id_generator.h"
#include "utils/logger.h"

RequestController::RequestController() : requests([] { return fetchRequests(); }) {}

QCoro::Task<std::vector<RequestModel>> RequestController::fetchRequests() {
    // The temporary helper lives until the full expression ends, so it outlasts the awaited read.
    co_return co_await SupabaseHelper().getRequests();
}

RequestController& requestController() {
    // Allocated once and not deleted, so no destructor of the controller runs while the process
    // tears down its other statics.
    static auto* c = new RequestController;
    return *c;
}

namespace {

using Resultado = CambioDeSolicitud::Resultado;

// A refusal to give back when the profile may not change notes; none when it may.
QCoro::Task<std::optional<CambioDeSolicitud>> rechazoPorPerfil() {
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (const std::optional<RecordWrite> refused = co_await std::move(permiso))
        co_return CambioDeSolicitud{Resultado::sinPermiso, refused->detalle};
    co_return std::nullopt;
}

// Runs one change (`cambio` started only once the profile allows it); its failure is logged with
// `fallo` and given to the caller, a success refreshes the list.
QCoro::Task<CambioDeSolicitud> cambiar(std::function<QCoro::Task<void>()> cambio, QString fallo) {
    QCoro::Task<std::optional<CambioDeSolicitud>> permiso = rechazoPorPerfil();
    // Awaited outside the try below: an exception from the profile check would reach the caller,
    // not become `fallido`.
    if (std::optional<CambioDeSolicitud> rechazo = co_await std::move(permiso)) co_return *rechazo;
    try {
        // The call is made inside the try, so a throw while the task is being created is caught
        // like one thrown while it runs.
        QCoro::Task<void> enCurso = cambio();
        co_await std::move(enCurso);
    } catch (const std::exception& e) {
        appLog().warning(fallo, errorText(e));
        co_return CambioDeSolicitud{Resultado::fallido, errorText(e)};
    }
    // Reached only after the change ended without an exception; a refused or failed change leaves
    // the list as it was.
    requestController().requests.refresh();
    co_return CambioDeSolicitud{Resultado::hecho, {}};
}

QCoro::Task<void> hostedAdd(QString note, QString status) {
    RequestModel r;
    r.id = nextClockIdMillis();
    r.note = note;
    r.status = status;
    r.createdAt = QDateTime::currentDateTime();
    SupabaseHelper hosted;
    QCoro::Task<void> add = hosted.addRequest(r.toJson());
    co_await std::move(add);
}

// The client lives in each frame until its change is over.
QCoro::Task<void> hostedUpdate(int64_t id, QString note, QString status) {
    SupabaseHelper hosted;
    QCoro::Task<void> cambio = hosted.updateRequest(id, note, status);
    co_await std::move(cambio);
}

QCoro::Task<void> hostedRename(int64_t id, QString title) {
    SupabaseHelper hosted;
    QCoro::Task<void> cambio = hosted.renameRequest(id, title);
    co_await std::move(cambio);
}

QCoro::Task<void> hostedRemove(int64_t id) {
    SupabaseHelper hosted;
    QCoro::Task<void> cambio = hosted.removeRequest(id);
    co_await std::move(cambio);
}

}  // namespace

QCoro::Task<CambioDeSolicitud> saveRequest(std::optional<int64_t> id, QString note, QString status) {
    QCoro::Task<CambioDeSolicitud> hecho = cambiar(
        [id, note, status]() -> QCoro::Task<void> {
            // The lambda is not a coroutine: it returns the task of the chosen function, whose
            // by-value parameters keep the note and status in that task's own frame.
            if (!id) return hostedAdd(note, status);
            return hostedUpdate(*id, note, status);
        },
        QStringLiteral("No se pudo guardar la nota de solicitud"));
    co_return co_await std::move(hecho);
}

QCoro::Task<CambioDeSolicitud> renameRequest(int64_t id, QString title) {
    // Trimming serves this test only; an accepted title is sent with its outer blanks.
    if (title.trimmed().isEmpty())
        co_return CambioDeSolicitud{Resultado::sinTitulo, QStringLiteral("El título no puede quedar vacío.")};
    // Counts the title as typed, blanks included, in QString's UTF-16 units: 200 pass, while 198
    // letters and 3 trailing spaces make 201 and are refused.
    if (title.size() > kMaxTituloSolicitud)
        co_return CambioDeSolicitud{
            Resultado::tituloLargo,
            QStringLiteral("El título admite hasta %1 caracteres.").arg(kMaxTituloSolicitud)};
    QCoro::Task<CambioDeSolicitud> hecho =
        cambiar([id, title] { return hostedRename(id, title); },
                QStringLiteral("No se pudo renombrar la nota de solicitud"));
    co_return co_await std::move(hecho);
}

QCoro::Task<CambioDeSolicitud> removeRequest(int64_t id) {
    QCoro::Task<CambioDeSolicitud> hecho =
        cambiar([id] { return hostedRemove(id); }, QStringLiteral("No se pudo borrar la nota de solicitud"));
    co_return co_await std::move(hecho);
}
