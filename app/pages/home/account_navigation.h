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
    // Opens the navigation drawer over `page`.
    std::function<void(QWidget* page)> openDrawer;
};

AccountNavigation& accountNavigation();
