#pragma once

#include <qcoro/qcorotask.h>
#include <vector>

#include "model/request_model.h"
#include "utils/reactive/computed.h"

// The request notes of the hosted database, as the request screens list them.
class RequestController {
  public:
    RequestController();

    // Every note; it reads no observable value, so it runs on creation and again only when refreshed.
    Computed<std::vector<RequestModel>> requests;

  private:
    static QCoro::Task<std::vector<RequestModel>> fetchRequests();
};

// The one controller of the process, created on first use.
RequestController& requestController();
