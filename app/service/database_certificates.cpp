#include <qcoro/qcorofuture.h>

#include "service/database.h"

namespace {

// The write's future is kept in a local: GCC 12 mishandles a lambda temporary inside a co_await
// expression (its captures are destroyed twice).
QCoro::Task<void> putFirma(Database::Handle h, FirmaModel firma) {
    QFuture<void> committed = h->writeTxnAsync([h, firma]() mutable { firmaModels(*h).put(firma); });
    co_await committed;
}

}  // namespace

QCoro::Task<void> Database::crearFirma(FirmaModel firma) {
    Handle h = co_await db();
    co_await putFirma(h, std::move(firma));
}

QCoro::Task<void> Database::actualizarFirma(FirmaModel firma) {
    Handle h = co_await db();
    co_await putFirma(h, std::move(firma));
}

QCoro::Task<std::optional<FirmaModel>> Database::obtenerFirma() {
    Handle h = co_await db();
    std::vector<FirmaModel> all = firmaModels(*h).findAll();
    if (all.empty()) co_return std::nullopt;
    co_return std::move(all.back());
}

QCoro::Task<std::vector<FirmaModel>> Database::listarFirmas() {
    Handle h = co_await db();
    co_return firmaModels(*h).findAll();
}
