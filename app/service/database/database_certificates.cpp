#include <qcoro/qcorofuture.h>

#include "service/database/database_certificates.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"

namespace {

// Queued on the storage thread and awaited here until it has committed. The tasks are kept in
// locals: GCC 12 mishandles a lambda temporary inside a co_await expression (its captures are
// destroyed twice).
QCoro::Task<void> putFirma(FirmaModel firma) {
    QCoro::Task<QFuture<void>> queued = onStorage([firma](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), firma]() mutable { firmaModels(*h).put(firma); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

}  // namespace

QCoro::Task<void> DatabaseCertificates::crearFirma(FirmaModel firma) {
    co_await putFirma(std::move(firma));
}

QCoro::Task<void> DatabaseCertificates::actualizarFirma(FirmaModel firma) {
    co_await putFirma(std::move(firma));
}

QCoro::Task<std::optional<FirmaModel>> DatabaseCertificates::obtenerFirma() {
    QCoro::Task<std::optional<FirmaModel>> read = onStorage([](DbHandle& h) -> std::optional<FirmaModel> {
        std::vector<FirmaModel> all = firmaModels(h).findAll();
        if (all.empty()) return std::nullopt;
        return std::move(all.back());
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<FirmaModel>> DatabaseCertificates::listarFirmas() {
    QCoro::Task<std::vector<FirmaModel>> read =
        onStorage([](DbHandle& h) { return firmaModels(h).findAll(); });
    co_return co_await std::move(read);
}
