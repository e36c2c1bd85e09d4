/*
 * Moves between pages through the router unless a test has installed hooks. abrir() and cerrar()
 * look at their own hook at each call, so setting one and leaving the other empty diverts only
 * that move.
 */
#include "pages/users/page_seams.h"

#include "routes/app_router.h"

namespace admin_pages {
namespace {

std::function<void(const QString&)>& abrirHook() {
    static std::function<void(const QString&)> f;
    return f;
}
std::function<void()>& cerrarHook() {
    static std::function<void()> f;
    return f;
}

}  // namespace

void abrir(QWidget* page, const QString& path) {
    if (abrirHook()) {
        abrirHook()(path);
        return;
    }
    // With no router found for the page, nothing happens.
    if (AppRouter* router = AppRouter::of(page)) router->push(path);
}

void cerrar(QWidget* page) {
    if (cerrarHook()) {
        cerrarHook()();
        return;
    }
    AppRouter::back(page);
}

void setNavegacionForTesting(std::function<void(const QString&)> abrir, std::function<void()> cerrar) {
    abrirHook() = std::move(abrir);
    cerrarHook() = std::move(cerrar);
}

}  // namespace admin_pages
