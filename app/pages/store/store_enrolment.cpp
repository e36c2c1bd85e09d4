#include "pages/store/store_enrolment.h"

#include "service/api/sync_service.h"

Store::Enrolment defaultStoreEnrolment() {
    return &SyncService::inscribirEmpresa;
}
