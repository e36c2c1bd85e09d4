#include "pages/report/report_charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "controller/report_controller.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"

namespace {

QChartView* vistaDeGrafico(QChart* chart) {
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(250);
    return view;
}

void quitarSeries(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
}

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

ReportRevenue::ReportRevenue(QWidget* parent) : QWidget(parent), _chart(new QChart) {
    setObjectName(QStringLiteral("ReportRevenue"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vistaDeGrafico(_chart));
    connect(&reportController().resumenPorDia, &ObservableBase::changed, this, &ReportRevenue::dibujar);
    dibujar();
}

void ReportRevenue::dibujar() {
    quitarSeries(_chart);
    const auto& dias = reportController().resumenPorDia;
    if (!dias.value() || dias.hasError()) return;
    const Datos d = mainData(*dias.value(), QDateTime::currentDateTime());
    auto* serie = new QLineSeries;
    serie->append(d.puntos);
    _chart->addSeries(serie);
    auto* x = new QValueAxis;
    x->setRange(1, d.maxX);
    x->setTickCount(d.maxX);
    x->setLabelFormat(QStringLiteral("%d"));
    x->setTitleText(QStringLiteral("Día"));
    x->setGridLineVisible(false);
    auto* y = new QValueAxis;
    y->setRange(0, d.maxY);
    y->setGridLineVisible(false);
    _chart->addAxis(x, Qt::AlignBottom);
    _chart->addAxis(y, Qt::AlignLeft);
    serie->attachAxis(x);
    serie->attachAxis(y);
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

ReportVisitorWeekLy::ReportVisitorWeekLy(QWidget* parent) : QWidget(parent), _chart(new QChart) {
    setObjectName(QStringLiteral("ReportVisitorWeekLy"));
    auto* layout = new QVBoxLayout(this);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Visitantes semanales")));
    cabecera->addStretch();
    auto* refrescar = makeButton(QStringLiteral("Refrescar"), ButtonVariant::ghost);
    setIcon(refrescar, QStringLiteral("refresh"));
    cabecera->addWidget(refrescar);
    layout->addLayout(cabecera);
    layout->addWidget(vistaDeGrafico(_chart));
    connect(refrescar, &QPushButton::clicked, this, [] { reportController().resumenPorDia.refresh(); });
    connect(&reportController().resumenPorDia, &ObservableBase::changed, this, &ReportVisitorWeekLy::dibujar);
    dibujar();
}

void ReportVisitorWeekLy::dibujar() {
    const auto& dias = reportController().resumenPorDia;
    // A failed or running read keeps the bars of the last one that succeeded.
    if (dias.value() && !dias.hasError()) _barras = initiateData(*dias.value(), QDateTime::currentDateTime());
    quitarSeries(_chart);
    auto* conjunto = new QBarSet(QString());
    QLinearGradient degradado(0, 1, 0, 0);
    degradado.setCoordinateMode(QGradient::ObjectBoundingMode);
    degradado.setColorAt(0, Qt::blue);
    degradado.setColorAt(1, Qt::cyan);
    conjunto->setBrush(degradado);
    QStringList titulos;
    int64_t mayor = 0;
    for (size_t i = 0; i < _barras.size(); ++i) {
        *conjunto << double(_barras[i]);
        titulos << getTitles(double(i));
        mayor = std::max(mayor, _barras[i]);
    }
    auto* serie = new QBarSeries;
    serie->append(conjunto);
    serie->setLabelsVisible(true);
    serie->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    serie->setLabelsPrecision(0);
    _chart->addSeries(serie);
    auto* x = new QBarCategoryAxis;
    x->append(titulos);
    x->setGridLineVisible(false);
    auto* y = new QValueAxis;
    // Room for a busy day's bar above the usual 20.
    y->setRange(0, double(std::max<int64_t>(20, mayor + 2)));
    y->setGridLineVisible(false);
    y->setVisible(false);
    _chart->addAxis(x, Qt::AlignBottom);
    _chart->addAxis(y, Qt::AlignLeft);
    serie->attachAxis(x);
    serie->attachAxis(y);
}
