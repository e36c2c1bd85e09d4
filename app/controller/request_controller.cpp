#include "controller/request_controller.h"

#include "service/supabase_helper.h"
#include "utils/id_generator.h"
#include "utils/logger.h"

RequestController::RequestController() : requests([] { return fetchRequests(); }) {}

QCoro::Task<std::vector<RequestModel>> RequestController::fetchRequests() {
    co_return co_await SupabaseHelper().getRequests();
}

RequestController& requestController() {
    static auto* c = new RequestController;
    return *c;
}

namespace {

using Resultado = CambioDeSolicitud::Resultado;

// Runs one change; its failure is logged with `fallo` and given to the caller, a success refreshes the list.
QCoro::Task<CambioDeSolicitud> cambiar(QCoro::Task<void> cambio, QString fallo) {
    try {
        co_await std::move(cambio);
    } catch (const std::exception& e) {
        appLog().warning(fallo, errorText(e));
        co_return CambioDeSolicitud{Resultado::fallido, QString::fromUtf8(e.what())};
    }
    requestController().requests.refresh();
    co_return CambioDeSolicitud{Resultado::hecho, {}};
}

QCoro::Task<void> agregar(QString note, QString status) {
    RequestModel r;
    r.id = nextClockIdMillis();
    r.note = note;
    r.status = status;
    r.createdAt = QDateTime::currentDateTime();
    SupabaseHelper hosted;
    QCoro::Task<void> add = hosted.addRequest(r.toJson());
    co_await std::move(add);
}

}  // namespace

QCoro::Task<CambioDeSolicitud> guardarSolicitud(std::optional<int64_t> id, QString note, QString status) {
    // The client lives in this frame until the change is over.
    SupabaseHelper hosted;
    QCoro::Task<void> cambio = id ? hosted.updateRequest(*id, note, status) : agregar(note, status);
    co_return co_await cambiar(std::move(cambio), QStringLiteral("No se pudo guardar la nota de solicitud"));
}

QCoro::Task<CambioDeSolicitud> renombrarSolicitud(int64_t id, QString title) {
    if (title.trimmed().isEmpty()) co_return CambioDeSolicitud{Resultado::sinTitulo, {}};
    SupabaseHelper hosted;
    QCoro::Task<void> cambio = hosted.renameRequest(id, title);
    co_return co_await cambiar(std::move(cambio),
                               QStringLiteral("No se pudo renombrar la nota de solicitud"));
}

QCoro::Task<CambioDeSolicitud> borrarSolicitud(int64_t id) {
    SupabaseHelper hosted;
    QCoro::Task<void> cambio = hosted.removeRequest(id);
    co_return co_await cambiar(std::move(cambio), QStringLiteral("No se pudo borrar la nota de solicitud"));
}
