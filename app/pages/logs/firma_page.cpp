/*
 * Shows the controller's certificate records as a history table of three text columns. A refresh,
 * queued once at construction or requested by the page's button, goes to the controller, and the
 * followed list rebuilds the rows from what it delivers.
 */
#include "pages/logs/firma_page.h"

#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/firma_controller.h"
#include "pages/components/list_state.h"

FirmaList::FirmaList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    QTableWidget* table =
        historyTable({QStringLiteral("Archivo"), QStringLiteral("Fecha Creación"), QStringLiteral("Estado")});
    auto* state = new ListState(table, QStringLiteral("No hay registros"));
    layout->addWidget(state);
    // The controller lives for the whole process: a certificate stored since it last ran shows at once.
    QTimer::singleShot(0, this, [] { firmaController().firmas.refresh(); });
    state->followList<std::vector<FirmaModel>>(firmaController().firmas, [table](const auto& firmas) {
        std::vector<QStringList> rows;
        for (const FirmaModel& f : firmas) rows.push_back(fila(f));
        fillNewestFirst(table, rows);
    });
}

// The cells must keep the order of the headers given in the constructor, since they are matched by
// position alone. A missing file name or state appears as the word null.
QStringList FirmaList::fila(const FirmaModel& f) {
    return {textoONull(f.nombreArchivo), textoFechaHistorial(f.fechaCreacion), textoONull(f.estado)};
}

Firma::Firma(QWidget* parent) : HistoryPage(QStringLiteral("Historial de firmas"), new FirmaList, parent) {
    connect(this, &HistoryPage::refrescar, this, [] { firmaController().firmas.refresh(); });
}
