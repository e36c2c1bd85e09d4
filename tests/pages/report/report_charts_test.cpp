/*
 * Checks the monthly revenue line and the weekly bar chart of the report, first as plain data and
 * then as drawn widgets. The data tests pass day summaries and a fixed date to static functions,
 * so they need no database. The widget tests store sales, set the controller's date range and spin
 * the event loop until the charts show the new numbers. The drawn tests go further and inspect
 * scene items and grabbed pixels, which needs the widget shown and its view in place first.
 */
#include "pages/report/report_charts.h"

#include <gtest/gtest.h>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <algorithm>
#include <cstdlib>

#include "controller/report_controller.h"
#include "pages/account_page_fixture.h"
#include "service/fiscal/estado_documento.h"

namespace report_charts_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

QDateTime alMediodia(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime);
}

// Amounts are in cents. A nonzero notasCentavos also makes the day count one credit note, so 8000
// with 500 stands for 80.00 in sales and a single note of 5.00.
ResumenDelDia diaDeGrafico(QDate dia, int64_t ventas, int64_t centavos, int64_t notasCentavos = 0) {
    return ResumenDelDia{dia, ResumenVentas{ventas, centavos, notasCentavos ? 1 : 0, notasCentavos}};
}

TEST(ReportRevenueData, MonthLengthAxisAndPointsOfThisMonthOnly) {
    struct Caso {
        const char* nombre;
        QDateTime ahora;
        int maxX;
    };
    // The length of the month must come from the date alone, as the list of days is empty. 2100 is
    // divisible by 100 but not by 400, so its February has 28 days, while 2000 is divisible by 400
    // and has 29.
    for (const Caso& c : std::vector<Caso>{{"leap 2024", alMediodia(2024, 2, 10), 29},
                                           {"century 2100", alMediodia(2100, 2, 10), 28},
                                           {"400 years 2000", alMediodia(2000, 2, 10), 29},
                                           {"April", alMediodia(2025, 4, 1), 30}}) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(ReportRevenue::mainData({}, c.ahora).maxX, c.maxX);
    }
    // A window in an earlier month: no point, y up to 30.
    const auto vacio =
        ReportRevenue::mainData({diaDeGrafico(QDate(2025, 2, 3), 1, 1000)}, alMediodia(2025, 3, 5));
    EXPECT_TRUE(vacio.puntos.isEmpty());
    EXPECT_EQ(vacio.maxY, 30);
    // 120.40 and 75.00, with a credit note of 5.00 taken off the second day.
    const auto d = ReportRevenue::mainData(
        {diaDeGrafico(QDate(2025, 3, 2), 3, 12040), diaDeGrafico(QDate(2025, 3, 4), 2, 8000, 500)},
        alMediodia(2025, 3, 5));
    // x is the day of the month and y the net takings: 8000 - 500 = 7500 cents, drawn as 75.00 on
    // day 4. Day 3 has no summary and gets no point.
    EXPECT_EQ(d.puntos, (QList<QPointF>{QPointF(2, 120.40), QPointF(4, 75.00)}));
    EXPECT_EQ(d.maxY, 151);
}

TEST(ReportVisitorWeekLyData, CountsThisWeekMondayToSundayOnly) {
    // Wednesday 5 March 2025: the week is Monday 3 to Sunday 9.
    const std::vector<ResumenDelDia> dias{diaDeGrafico(QDate(2025, 3, 2), 4, 100),  // last week's Sunday
                                          diaDeGrafico(QDate(2025, 3, 3), 2, 100),
                                          diaDeGrafico(QDate(2025, 3, 9), 25, 100),
                                          diaDeGrafico(QDate(2025, 3, 10), 7, 100)};
    // Index 0 is Monday. The 3rd gives 2 at index 0 and the 9th gives 25 at index 6; the 2nd and
    // the 10th lie just outside the week on either side and must not leak in.
    EXPECT_EQ(ReportVisitorWeekLy::initiateData(dias, alMediodia(2025, 3, 5)),
              (std::array<int64_t, 7>{2, 0, 0, 0, 0, 0, 25}));
    // On a Sunday the week is the six days before it and the Sunday.
    EXPECT_EQ(ReportVisitorWeekLy::initiateData(dias, alMediodia(2025, 3, 9)),
              (std::array<int64_t, 7>{2, 0, 0, 0, 0, 0, 25}));
    EXPECT_EQ(ReportVisitorWeekLy::getTitles(6), "D");
    // 7 is one past Sunday's index and yields an empty label.
    EXPECT_EQ(ReportVisitorWeekLy::getTitles(7), "");
}

