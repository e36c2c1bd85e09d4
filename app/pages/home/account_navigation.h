#pragma once

#include <QString>
#include <functional>

class QWidget;

// How the account pages move between screens: by path, through the application's router. The
// shell fills it in; until then every move is a no-op.
struct AccountNavigation {
    std::function<void(const QString&)> go;
    std::function<void(const QString&)> push;
    std::function<bool()> canPop;
    std::function<void()> pop;
    // Builds the navigation drawer of a page.
    std::function<QWidget*()> makeDrawer;
};

AccountNavigation& accountNavigation();
