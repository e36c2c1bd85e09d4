#include "pages/store/store_enrolment.h"

#include "service/backend/api/sync_service.h"

Store::Enrolment defaultStoreEnrolment() {
    return &SyncService::inscribirEmpresa;
}
