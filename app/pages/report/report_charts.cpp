#include "pages/report/report_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "controller/report_controller.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/report/dibujo_por_turnos.h"

namespace {

// The diameter of a lone day's dot on the revenue line.
constexpr qreal kMarcaDelDia = 10;

// The place of a chart, 250 high. Its view is made once the place is first painted: a chart lays its
// axes' labels out as rich text, which costs more than the rest of the dashboard, and both charts sit
// below the cards, out of sight when the page opens. Until then the place owns the chart, and holds
// back the layout requests a chart without a view posts itself on every change of its axes: the view
// lays it out at its own size when it is made. The view is made, at the place's size so the chart is
// laid out once, at one turn, and shown (its first paint) at a later one.
class LugarDeGrafico : public QWidget {
  public:
    explicit LugarDeGrafico(QChart* chart) : _chart(chart) {
        chart->installEventFilter(this);
        chart->legend()->hide();
        chart->setAnimationOptions(QChart::SeriesAnimations);
        chart->setAnimationDuration(150);
        chart->setAnimationEasingCurve(QEasingCurve::Linear);
        setFixedHeight(250);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return _chart && watched == _chart.get() && event->type() == QEvent::LayoutRequest;
    }
    void paintEvent(QPaintEvent*) override {
        if (!_chart || _pedido) return;
        // Made at a turn of its own: two charts coming into sight together are laid out apart.
        _pedido = true;
        dibujoDelReporte().pedir(this, [this] { hacerVista(); });
    }

  private:
    void hacerVista() {
        // Sized before it is given the chart: the view lays the chart out at its own size, and a view
        // just made is not the place's size yet.
        auto* view = new QChartView(this);
        view->setRenderHint(QPainter::Antialiasing);
        view->setGeometry(rect());
        std::unique_ptr<QChart> vacio(view->chart());
        view->setChart(_chart.release());
        dibujoDelReporte().pedir(this, [this, view] { layout()->addWidget(view); });
    }

    std::unique_ptr<QChart> _chart;
    bool _pedido = false;
};

}  // namespace

ReportRevenue::Datos ReportRevenue::mainData(const std::vector<ResumenDelDia>& dias, const QDateTime& now) {
    Datos d;
    const QDate hoy = now.toLocalTime().date();
    d.maxX = hoy.daysInMonth();
    double mayor = 0;
    for (const ResumenDelDia& dia : dias) {
        if (dia.dia.year() != hoy.year() || dia.dia.month() != hoy.month()) continue;
        const double y = dia.resumen.neto();
        d.puntos.push_back(QPointF(dia.dia.day(), y));
        mayor = std::max(mayor, y);
    }
    d.maxY = std::ceil(mayor + 30);
    return d;
}

