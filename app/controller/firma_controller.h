#pragma once

#include <vector>

#include "model/firma_model.h"
#include "utils/reactive/computed.h"

// Publishes the certificate records for the certificate history page, which refreshes `firmas` on
// demand.
class FirmaController {
  public:
    FirmaController();

    Computed<std::vector<FirmaModel>> firmas;

    // Every certificate record, read now.
    static QCoro::Task<std::vector<FirmaModel>> fetchFirmas();
};

FirmaController& firmaController();
