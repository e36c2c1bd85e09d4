/*
 * Supplies the SyncService enrolment as the callable the store page needs.
 */
#include "pages/store/store_enrolment.h"

#include "service/backend/api/sync_service.h"

StoreEnrolment defaultStoreEnrolment() {
    return &SyncService::inscribirEmpresa;
}
