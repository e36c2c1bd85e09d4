#pragma once

#include <QString>
#include <functional>

class QWidget;

// How the administration pages move between screens: by path; a page is closed by going back to
// the page below it.
namespace admin_pages {

void abrir(QWidget* page, const QString& path);
void cerrar(QWidget* page);

// Where navigation goes until the router takes it.
void setNavegacion(std::function<void(const QString&)> abrir, std::function<void()> cerrar);

}  // namespace admin_pages
