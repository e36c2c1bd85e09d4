#include "controller/request_controller.h"

#include "service/supabase_helper.h"

RequestController::RequestController() : requests([] { return fetchRequests(); }) {}

QCoro::Task<std::vector<RequestModel>> RequestController::fetchRequests() {
    co_return co_await SupabaseHelper().getRequests();
}

RequestController& requestController() {
    static auto* c = new RequestController;
    return *c;
}
