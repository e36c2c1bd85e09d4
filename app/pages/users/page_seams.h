#pragma once

#include <QString>
#include <functional>

class QWidget;

// How the administration pages move between screens: by path through the application's router; a
// page is closed by going back to the page below it (the home page when there is none).
namespace admin_pages {

void abrir(QWidget* page, const QString& path);
void cerrar(QWidget* page);

// Tests of a single page record its moves instead; empty functions give the router back.
void setNavegacionForTesting(std::function<void(const QString&)> abrir, std::function<void()> cerrar);

}  // namespace admin_pages