class ReportChartsTest : public AccountPageFixture {};

TEST_F(ReportChartsTest, BothChartsFollowTheDaysWithoutRefreshing) {
    const QDateTime now = QDateTime::currentDateTime();
    reportController().rangoFechas.replaceAll({now.addDays(-1), now});
    ReportRevenue revenue;
    ReportVisitorWeekLy semana;
    // The first load is waited out before the sale is stored, so the sale is new to charts that
    // have already read their data.
    ASSERT_TRUE(spinUntil([&] { return !reportController().resumenPorDia.isLoading(); }));
    VentaModel v;
    v.fechaCreacion = now;
    v.precioTotal = 12.34;
    v.estado = almacenado(EstadoDocumento::autorizada);
    run(Database().agregarVenta(v));
    // Moving the start from one day back to two changes the range after the sale is stored. The
    // test calls no refresh on either chart, so they have to follow the controller by themselves.
    reportController().rangoFechas.replaceAll({now.addDays(-2), now});
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the - 1 for an array that starts
    // at 0.
    ASSERT_TRUE(spinUntil([&] { return semana.barras()[size_t(now.date().dayOfWeek() - 1)] == 1; }));
    ASSERT_TRUE(spinUntil([&] {
        auto series = revenue.chart()->series();
        // first() must not be called on an empty list, so an empty series list is turned into null
        // and the wait goes on.
        auto* linea = series.isEmpty() ? nullptr : qobject_cast<QLineSeries*>(series.first());
        return linea && linea->count() == 1 && qFuzzyCompare(linea->at(0).y(), 12.34);
    }));
}

TEST_F(ReportChartsTest, EachChartIsDrawnOnceItsPlaceComesIntoSight) {
    ReportRevenue revenue;
    ReportVisitorWeekLy semana;
    revenue.resize(600, 260);
    semana.resize(600, 300);
    // Built, its series and axes in place, before anything is painted.
    EXPECT_EQ(revenue.chart()->series().size(), 1);
    EXPECT_EQ(revenue.chart()->axes().size(), 2);
    EXPECT_EQ(semana.chart()->series().size(), 1);
    revenue.show();
    semana.show();
    // The list type is spelled out because the two pointers have different classes and no common
    // type would be deduced.
    for (QWidget* grafico : std::initializer_list<QWidget*>{&revenue, &semana}) {
        QChart* chart = grafico == &revenue ? revenue.chart() : semana.chart();
        // The view is looked up again on each pass, since it may not exist until the shown widget
        // has been painted. Its height must be 250 in both cases, although the widgets are 260 and
        // 300 high.
        ASSERT_TRUE(spinUntil([&] {
            auto* vista = grafico->findChild<QChartView*>();
            return vista && vista->isVisible() && vista->chart() == chart && vista->height() == 250;
        }));
        EXPECT_FALSE(chart->plotArea().isEmpty());
    }
}
// The pixels of `view` within `tolerance` of `color` on each channel.
int pixelsOf(QChartView* view, const QColor& color, int tolerance) {
    // grab() renders the widget into an image, so this counts what is really painted and not what
    // the series claims to hold.
    const QImage image = view->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison yields 0 or 1, which is added to the count. With a tolerance of 24, a
            // channel of 100 accepts 76 to 124, which lets in part of the smoothed edges.
            n += std::abs(c.red() - color.red()) <= tolerance &&
                 std::abs(c.green() - color.green()) <= tolerance &&
                 std::abs(c.blue() - color.blue()) <= tolerance;
        }
    return n;
}