ReportRevenue::ReportRevenue(QWidget* parent)
    : QWidget(parent), _chart(new QChart), _serie(new QLineSeries), _x(new QValueAxis), _y(new QValueAxis) {
    setObjectName(QStringLiteral("ReportRevenue"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The series and axes are made once; a change of the days only replaces their points and ranges,
    // which costs far less than laying the chart out again.
    _serie->setMarkerSize(kMarcaDelDia);
    _chart->addSeries(_serie);
    _x->setLabelFormat(QStringLiteral("%d"));
    _x->setTitleText(QStringLiteral("Día"));
    _x->setGridLineVisible(false);
    _y->setGridLineVisible(false);
    _chart->addAxis(_x, Qt::AlignBottom);
    _chart->addAxis(_y, Qt::AlignLeft);
    _serie->attachAxis(_x);
    _serie->attachAxis(_y);
    // The days are labelled from the 1st, every day or every few days as the width allows.
    _x->setTickType(QValueAxis::TicksDynamic);
    _x->setTickAnchor(1);
    connect(_chart, &QChart::plotAreaChanged, this, &ReportRevenue::espaciarDias);
    layout->addWidget(new LugarDeGrafico(_chart));
    connect(&reportController().resumenPorDia, &ObservableBase::changed, this, &ReportRevenue::dibujar);
    dibujar();
}

void ReportRevenue::dibujar() {
    const auto& dias = reportController().resumenPorDia;
    if (!dias.value() || dias.hasError()) {
        _serie->clear();
        return;
    }
    const Datos d = mainData(*dias.value(), QDateTime::currentDateTime());
    _serie->replace(d.puntos);
    // A lone day has no line to draw: its dot is drawn, so a first day of sales shows.
    _serie->setPointsVisible(d.puntos.size() == 1);
    _x->setRange(1, d.maxX);
    _y->setRange(0, d.maxY);
    espaciarDias();
}

int ReportRevenue::pasoDeDias(double ancho, int dias, double porEtiqueta) {
    // Steps a reader counts days by; the last one leaves a label at the 1st, the 16th and the 31st.
    static constexpr int kPasos[] = {1, 2, 3, 5, 7, 10, 15};
    const int tramos = std::max(dias - 1, 1);
    for (const int paso : kPasos)
        if (ancho * paso / tramos >= porEtiqueta) return paso;
    return kPasos[std::size(kPasos) - 1];
}

void ReportRevenue::espaciarDias() {
    // A label narrower than its room is elided to "…": fewer labels instead, each one whole, with
    // room for three digits so two neighbours never touch.
    const double porEtiqueta = QFontMetricsF(_x->labelsFont()).horizontalAdvance(QStringLiteral("000")) + 4;
    const int dias = int(std::lround(_x->max()));
    const double ancho = _chart->plotArea().width();
    const int paso = ancho > 0 ? pasoDeDias(ancho, dias, porEtiqueta) : 1;
    if (_x->tickInterval() != paso) _x->setTickInterval(paso);
}

std::array<int64_t, 7> ReportVisitorWeekLy::initiateData(const std::vector<ResumenDelDia>& dias,
                                                         const QDateTime& now) {
    std::array<int64_t, 7> barras{};
    const QDate hoy = now.toLocalTime().date();
    const QDate lunes = hoy.addDays(1 - hoy.dayOfWeek());
    const QDate domingo = lunes.addDays(6);
    for (const ResumenDelDia& dia : dias)
        if (dia.dia >= lunes && dia.dia <= domingo)
            barras[size_t(dia.dia.dayOfWeek() - 1)] += dia.resumen.ventas;
    return barras;
}

QString ReportVisitorWeekLy::getTitles(double x) {
    static const QStringList letras{"L", "M", "X", "J", "V", "S", "D"};
    const int i = int(x);
    return i >= 0 && i < 7 ? letras[i] : QString();
}

ReportVisitorWeekLy::ReportVisitorWeekLy(QWidget* parent)
    : QWidget(parent),
      _chart(new QChart),
      _conjunto(new QBarSet(QString())),
      _serie(new QBarSeries),
      _y(new QValueAxis) {
    setObjectName(QStringLiteral("ReportVisitorWeekLy"));
    auto* layout = new QVBoxLayout(this);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Visitantes semanales")));
    cabecera->addStretch();
    auto* refrescar = makeButton(QStringLiteral("Refrescar"), ButtonVariant::ghost);
    setIcon(refrescar, QStringLiteral("refresh"));
    cabecera->addWidget(refrescar);
    layout->addLayout(cabecera);

    // Made once: a change of the days only replaces the seven values and the range.
    QLinearGradient degradado(0, 1, 0, 0);
    degradado.setCoordinateMode(QGradient::ObjectBoundingMode);
    degradado.setColorAt(0, swatch(Swatch::chartLow));
    degradado.setColorAt(1, swatch(Swatch::chartHigh));
    _conjunto->setBrush(degradado);
    QStringList titulos;
    for (size_t i = 0; i < _barras.size(); ++i) {
        *_conjunto << 0.0;
        titulos << getTitles(double(i));
    }
    _serie->append(_conjunto);
    // Every bar carries its count just above it, a zero too: drawn by the card, since the chart's own
    // bar labels did not show every count.
    _serie->setLabelsVisible(false);
    _chart->addSeries(_serie);
    auto* x = new QBarCategoryAxis;
    x->append(titulos);
    x->setGridLineVisible(false);
    _y->setGridLineVisible(false);
    _y->setVisible(false);
    _chart->addAxis(x, Qt::AlignBottom);
    _chart->addAxis(_y, Qt::AlignLeft);
    _serie->attachAxis(x);
    _serie->attachAxis(_y);
    QFont negrita = _chart->font();
    negrita.setBold(true);
    for (QGraphicsSimpleTextItem*& cuenta : _cuentas) {
        cuenta = new QGraphicsSimpleTextItem(_chart);
        cuenta->setFont(negrita);
        cuenta->setBrush(swatch(Swatch::chartHigh).darker(150));
        cuenta->setZValue(10);
    }
    connect(_chart, &QChart::plotAreaChanged, this, &ReportVisitorWeekLy::colocarCuentas);
    layout->addWidget(new LugarDeGrafico(_chart));
    connect(refrescar, &QPushButton::clicked, this, [] { reportController().resumenPorDia.refresh(); });
    connect(&reportController().resumenPorDia, &ObservableBase::changed, this, &ReportVisitorWeekLy::dibujar);
    dibujar();
}

void ReportVisitorWeekLy::dibujar() {
    const auto& dias = reportController().resumenPorDia;
    // A failed or running read keeps the bars of the last one that succeeded.
    if (dias.value() && !dias.hasError()) _barras = initiateData(*dias.value(), QDateTime::currentDateTime());
    int64_t mayor = 0;
    for (size_t i = 0; i < _barras.size(); ++i) {
        if (_conjunto->at(int(i)) != double(_barras[i])) _conjunto->replace(int(i), double(_barras[i]));
        mayor = std::max(mayor, _barras[i]);
    }
    // Room for a busy day's bar above the usual 20.
    _y->setRange(0, double(std::max<int64_t>(20, mayor + 2)));
    colocarCuentas();
}

void ReportVisitorWeekLy::colocarCuentas() {
    for (size_t i = 0; i < _cuentas.size(); ++i) {
        QGraphicsSimpleTextItem* cuenta = _cuentas[i];
        cuenta->setText(QString::number(_barras[i]));
        // The top of the bar, at the centre of its day; a bar above the axis' end is capped there.
        const double alto = std::min(double(_barras[i]), _y->max());
        const QPointF cima = _chart->mapToPosition(QPointF(double(i), alto), _serie);
        const QRectF caja = cuenta->boundingRect();
        cuenta->setPos(cima.x() - caja.width() / 2, std::max(0.0, cima.y() - caja.height() - 2));
    }
}
