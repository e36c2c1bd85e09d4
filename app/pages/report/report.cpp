#include "pages/report/report.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <chrono>

#include "controller/report_controller.h"
#include "pages/components/button.h"
#include "pages/components/card.h"
#include "pages/components/date_range_dialog.h"
#include "pages/components/icons.h"
#include "pages/components/list_state.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/report/dibujo_por_turnos.h"
#include "pages/report/report_charts.h"
#include "pages/report/report_lists.h"
#include "pages/report/report_sale_dialogs.h"
#include "routes/app_router.h"
#include "utils/constant.h"
#include "utils/date_utils.h"
#include "utils/loop_pause.h"

namespace {

// In seconds, as addSecs takes them: 30 * 24 * 3600 = 2592000.
constexpr qint64 kTreintaDias = 2592000;
// The height a chart takes on its card.
constexpr int kAltoDeGrafico = 250;

// With word wrap a long text makes its card taller, not wider.
QLabel* textoDeReporte(const QString& objectName, const QString& texto = {}) {
    auto* l = new QLabel(texto);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    return l;
}

// A card whose content follows one computed value: its progress, its failure, or its figures. The
// failure and the figures are drawn at the card's own turn; a read made again keeps the figures shown
// until its own are drawn, so a new window does not lay the page out twice per card.
template <typename T>
Card* tarjetaQueSigue(DibujoPorTurnos* turnos, const QString& objectName, const QString& descripcion,
                      Computed<T>& valor, std::function<void(Card*, QVBoxLayout*, const T&)> dibujar) {
    // The title starts empty; the `dibujar` functions passed in below set it together with the
    // figures.
    auto* card = new Card(QString(), descripcion);
    card->setObjectName(objectName);
    auto* contenido = new QWidget;
    auto* layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* estado = new ListState(contenido, QString());
    card->addContent(estado);
    // The lambdas keep a pointer and not a copy, so `valor` has to outlive the card.
    Computed<T>* v = &valor;
    QObject::connect(estado, &ListState::retryRequested, card, [v] { v->refresh(); });
    auto seguir = [turnos, card, layout, estado, v, dibujar] {
        // Progress is shown at once, without waiting for a turn, and only while the card has no
        // figures to keep on view.
        if (v->isLoading()) {
            if (estado->state() != ListState::State::content) estado->showLoading();
            return;
        }
        // The card is the key of the request: if the value changes twice before the turn comes,
        // the later request replaces the earlier and the card is drawn once. The value is read
        // when the turn runs, not when it is asked for.
        turnos->pedir(card, [card, layout, estado, v, dibujar] {
            // A read started again meanwhile asks for its own turn when it ends.
            if (v->isLoading()) return;
            if (v->hasError()) {
                estado->showError(QStringLiteral("Error: ") + v->error());
                return;
            }
            // Neither loading nor failed, yet without a value: the card shows its empty state.
            if (!v->value()) {
                estado->showEmpty();
                return;
            }
            // The old figures are deleted only now, right before the new ones are made. The layout
            // does not own its widgets, so the item and its widget are deleted separately.
            while (QLayoutItem* item = layout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            // `dibujar` may draw just the first part and ask for more turns, as ponerVentasDesde
            // does; the content is shown after that first part.
            dibujar(card, layout, *v->value());
            estado->showContent();
        });
    };
    // The card is the context object, so the connection ends when the card is deleted and the
    // captured widgets are not touched afterwards.
    QObject::connect(&valor, &ObservableBase::changed, card, seguir);
    // Called once by hand, because the value may already be there and would then emit no change.
    seguir();
    return card;
}

QFrame* divisor() {
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    return linea;
}

// An out-of-stock product on its card: a red dot, the description and stock over the price and main
// code, and the arrow that opens the product form on it.
QWidget* filaAgotado(const ProductoModel& p, int i) {
    auto* fila = new QWidget;
    fila->setObjectName(QStringLiteral("agotado:%1").arg(i));
    auto* l = new QHBoxLayout(fila);
    l->setContentsMargins(0, 4, 0, 4);
    auto* punto = new QFrame;
    punto->setObjectName(QStringLiteral("punto"));
    // A radius of 4 on a square of 8 pixels gives a round dot. The style is bound to the object
    // name, so it reaches no other widget.
    punto->setFixedSize(8, 8);
    punto->setStyleSheet(QStringLiteral("#punto { background-color: %1; border-radius: 4px; }")
                             .arg(toneColor(Tone::error).name()));
    l->addWidget(punto, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    // Both texts go into a single arg call, which replaces the markers in one pass, so a
    // description that itself contains "%2" is printed as it is.
    textos->addWidget(
        textoDeReporte(QStringLiteral("titulo"),
                       QStringLiteral("%1 - %2").arg(p.descripcion, QString::number(p.cantidadProducto))));
    auto* detalle =
        textoDeReporte(QStringLiteral("subtitulo"),
                       currency().format(p.precioUnitario) + QStringLiteral(" - ") + p.codigoPrincipal);
    detalle->setStyleSheet(mutedTextStyle());
    textos->addWidget(detalle);
    l->addLayout(textos, 1);
    l->addWidget(reportEditProductButton(p), 0, Qt::AlignVCenter);
    return fila;
}

// The full-width "Ver todo" of a card, pushing the page `pagina` builds.
QPushButton* verTodo(const QString& objectName, std::function<QWidget*()> pagina) {
    auto* b = makeButton(QStringLiteral("Ver todo"), ButtonVariant::primary, nullptr, objectName);
    // `pagina` is called only once a router is found, so no page is built that nobody would take
    // over.
    QObject::connect(b, &QPushButton::clicked, b, [b, pagina] {
        if (AppRouter* router = AppRouter::of(b)) router->pushPage(pagina());
    });
    return b;
}

}  // namespace

Report::Report(QWidget* parent) : AppScaffold(QStringLiteral("Reporte"), parent) {
    setObjectName(QStringLiteral("Report"));
    setDrawer([] { return new NavDrawer; });
    // Must be set before the sections and cards below, which all send their drawing to it.
    _turnos = &dibujoDelReporte();
    ponerBotonRefrescar();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(16);
    ponerFiltroDeRango(column);
    // The page opens on its title and window row; each section below is made, laid out and first
    // painted at its own turn, in the page's order, before the cards' figures and the charts.
    ponerSeccion(column, QStringLiteral("seccion:totales"), &Report::ponerTotales);
    ponerSeccion(column, QStringLiteral("seccion:tarjetas"), &Report::ponerTarjetas);
    ponerSeccion(column, QStringLiteral("seccion:ventas"), &Report::ponerListaDeVentas);
    // Made right away, without a turn. It still lands between the sales and the charts, because
    // ponerSeccion puts each hidden section into the column at once.
    ponerBotonDeVentas(column);
    ponerSeccion(column, QStringLiteral("seccion:graficos"), &Report::ponerGraficos);
    column->addStretch();
    setBody(body, /*scrollable*/ true);
}

void Report::ponerSeccion(QVBoxLayout* column, const QString& objectName,
                          void (Report::*poner)(QVBoxLayout*)) {
    auto* seccion = new QWidget;
    seccion->setObjectName(objectName);
    auto* layout = new QVBoxLayout(seccion);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copies the column's spacing, so widgets inside a section stand as far apart as the sections
    // do.
    layout->setSpacing(column->spacing());
    // Empty until its turn: it takes no room meanwhile.
    seccion->hide();
    column->addWidget(seccion);
    // The section owns the request, and it is a descendant of the page: once the page is deleted
    // the queue drops the piece, so the captured `this` is not used after its end.
    _turnos->pedir(seccion, [this, seccion, layout, poner] {
        (this->*poner)(layout);
        seccion->show();
    });
}

void Report::ponerBotonRefrescar() {
    _refrescar = addTitleButton(refreshText, ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(_refrescar, &QPushButton::clicked, this, [this] { refrescar(); });
    // The button follows the shared flag and not its own click, so it also changes when
    // isRefreshReport is set by something else.
    connect(&isRefreshReport, &ObservableBase::changed, this, [this] {
        _refrescar->setText(isRefreshReport.value() ? refreshingText : refreshText);
        _refrescar->setEnabled(!isRefreshReport.value());
    });
}

// The window's days, and "Resetear".
void Report::ponerFiltroDeRango(QVBoxLayout* column) {
    const ReportController& c = reportController();
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    // Today to today is only a starting value; mostrarRango below replaces it with the
    // controller's window.
    _rango = new DateRangeButton(DayRange{QDate::currentDate(), QDate::currentDate()});
    // The button writes the prefix itself, also when the same days are picked again.
    _rango->setPrefix(QStringLiteral("Filtrar: "));
    fila->addWidget(_rango);
    auto* resetear = makeButton(QStringLiteral("Resetear"), ButtonVariant::primary);
    fila->addWidget(resetear);
    column->addLayout(fila);
    // The connection on the next line reports only later changes, so the current window is shown
    // by hand first.
    mostrarRango();
    connect(&c.rangoFechas, &ObservableBase::changed, this, &Report::mostrarRango);
    connect(_rango, &DateRangeButton::rangePicked, this, [](const DayRange& r) {
        // The first day goes to index 0 and the last to index 1, the order that mostrarRango and
        // abrirPagina read. Both are local midnights: picking 3 to 5 May stores 3 May 00:00 and 5
        // May 00:00.
        reportController().rangoFechas.replaceAll(
            {QDateTime(r.first, QTime(0, 0), Qt::LocalTime), QDateTime(r.last, QTime(0, 0), Qt::LocalTime)});
    });
    connect(resetear, &QPushButton::clicked, this, &Report::resetearRango);
}

// Today's sales and the window's earnings.
void Report::ponerTotales(QVBoxLayout* column) {
    ReportController& c = reportController();
    auto* totales = new QHBoxLayout;
    totales->addWidget(tarjetaQueSigue<ResumenVentas>(_turnos, QStringLiteral("ventasHoy"),
                                                      QStringLiteral("Ventas totales hoy"), c.resumenHoy,
                                                      [](Card* card, QVBoxLayout* l, const ResumenVentas& r) {
                                                          // The net amount becomes the card's title, while
                                                          // figuras lists the sales and credit notes in the
                                                          // body. Its second argument keeps the labels of the
                                                          // two cards apart, as in "ventas:hoy" and
                                                          // "ventas:rango".
                                                          card->setTitle(currency().format(r.neto()));
                                                          l->addWidget(figuras(r, QStringLiteral("hoy")));
                                                      }));
    totales->addWidget(tarjetaQueSigue<ResumenVentas>(_turnos, QStringLiteral("ganancias"),
                                                      QStringLiteral("Ganancias"), c.resumen,
                                                      [](Card* card, QVBoxLayout* l, const ResumenVentas& r) {
                                                          card->setTitle(currency().format(r.neto()));
                                                          l->addWidget(figuras(r, QStringLiteral("rango")));
                                                      }));
    column->addLayout(totales);
}

// The visitors per day, the products out of stock and the best sellers.
void Report::ponerTarjetas(QVBoxLayout* column) {
    ReportController& c = reportController();
    auto* tarjetas = new QHBoxLayout;
    tarjetas->addWidget(tarjetaQueSigue<std::vector<ResumenDelDia>>(
        _turnos, QStringLiteral("clientesTotales"), QStringLiteral("¿Cuantas personas vienen a comprar?"),
        c.resumenPorDia, [](Card* card, QVBoxLayout* l, const std::vector<ResumenDelDia>& dias) {
            card->setTitle(QStringLiteral("Clientes Totales"));
            // The two latest days of the window with a sale, latest first.
            int n = 0;
            for (auto it = dias.rbegin(); it != dias.rend() && n < 2; ++it, ++n) {
                // The number of people is the day's number of sales: each sale counts as one
                // visitor.
                l->addWidget(textoDeReporte(
                    QStringLiteral("dia:%1").arg(n),
                    QStringLiteral("%1 · %2 · %3 Personas")
                        .arg(dateWithoutTime().format(QDateTime(it->dia, QTime(0, 0), Qt::LocalTime)),
                             currency().format(it->resumen.neto()), QString::number(it->resumen.ventas))));
            }
            // The button keeps its own copy of all the days, so the full page opens from what the
            // card already had, without another read.
            l->addWidget(
                verTodo(QStringLiteral("verTodo:clientes"), [dias] { return new ReportVisitorAll(dias); }));
        }));
    tarjetas->addWidget(tarjetaQueSigue<AgotadosDelTablero>(
        _turnos, QStringLiteral("agotado"), QString(), c.reporteAgotado,
        [this](Card* card, QVBoxLayout* l, const AgotadosDelTablero& agotados) {
            card->setTitle(QStringLiteral("Agotado"));
            // The count comes from `total`, not from the rows: with 12 products out of stock the
            // text says 12 while the card lists two.
            card->setDescription(
                QStringLiteral("Tienes %1 productos agotados.").arg(QString::number(agotados.total)));
            for (size_t i = 0; i < agotados.primeros.size() && i < 2; ++i) {
                l->addWidget(filaAgotado(agotados.primeros[i], int(i)));
                l->addWidget(divisor());
            }
            // The whole list is read when it opens: the card needs only its count and first two.
            auto* ver = makeButton(QStringLiteral("Ver todo"), ButtonVariant::primary, nullptr,
                                   QStringLiteral("verTodo:agotado"));
            connect(ver, &QPushButton::clicked, this, [this, ver] {
                // abrirPagina passes the window to every reader; this one ignores it, since being
                // out of stock does not depend on the days.
                abrirPagina(ver, [](QDateTime, QDateTime) -> QCoro::Task<QWidget*> {
                    std::vector<ProductoModel> productos = co_await ReportController::agotados();
                    co_return new ReportOutOfStock(std::move(productos));
                });
            });
            l->addWidget(ver);
        }));
    tarjetas->addWidget(tarjetaQueSigue<std::vector<ProductItemModel>>(
        _turnos, QStringLiteral("masVendido"), QStringLiteral("Productos más vendidos"), c.masVendidos,
        [this](Card* card, QVBoxLayout* l, const std::vector<ProductItemModel>& productos) {
            card->setTitle(QStringLiteral("Más vendido"));
            for (size_t i = 0; i < productos.size(); ++i)
                l->addWidget(textoDeReporte(QStringLiteral("vendido:%1").arg(i),
                                            QStringLiteral("%1\n%2 vendidos")
                                                .arg(productos[i].descripcion.value_or(QString()))
                                                .arg(productos[i].cantidad.value_or(0))));
            auto* ver = makeButton(QStringLiteral("Ver todo"), ButtonVariant::primary, nullptr,
                                   QStringLiteral("verTodo:vendidos"));
            connect(ver, &QPushButton::clicked, this, [this, ver] {
                // The window comes end first, as abrirPagina passes it and productosVendidos takes
                // it. Both are QDateTime, so swapping them would compile without complaint.
                abrirPagina(ver, [](QDateTime end, QDateTime start) -> QCoro::Task<QWidget*> {
                    std::vector<ProductItemModel> vendidos =
                        co_await ReportController::productosVendidos(end, start);
                    // A raw pointer is returned, and abrirPagina takes ownership of it as soon as
                    // the read ends.
                    co_return new ReportBestSellerAll(std::move(vendidos));
                });
            });
            l->addWidget(ver);
        }));
    column->addLayout(tarjetas);
}

// The window's latest sales.
void Report::ponerListaDeVentas(QVBoxLayout* column) {
    ReportController& c = reportController();
    column->addWidget(tarjetaQueSigue<std::vector<VentaModel>>(
        _turnos, QStringLiteral("listaDeVentas"), QString(), c.ultimasVentas,
        [this](Card* card, QVBoxLayout* l, const std::vector<VentaModel>& ventas) {
            card->setTitle(QStringLiteral("Lista de ventas"));
            // The first rows are drawn in the same turn as the title; later ones ask for turns of
            // their own.
            ponerVentasDesde(card, l, ventas, 0);
        }));
}

// `ventas` is taken by value because the remaining sales must survive until later turns, when the
// controller's list may already be another one.
void Report::ponerVentasDesde(Card* card, QVBoxLayout* l, std::vector<VentaModel> ventas, size_t desde) {
    // Two sales per turn: each row lays out its header's texts and asks for its seller. The rest is
    // the card's own piece, which a new value's drawing replaces.
    constexpr size_t kPorTurno = 2;
    // With five sales the calls draw 0 and 1, then 2 and 3, then 4. An empty list gives `hasta` 0,
    // draws nothing and asks for no further turn.
    const size_t hasta = std::min(ventas.size(), desde + kPorTurno);
    for (size_t i = desde; i < hasta; ++i) l->addWidget(filaDeVenta(ventas[i], int(i)));
    if (hasta < ventas.size())
        _turnos->pedir(card, [this, card, l, ventas = std::move(ventas), hasta]() mutable {
            // The lambda is mutable so that the list is really moved here; in a const one
            // std::move would quietly copy it at each turn.
            ponerVentasDesde(card, l, std::move(ventas), hasta);
        });
}

// The button to all of the window's sales, there from the page's opening.
void Report::ponerBotonDeVentas(QVBoxLayout* column) {
    auto* filaVerVentas = new QHBoxLayout;
    filaVerVentas->addStretch();
    auto* verVentas = makeButton(QStringLiteral("Ver todo"), ButtonVariant::primary, nullptr,
                                 QStringLiteral("verTodo:ventas"));
    connect(verVentas, &QPushButton::clicked, this, [this, verVentas] {
        abrirPagina(verVentas, [](QDateTime end, QDateTime start) -> QCoro::Task<QWidget*> {
            std::vector<VentaModel> v = co_await ReportController::ventasDelRango(end, start);
            // `v` is this coroutine's own list, so turning it round leaves the sales on the card
            // in their order.
            std::reverse(v.begin(), v.end());
            co_return new ReportSales(std::move(v));
        });
    });
    filaVerVentas->addWidget(verVentas);
    column->addLayout(filaVerVentas);
}

void Report::ponerGraficos(QVBoxLayout* column) {
    // The charts are made at their own turns, after the cards above them; their places keep the page's
    // height meanwhile.
    auto* ingresos = new Card(QStringLiteral("Informe de ingresos por día"));
    ingresos->setObjectName(QStringLiteral("ingresosPorDia"));
    column->addWidget(ingresos);
    auto* semana = new Card;
    semana->setObjectName(QStringLiteral("visitantesSemanales"));
    column->addWidget(semana);
    // Only a way to make the chart is passed on; the chart itself is built when its turn comes.
    ponerGrafico(ingresos, [] { return new ReportRevenue; });
    ponerGrafico(semana, [] { return new ReportVisitorWeekLy; });
}

// Builds the body of a totals card. Two lines are there in any case; the two below them appear
// only when there is something to tell. Amounts whose names end in Centavos are in cents and are
// divided by 100 for display, so 12345 is formatted as 123.45.
QWidget* Report::figuras(const ResumenVentas& r, const QString& nombre) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(textoDeReporte(
        "ventas:" + nombre,
        QStringLiteral("Ventas: %1 (%2)").arg(currency().format(r.ingresos()), QString::number(r.ventas))));
    // The total is printed with its sign turned, so credit notes of 15 read as -15, a deduction
    // from the sales above.
    l->addWidget(textoDeReporte("notasCredito:" + nombre, QStringLiteral("Notas de crédito: %1 (%2)")
                                                              .arg(currency().format(-r.totalNotasCredito()),
                                                                   QString::number(r.notasCredito))));
    // What is not settled with the service is named apart, so the figures and a credit-note bound
    // (which counts an uncertain note as credited) never disagree unseen.
    if (r.porAsentar() > 0) {
        // Only the counts above zero are named: 2 and 1 give "2 por verificar, 1 con anulación por
        // confirmar", while 2 and 0 give just the first part.
        QStringList partes;
        if (r.porVerificar > 0) partes << QStringLiteral("%1 por verificar").arg(r.porVerificar);
        if (r.porConfirmar > 0)
            partes << QStringLiteral("%1 con anulación por confirmar").arg(r.porConfirmar);
        l->addWidget(textoDeReporte("porAsentar:" + nombre,
                                    QStringLiteral("Por asentar, incluido arriba: %1 (%2)")
                                        .arg(currency().format(double(r.porAsentarCentavos) / 100.0),
                                             partes.join(QStringLiteral(", ")))));
    }
    // Unlike the amounts in the line before, these are not part of the totals above, and the text
    // says so. Invoices and credit notes are counted apart, the notes again with a negative
    // amount.
    if (r.facturasInciertas > 0 || r.notasInciertas > 0) {
        QStringList partes;
        if (r.facturasInciertas > 0)
            partes << QStringLiteral("%1 facturas por %2")
                          .arg(r.facturasInciertas)
                          .arg(currency().format(double(r.facturasInciertasCentavos) / 100.0));
        if (r.notasInciertas > 0)
            partes << QStringLiteral("%1 notas de crédito por %2")
                          .arg(r.notasInciertas)
                          .arg(currency().format(-double(r.notasInciertasCentavos) / 100.0));
        l->addWidget(textoDeReporte("inciertos:" + nombre,
                                    QStringLiteral("Sin respuesta del servicio, no incluido arriba: ") +
                                        partes.join(QStringLiteral(", ")) +
                                        QStringLiteral(". Asiéntelos en «Documentos por asentar».")));
    }
    return w;
}

QWidget* Report::filaDeVenta(const VentaModel& v, int i) {
    // An accordion item: the sale's header, as the full list shows it, opens its lines and actions.
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("venta:%1").arg(i));
    auto* l = new QVBoxLayout(item);
    l->setContentsMargins(0, 0, 0, 0);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(reportSaleHeader(v), 1);
    auto* abrir = makeButton(QString(), ButtonVariant::ghost, nullptr, QStringLiteral("abrir"));
    // Being checkable, the button holds the open or closed state itself and passes it on through
    // `toggled`.
    abrir->setCheckable(true);
    setIcon(abrir, QStringLiteral("down"));
    abrir->setToolTip(QStringLiteral("Ver las líneas de la venta"));
    cabecera->addWidget(abrir, 0, Qt::AlignTop);
    l->addLayout(cabecera);

    // The lines and actions are made when the sale is first opened: the card's five sales open
    // closed, and their lines would cost the card's turn most of its time.
    connect(abrir, &QPushButton::toggled, item,
            [this, l, abrir, v, detalle = static_cast<QWidget*>(nullptr)](bool abierto) mutable {
                // The pointer is kept in the mutable lambda and so lasts from one toggle to the
                // next. The first toggle, which is an opening because the button starts unchecked,
                // builds the details; later ones only show or hide them.
                if (!detalle) {
                    detalle = detalleDeVenta(v);
                    l->addWidget(detalle);
                }
                detalle->setVisible(abierto);
                setIcon(abrir, abierto ? QStringLiteral("up") : QStringLiteral("down"));
            });
    return item;
}

QWidget* Report::detalleDeVenta(const VentaModel& v) {
    auto* detalle = new QWidget;
    detalle->setObjectName(QStringLiteral("detalle"));
    auto* d = new QVBoxLayout(detalle);
    d->setContentsMargins(8, 0, 0, 0);
    for (const ProductItemModel& linea : v.items) d->addWidget(reportSaleLineRow(linea));
    auto* acciones = new QHBoxLayout;
    acciones->addStretch();
    // A sale already marked as synchronised is offered only the deletion.
    if (v.esSincronizado != true) {
        auto* sync = makeButton(QStringLiteral("Sincronizar"), ButtonVariant::secondary);
        setIcon(sync, QStringLiteral("refresh"));
        // The dialog gets the page and a copy of the sale, not the row, because the row is deleted
        // whenever the card is redrawn.
        connect(sync, &QPushButton::clicked, this, [this, v] { (new ReportSyncDialog(this, v))->open(); });
        acciones->addWidget(sync);
    }
    auto* borrar = makeButton(QStringLiteral("Borrar"), ButtonVariant::outline);
    setIcon(borrar, QStringLiteral("delete"));
    // The id is all the deletion needs, so only it is captured; a sale without an id is passed on
    // as 0.
    const int64_t id = v.id.value_or(0);
    connect(borrar, &QPushButton::clicked, this, [this, id] { (new ReportDeleteDialog(this, id))->open(); });
    acciones->addWidget(borrar);
    d->addLayout(acciones);
    return detalle;
}

// The queue is shared with the charts, so this is true while any piece waits in it, whichever
// widget asked.
bool Report::dibujoPendiente() const {
    return _turnos->pendiente();
}

void Report::ponerGrafico(Card* card, std::function<QWidget*()> hacer) {
    auto* lugar = new QWidget;
    lugar->setObjectName(QStringLiteral("lugarDeGrafico"));
    // The empty place is as high as a chart is meant to be, so the page does not jump when the
    // chart arrives.
    lugar->setFixedHeight(kAltoDeGrafico);
    card->addContent(lugar);
    // The card is the key here too, so a second request for the same card before its turn would
    // replace the first: one chart per card.
    _turnos->pedir(card, [card, lugar, hacer] {
        // The place goes first, so the card does not hold it and the chart together and grow to
        // twice the height.
        delete lugar;
        card->addContent(hacer());
    });
}

void Report::mostrarRango() {
    const ReportController& c = reportController();
    // Without both a start and an end the button keeps the days it last showed.
    if (c.rangoFechas.size() != 2) return;
    const DayRange r{c.rangoFechas.at(0).toLocalTime().date(), c.rangoFechas.at(1).toLocalTime().date()};
    _rango->setRange(r);
}

void Report::resetearRango() {
    const QDateTime now = QDateTime::currentDateTime();
    // The window ends at this moment and keeps the time of day, unlike picked days: at 14:00 on 31
    // May it runs from 14:00 on 1 May, as long as the clocks do not change in between.
    reportController().rangoFechas.replaceAll({now.addSecs(-kTreintaDias), now});
}

// Reads what a full page needs and then pushes that page. `leer` is taken by value so that its
// closure stays in this coroutine's frame for as long as the coroutine it starts is running.
QCoro::Task<> Report::abrirPagina(QPushButton* boton,
                                  std::function<QCoro::Task<QWidget*>(QDateTime end, QDateTime start)> leer) {
    const ReportController& c = reportController();
    if (c.rangoFechas.size() != 2) co_return;
    // Both can vanish during the read: the page may be closed, and a redraw of the card deletes
    // the button with the rest of its content.
    QPointer<Report> self(this);
    QPointer<QPushButton> b(boton);
    // Stays disabled until the read ends, so impatient clicks do not open the page twice.
    b->setEnabled(false);
    // Holds the page until a router takes it: if the report has gone meanwhile or there is no
    // router, the page is deleted on the way out.
    std::unique_ptr<QWidget> pagina;
    QString fallo;
    try {
        // Index 1 is the end of the window and index 0 its start, which gives the (end, start)
        // order of `leer`.
        QCoro::Task<QWidget*> lectura = leer(c.rangoFechas.at(1), c.rangoFechas.at(0));
        pagina.reset(co_await std::move(lectura));
    } catch (const std::exception& e) {
        fallo = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    // Enabled again before the other tests, so the button also recovers after a failed read.
    if (b) b->setEnabled(true);
    if (!self) co_return;
    if (!fallo.isEmpty()) {
        SnackBar::show(self, Tone::error, fallo);
        co_return;
    }
    // release() hands the ownership over, and only where there is a router to receive it.
    if (AppRouter* router = AppRouter::of(self)) router->pushPage(pagina.release());
}

std::vector<ComputedBase*> Report::valoresDelTablero() {
    ReportController& c = reportController();
    // The order counts for refrescar, which has the values recalculated in this sequence. The days
    // come before the window's total, which is derived from them.
    return {&c.resumenPorDia, &c.resumen, &c.ultimasVentas, &c.masVendidos, &c.resumenHoy, &c.reporteAgotado};
}

void Report::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and do not cause a new read. While the refresh button is at work its own reads are
    // enough.
    if (event->spontaneous() || isRefreshReport.value()) return;
    // The first showing in the process finds the values still being read; later ones read again.
    // Each value runs its own read (the window's total follows its days), none awaited here.
    const std::vector<ComputedBase*> valores = valoresDelTablero();
    for (ComputedBase* v : valores)
        if (v->isLoading()) return;
    ReportController& c = reportController();
    for (ComputedBase* v : valores)
        if (v != &c.resumen) v->refresh();
}

QCoro::Task<> Report::refrescar() {
    // A second call during a refresh ends here; the flag is cleared only after the pause at the
    // end.
    if (isRefreshReport.value()) co_return;
    QPointer<Report> self(this);
    // From here on the button is disabled with its other text, and showEvent starts no reads of
    // its own.
    isRefreshReport.set(true);
    // Each value is awaited before the next; a failure stays on its card.
    QCoro::Task<> recalculo = ReportController::recalcularEnOrden(valoresDelTablero());
    co_await std::move(recalculo);
    if (!self) co_return;
    // Keeps the refreshing text up for at least a quarter of a second, so the click has a visible
    // effect even when the reads end at once.
    co_await pauseFor(std::chrono::milliseconds(250));
    if (self) isRefreshReport.set(false);
}