// Adds what the pixel and geometry tests share: a way to get a chart on screen and a quick sale
// for today. Both helpers are static and keep no state between tests.
class ReportChartsDrawnTest : public ReportChartsTest {
  protected:
    // The chart's view once its place has been painted.
    static QChartView* shown(QWidget* grafico) {
        grafico->resize(600, 300);
        grafico->show();
        QChartView* vista = nullptr;
        // An ASSERT cannot be used in a function that returns a value. After a timeout the last
        // result is returned, which can be null, so callers assert on the pointer before using it.
        EXPECT_TRUE(
            spinUntil([&] { return (vista = grafico->findChild<QChartView*>()) && vista->isVisible(); }));
        return vista;
    }
    // The sale is stored as authorized, so that it counts in the summaries. Callers store it
    // before they set the date range that makes the charts load.
    static void ventaDeHoy(double total) {
        VentaModel v;
        v.fechaCreacion = QDateTime::currentDateTime();
        v.precioTotal = total;
        v.estado = almacenado(EstadoDocumento::autorizada);
        run(Database().agregarVenta(v));
    }
};

TEST_F(ReportChartsDrawnTest, AFirstDayOfSalesIsADotYouCanSee) {
    const QDateTime now = QDateTime::currentDateTime();
    ventaDeHoy(12.34);
    reportController().rangoFechas.replaceAll({now.addDays(-1), now});
    ReportRevenue revenue;
    // value(0) gives null for an empty list and qobject_cast passes null through, so the assertion
    // below covers both a missing series and one of another type.
    auto* linea = qobject_cast<QLineSeries*>(revenue.chart()->series().value(0));
    ASSERT_TRUE(linea);
    ASSERT_TRUE(spinUntil([&] { return linea->count() == 1; }));
    QChartView* vista = shown(&revenue);
    ASSERT_TRUE(vista);
    EXPECT_TRUE(linea->pointsVisible());
    // A lone point joined to nothing draws no line: only its dot shows the day.
    EXPECT_TRUE(spinUntil([&] { return pixelsOf(vista, linea->color(), 24) >= 20; }))
        << pixelsOf(vista, linea->color(), 24);
}

// The day axis' labels as drawn, left to right: the texts below the plot area, its title aside.
QStringList etiquetasDeDias(QChart* chart) {
    // The horizontal centre comes first in the pair so that a plain sort puts the labels from left
    // to right; the scene returns its items in stacking order.
    std::vector<std::pair<double, QString>> abajo;
    for (QGraphicsItem* item : chart->scene()->items()) {
        // dynamic_cast is needed because QGraphicsItem is not a QObject.
        auto* texto = dynamic_cast<QGraphicsTextItem*>(item);
        if (!texto || !texto->isVisible() || texto->toPlainText() == QStringLiteral("Día")) continue;
        const QRectF caja = texto->sceneBoundingRect();
        // y grows downwards, so a top at or past the plot area's bottom means the text lies below
        // it. This leaves out the value axis' labels and other texts higher up.
        if (caja.top() >= chart->plotArea().bottom())
            abajo.emplace_back(caja.center().x(), texto->toPlainText());
    }
    std::sort(abajo.begin(), abajo.end());
    QStringList etiquetas;
    for (const auto& [x, t] : abajo) etiquetas << t;
    return etiquetas;
}

