#include "pages/users/page_seams.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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

void avisar(QWidget* page, Aviso aviso, const QString& titulo, const QString& descripcion) {
    QWidget* host = page ? page->window() : nullptr;
    if (!host) return;
    auto* label = new QLabel(descripcion.isEmpty() ? titulo : titulo + "\n" + descripcion, host);
    label->setObjectName(QStringLiteral("aviso"));
    label->setProperty("titulo", titulo);
    label->setProperty("descripcion", descripcion);
    label->setProperty("exito", aviso == Aviso::exito);
    label->setStyleSheet(aviso == Aviso::exito ? "background:#16a34a;color:white;padding:8px"
                                               : "background:#dc2626;color:white;padding:8px");
    label->adjustSize();
    label->move(host->width() - label->width() - 16, 16);
    label->show();
    label->raise();
    QTimer::singleShot(5000, label, &QObject::deleteLater);
}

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
