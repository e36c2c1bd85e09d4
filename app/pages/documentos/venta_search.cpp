/*
 * Runs a document search from a text field and two mode chips and draws the answer as clickable
 * rows. Changes of text or mode lead to buscar, which numbers the search and starts a coroutine;
 * its answer comes back through mostrar, which drops it unless its number is still the newest.
 * What passes is filtered, kept in _resultado and drawn by dibujarFilas. That stored result also
 * serves choose, which a click on a row calls and which emits ventaElegida with the document and
 * its customer's name.
 */
#include "pages/documentos/venta_search.h"

#include <qcoro/qcorotask.h>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/components/tone.h"
#include "service/database/busqueda_documentos.h"
#include "service/fiscal/estado_documento.h"
#include "utils/decimal_format.h"
#include "utils/logger.h"

namespace {

// One listed document; a click chooses it.
class VentaRow : public QFrame {
  public:
    VentaRow(std::function<void()> onClick, QWidget* parent = nullptr)
        : QFrame(parent), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // The click counts on release and only inside the row, so pressing and then dragging away
    // cancels it. The base class handles the event first, because _onClick may lead to this row
    // being taken out of the list.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick)
            _onClick();
    }

  private:
    std::function<void()> _onClick;
};

QPushButton* chip(const QString& text, QWidget* parent) {
    return makeChip(text, parent, QStringLiteral("chip:") + text);
}

}  // namespace

VentaSearch::Timing& VentaSearch::timing() {
    static Timing t;
    return t;
}