// However narrow the chart, each day label reads whole: fewer labels, every few days from the 1st,
// never an elided one; with room enough every day has its own.
TEST_F(ReportChartsDrawnTest, TheDayAxisLabelsStayWholeAtEveryWidth) {
    // The axis covers the current month, so the expected list ends at 28, 30 or whatever day this
    // month has last.
    const int dias = QDate::currentDate().daysInMonth();
    ReportRevenue revenue;
    QChartView* vista = shown(&revenue);
    ASSERT_TRUE(vista);
    for (const int ancho : {1400, 900, 700, 520, 380, 260}) {
        SCOPED_TRACE(ancho);
        revenue.resize(ancho, 260);
        QStringList etiquetas;
        ASSERT_TRUE(spinUntil([&] {
            QCoreApplication::processEvents();
            etiquetas = etiquetasDeDias(revenue.chart());
            return vista->width() == ancho && !etiquetas.isEmpty();
        }));
        // Settled at this width: the labels follow the plot area.
        kestrova::test::settle();
        etiquetas = etiquetasDeDias(revenue.chart());
        // The step is worked out from the second label, so there must be at least two.
        ASSERT_GE(etiquetas.size(), 2) << etiquetas.join(' ').toStdString();
        bool ok = false;
        // The first label is day 1, so the second one gives the step: if it reads 6, the step is 5
        // and a month of 31 days must show 1, 6, 11, 16, 21, 26, 31. An elided second label fails
        // the conversion to a number.
        const int paso = etiquetas[1].toInt(&ok) - 1;
        ASSERT_TRUE(ok) << etiquetas.join(' ').toStdString();
        ASSERT_GT(paso, 0);
        QStringList esperadas;
        for (int d = 1; d <= dias; d += paso) esperadas << QString::number(d);
        EXPECT_EQ(etiquetas, esperadas);
        if (ancho >= 1400) {
            EXPECT_EQ(paso, 1);
        }
        // Neighbours do not touch.
        std::vector<QRectF> cajas;
        // The boxes are collected by the same rule as the labels, visible and below the plot area,
        // and matched by text so that the axis title stays out.
        for (QGraphicsItem* item : revenue.chart()->scene()->items())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(item);
                t && t->isVisible() && etiquetas.contains(t->toPlainText()) &&
                t->sceneBoundingRect().top() >= revenue.chart()->plotArea().bottom())
                cajas.push_back(t->sceneBoundingRect());
        std::sort(cajas.begin(), cajas.end(), [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
        // Half a pixel of overlap is allowed for fractional coordinates.
        for (size_t i = 1; i < cajas.size(); ++i) EXPECT_LE(cajas[i - 1].right(), cajas[i].left() + 0.5);
    }
}

TEST_F(ReportChartsDrawnTest, EveryWeeklyBarCarriesItsCount) {
    const QDateTime now = QDateTime::currentDateTime();
    // The bars count sales and not money, so amounts of 5 and 6 must give 2 for today.
    ventaDeHoy(5);
    ventaDeHoy(6);
    reportController().rangoFechas.replaceAll({now.addDays(-1), now});
    ReportVisitorWeekLy semana;
    ASSERT_TRUE(spinUntil([&] { return semana.barras()[size_t(now.date().dayOfWeek() - 1)] == 2; }));
    QChartView* vista = shown(&semana);
    ASSERT_TRUE(vista);
    auto* serie = qobject_cast<QBarSeries*>(semana.chart()->series().value(0));
    ASSERT_TRUE(serie);
    const size_t hoy = size_t(now.date().dayOfWeek() - 1);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        QGraphicsSimpleTextItem* cuenta = semana.cuentas()[i];
        ASSERT_TRUE(cuenta);
        // Days without sales carry a visible "0" instead of no count.
        EXPECT_EQ(cuenta->text(), i == hoy ? "2" : "0");
        EXPECT_TRUE(cuenta->isVisible());
        // Centred on its bar, just above the bar's top.
        const QPointF cima =
            semana.chart()->mapToPosition(QPointF(double(i), double(semana.barras()[i])), serie);
        // The text's own rectangle is mapped to its parent so that it can be compared with the
        // bar's top, which mapToPosition gives in chart coordinates.
        const QRectF caja = cuenta->mapRectToParent(cuenta->boundingRect());
        EXPECT_NEAR(caja.center().x(), cima.x(), 1.0);
        // Together with the next check this leaves a gap of 0 to 6 units: for a bar top at y = 100
        // the text must end between 94 and 100.
        EXPECT_LE(caja.bottom(), cima.y());
        EXPECT_GE(caja.bottom(), cima.y() - 6);
        // The area is stretched upwards by the text's height plus 4, so that a count standing
        // above the tallest bar still passes.
        EXPECT_TRUE(
            semana.chart()->plotArea().adjusted(-1, -caja.height() - 4, 1, 1).contains(caja.center()));
    }
    // And the seven counts are really painted.
    const QColor color = semana.cuentas()[0]->brush().color();
    // 7 * 6 = 42 matching pixels, an average of six for each count.
    EXPECT_TRUE(spinUntil([&] { return pixelsOf(vista, color, 10) >= 7 * 6; })) << pixelsOf(vista, color, 10);
}

}  // namespace report_charts_test
