/*
 * Reads the certificate records from the database whenever the computed list of the single, lazily
 * created controller runs.
 */
#include "controller/firma_controller.h"

#include "service/database/database.h"

FirmaController::FirmaController() : firmas([] { return fetchFirmas(); }) {}

QCoro::Task<std::vector<FirmaModel>> FirmaController::fetchFirmas() {
    co_return co_await Database().listarFirmas();
}

FirmaController& firmaController() {
    static auto* controller = new FirmaController;
    return *controller;
}