VentaSearch::VentaSearch(ChipQuery chipQuery, QWidget* parent)
    : QWidget(parent), _chipQuery(chipQuery), _timing(timing()) {
    setObjectName(QStringLiteral("ventaSearch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* chips = new QHBoxLayout();
    _chipFactura = chip(QStringLiteral("Factura"), this);
    _chipCliente = chip(QStringLiteral("Cliente"), this);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(_chipFactura);
    group->addButton(_chipCliente);
    _chipFactura->setChecked(true);
    chips->addWidget(_chipFactura);
    chips->addWidget(_chipCliente);
    chips->addStretch(1);
    layout->addLayout(chips);
    // Listens to clicked and not toggled: setMode itself calls setChecked, which emits toggled but
    // not clicked, so the handler is not entered again from there.
    connect(_chipFactura, &QPushButton::clicked, this, [this] { setMode(VentaSearchMode::numeroFactura); });
    connect(_chipCliente, &QPushButton::clicked, this, [this] { setMode(VentaSearchMode::clienteNombre); });

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("ventaSearchField"));
    _field->setClearButtonEnabled(true);
    addFieldIcon(_field, QStringLiteral("search"), QLineEdit::LeadingPosition);
    _field->setPlaceholderText(QStringLiteral("Buscar por número de factura…"));
    layout->addWidget(_field);
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear button (or erasing everything) needs no pause: there is nothing to search for.
        if (text.isEmpty()) {
            setQuery(QString());
            return;
        }
        // Each change starts its own timer, and the comparison lets through those whose text is
        // still in the field. Typing "1", "12", "123" quickly starts three, and only the last one
        // matches. If the text goes away and comes back, two timers may match, but setQuery
        // ignores the second. The untrimmed text is compared, the trimmed one searched.
        QTimer::singleShot(_timing.debounce, this, [this, text] {
            if (_field->text() == text) setQuery(text.trimmed());
        });
    });
    // The timer of the same text may still fire after this; it then finds the query already set
    // and starts no second search.
    connect(_field, &QLineEdit::returnPressed, this, [this] { setQuery(_field->text().trimmed()); });

    _area = new QWidget(this);
    auto* area = new QVBoxLayout(_area);
    area->setContentsMargins(0, 0, 0, 0);
    _progreso = new QProgressBar(_area);
    _progreso->setObjectName(QStringLiteral("ventaSearchProgreso"));
    // An empty range makes Qt show a busy indicator without a percentage.
    _progreso->setRange(0, 0);
    _progreso->setTextVisible(false);
    _progreso->setFixedWidth(160);
    _progreso->hide();
    area->addWidget(_progreso, 0, Qt::AlignHCenter);
    _error = new QLabel(_area);
    _error->setObjectName(QStringLiteral("ventaSearchError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(toneTextStyle(Tone::error));
    _error->hide();
    area->addWidget(_error);
    _filas = new QWidget(_area);
    _filasLayout = new QVBoxLayout(_filas);
    _filasLayout->setContentsMargins(0, 0, 0, 0);
    _filasLayout->setSpacing(0);
    area->addWidget(_filas);
    layout->addWidget(_area);
}

// Also used by the chips, so a click on the chip already chosen arrives here with an unchanged
// mode. At most one search starts: for a new query, or else for a new mode. With fromField, a
// field reading "12 " and a query "1", the query becomes "12" and is searched at once, without
// waiting for the timer.
void VentaSearch::setMode(VentaSearchMode mode) {
    // In an exclusive group Qt does not let the checked button be unchecked directly. Setting both
    // chips gives the right result in either direction, since checking one unchecks the other.
    _chipFactura->setChecked(mode == VentaSearchMode::numeroFactura);
    _chipCliente->setChecked(mode == VentaSearchMode::clienteNombre);
    _field->setPlaceholderText(mode == VentaSearchMode::numeroFactura
                                   ? QStringLiteral("Buscar por número de factura…")
                                   : QStringLiteral("Buscar por nombre de cliente…"));
    const bool cambio = mode != _mode;
    // Has to be set before buscar, which reads _mode for the search it starts.
    _mode = mode;
    const QString query = _chipQuery == ChipQuery::fromField ? _field->text().trimmed() : _query;
    if (query != _query) {
        _query = query;
        buscar();
    } else if (cambio) {
        buscar();
    }
}

void VentaSearch::clearSearch() {
    _field->clear();
    // Clearing a field that held text has already emptied the query through textChanged; this call
    // then finds nothing to change.
    setQuery(QString());
}

// The same query is not searched twice, which also means that calling this again does not repeat a
// search that failed.
void VentaSearch::setQuery(const QString& query) {
    if (query == _query) return;
    _query = query;
    buscar();
}

// Redraws the rows from the stored result without a new search. An id that is not listed simply
// leaves no row marked.
void VentaSearch::setSelectedId(std::optional<int64_t> id) {
    _seleccion = id;
    dibujarFilas();
}

void VentaSearch::setResultsVisible(bool visible) {
    _area->setVisible(visible);
}

void VentaSearch::buscar() {
    // Counted up before the empty query is handled, so clearing the field also makes the answer of
    // a running search outdated.
    const quint64 consulta = ++_consulta;
    if (_query.isEmpty()) {
        mostrar(consulta, BusquedaVentas{}, QString());
        return;
    }
    _state = State::loading;
    _progreso->show();
    _error->hide();
    _filas->hide();
    // The lambda captures nothing on purpose: its object dies at the end of this statement, while
    // the coroutine goes on. Parameters are copied into the coroutine's frame and stay valid
    // across co_await. The widget may be destroyed in the meantime, hence the QPointer and the
    // test before mostrar.
    [](QPointer<VentaSearch> self, quint64 consulta, VentaSearchMode mode,
       QString query) -> QCoro::Task<void> {
        // Stays empty when the search throws; mostrar takes that as failure, whereas a search
        // without matches gives a result with no documents.
        std::optional<BusquedaVentas> resultado;
        QString error;
        try {
            resultado = co_await buscarDocumentos(mode, query);
        } catch (const std::exception& e) {
            error = ::errorText(e);
            appLog().warning(QStringLiteral("Fallo en la búsqueda de documentos"), error);
        }
        if (self) self->mostrar(consulta, std::move(resultado), error);
    }(QPointer<VentaSearch>(this), consulta, _mode, _query);
}

void VentaSearch::mostrar(quint64 consulta, std::optional<BusquedaVentas> resultado, QString error) {
    // If search 5 starts while 4 is running, _consulta is 5 and the answer of 4 is dropped
    // whenever it arrives, without touching the progress bar or emitting resultShown.
    if (consulta != _consulta) return;  // a newer search is on its way
    _progreso->hide();
    if (!resultado) {
        _state = State::error;
        // Emptied so that the documents of the previous search can be neither drawn nor chosen
        // after a failure.
        _resultado = {};
        _error->setText(QStringLiteral("Error: ") + error);
        _error->show();
        _filas->hide();
    } else {
        _state = _query.isEmpty() ? State::idle : State::results;
        _resultado = std::move(*resultado);
        // Filtering the stored result itself keeps ventas(), the rows and choose in agreement. A
        // filter set later takes effect with the next answer.
        if (_listed) std::erase_if(_resultado.ventas, [this](const VentaModel& v) { return !_listed(v); });
        _error->hide();
        _filas->show();
    }
    dibujarFilas();
    emit resultShown();
}

void VentaSearch::dibujarFilas() {
    // Later, not now: the row being clicked may be what led here.
    while (QLayoutItem* item = _filasLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Until the event loop deletes it, the old row is still a child of _filas. Without
            // clearing its name, row() could return it instead of the new row for the same
            // document.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        // takeAt gives up the layout item but does not delete it; the widget is a separate object,
        // handled above.
        delete item;
    }
    bool primera = true;
    for (const VentaModel& venta : _resultado.ventas) {
        // The divider goes before each row but the first, so three documents get two dividers and
        // a single one gets none.
        if (!primera) {
            auto* divisor = new QFrame(_filas);
            divisor->setFrameShape(QFrame::HLine);
            divisor->setStyleSheet(QStringLiteral("color: %1;").arg(swatch(Swatch::border).name()));
            _filasLayout->addWidget(divisor);
        }
        primera = false;
        const int64_t id = venta.id.value_or(0);
        // The first test is needed because two empty optionals compare equal: a document without
        // an id would otherwise look selected when nothing is.
        const bool elegida = _seleccion && venta.id == _seleccion;
        auto* fila = new VentaRow([this, id] { choose(id); }, _filas);
        fila->setObjectName(QStringLiteral("venta:%1").arg(id));
        fila->setProperty("selected", elegida);
        if (elegida)
            fila->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                                    .arg(swatch(Swatch::selectedFill).name()));
        auto* filaLayout = new QHBoxLayout(fila);
        auto* icono = new QLabel(fila);
        icono->setObjectName(QStringLiteral("ventaIcono"));
        icono->setPixmap(
            appIcon(QStringLiteral("receipt"), elegida ? swatch(Swatch::text) : swatch(Swatch::faintText))
                .pixmap(24, 24));
        filaLayout->addWidget(icono, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout();
        // A document still to be settled with the service is listed so: a cancellation to be sent
        // again, a number whose CUFE is to be entered.
        const std::optional<EstadoDocumento> estado = estadoDocumento(venta.estado);
        // A state that estadoDocumento does not recognise is marked too, rather than passing for a
        // settled one.
        const bool porAsentarse = !estado || seMarcaEnListas(*estado);
        auto* titulo = new QLabel(
            numero(venta) +
                (porAsentarse ? QStringLiteral(" · ") + etiquetaEstadoDocumento(venta.estado) : QString()),
            fila);
        titulo->setObjectName(QStringLiteral("ventaTitulo"));
        titulo->setStyleSheet(QStringLiteral("font-weight: 600;"));
        textos->addWidget(titulo);
        auto* subtitulo =
            new QLabel(QStringLiteral("Cliente: ") + nombreCliente(_resultado, venta) + "\n" +
                           fecha(venta.fechaCreacion) + "\n$" + fixedDecimals(venta.precioTotal, 2),
                       fila);
        subtitulo->setObjectName(QStringLiteral("ventaSubtitulo"));
        subtitulo->setStyleSheet(mutedTextStyle());
        textos->addWidget(subtitulo);
        filaLayout->addLayout(textos, 1);
        _filasLayout->addWidget(fila);
    }
}

QWidget* VentaSearch::row(int64_t id) const {
    return _filas->findChild<QWidget*>(QStringLiteral("venta:%1").arg(id), Qt::FindDirectChildrenOnly);
}

bool VentaSearch::choose(int64_t id) {
    for (const VentaModel& venta : _resultado.ventas) {
        // An empty id never equals a number, so a document without one is passed over.
        if (venta.id != id) continue;
        // Copies first: the listener may start a new search, which replaces the result.
        const VentaModel elegida = venta;
        const QString nombre = nombreCliente(_resultado, venta);
        emit ventaElegida(elegida, nombre);
        return true;
    }
    return false;
}

QString VentaSearch::numero(const VentaModel& venta) {
    return venta.numeroFactura && !venta.numeroFactura->isEmpty() ? *venta.numeroFactura
                                                                  : QStringLiteral("(sin número)");
}

// Converts to local time before taking the day, which may shift it: 2025-03-08 02:00 UTC reads
// 2025-3-7 where the clock is five hours behind.
QString VentaSearch::fecha(const QDateTime& fecha) {
    const QDate dia = fecha.toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(dia.year()).arg(dia.month()).arg(dia.day());
}

// The same fallback serves a document without a customer and one whose customer is not in the
// result's map.
QString VentaSearch::nombreCliente(const BusquedaVentas& resultado, const VentaModel& venta) {
    if (venta.cliente) {
        auto it = resultado.clientes.find(*venta.cliente);
        if (it != resultado.clientes.end()) return it->second;
    }
    return QStringLiteral("Consumidor final");
}
