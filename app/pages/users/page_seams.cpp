#include "pages/users/page_seams.h"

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

void abrir(QWidget*, const QString& path) {
    if (abrirHook()) abrirHook()(path);
}

void cerrar(QWidget*) {
    if (cerrarHook()) cerrarHook()();
}

void setNavegacion(std::function<void(const QString&)> abrir, std::function<void()> cerrar) {
    abrirHook() = std::move(abrir);
    cerrarHook() = std::move(cerrar);
}

}  // namespace admin_pages
