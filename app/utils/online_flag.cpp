#include "utils/online_flag.h"

Observable<bool>& isDeviceConnected() {
    // Never destroyed, like the locator: watchers may outlive the application object.
    static Observable<bool>* const flag = new Observable<bool>(false);
    return *flag;
}
