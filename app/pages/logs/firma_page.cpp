#include "pages/logs/firma_page.h"

#include <QVBoxLayout>

#include "controller/firma_controller.h"

FirmaList::FirmaList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    _list = new HistoryList({QStringLiteral("Archivo"), QStringLiteral("Fecha Creación"), QStringLiteral("Estado")});
    layout->addWidget(_list);
    connect(&firmaController().firmas, &ObservableBase::changed, this, &FirmaList::render);
    // The controller lives for the whole process: a certificate stored since it last ran shows at once.
    firmaController().firmas.refresh();
    render();
}

HistoryList::Row FirmaList::fila(const FirmaModel& f) {
    return {textoONull(f.nombreArchivo), textoFechaHistorial(f.fechaCreacion), textoONull(f.estado)};
}

void FirmaList::render() {
    const auto& firmas = firmaController().firmas;
    std::vector<HistoryList::Row> rows;
    if (firmas.value())
        for (const FirmaModel& f : *firmas.value()) rows.push_back(fila(f));
    _list->showState(firmas, rows);
}

Firma::Firma(QWidget* parent) : HistoryPage(QStringLiteral("Historial de firmas"), new FirmaList, parent) {
    connect(this, &HistoryPage::refrescar, this, [] { firmaController().firmas.refresh(); });
}
