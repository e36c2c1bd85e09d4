/*
 * Holds the shared AccountNavigation, created on first use.
 */
#include "pages/home/account_navigation.h"

AccountNavigation& accountNavigation() {
    static auto* n = new AccountNavigation;
    return *n;
}
