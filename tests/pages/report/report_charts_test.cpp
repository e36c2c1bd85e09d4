#include "pages/report/report_charts.h"

#include <gtest/gtest.h>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>

#include "controller/report_controller.h"
#include "pages/account_page_fixture.h"

namespace report_charts_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

QDateTime alMediodia(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime);
}

ResumenDelDia diaDeGrafico(QDate dia, int64_t ventas, int64_t centavos, int64_t notasCentavos = 0) {
    return ResumenDelDia{dia, ResumenVentas{ventas, centavos, notasCentavos ? 1 : 0, notasCentavos}};
}

TEST(ReportRevenueData, MonthLengthAxisAndPointsOfThisMonthOnly) {
    struct Caso {
        const char* nombre;
        QDateTime ahora;
        int maxX;
    };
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
    EXPECT_EQ(d.puntos, (QList<QPointF>{QPointF(2, 120.40), QPointF(4, 75.00)}));
    EXPECT_EQ(d.maxY, 151);
}

TEST(ReportVisitorWeekLyData, CountsThisWeekMondayToSundayOnly) {
    // Wednesday 5 March 2025: the week is Monday 3 to Sunday 9.
    const std::vector<ResumenDelDia> dias{diaDeGrafico(QDate(2025, 3, 2), 4, 100),  // last week's Sunday
                                          diaDeGrafico(QDate(2025, 3, 3), 2, 100),
                                          diaDeGrafico(QDate(2025, 3, 9), 25, 100),
                                          diaDeGrafico(QDate(2025, 3, 10), 7, 100)};
    EXPECT_EQ(ReportVisitorWeekLy::initiateData(dias, alMediodia(2025, 3, 5)),
              (std::array<int64_t, 7>{2, 0, 0, 0, 0, 0, 25}));
    // On a Sunday the week is the six days before it and the Sunday.
    EXPECT_EQ(ReportVisitorWeekLy::initiateData(dias, alMediodia(2025, 3, 9)),
              (std::array<int64_t, 7>{2, 0, 0, 0, 0, 0, 25}));
    EXPECT_EQ(ReportVisitorWeekLy::getTitles(6), "D");
    EXPECT_EQ(ReportVisitorWeekLy::getTitles(7), "");
}

class ReportChartsTest : public AccountPageFixture {};

TEST_F(ReportChartsTest, BothChartsFollowTheDaysWithoutRefreshing) {
    const QDateTime now = QDateTime::currentDateTime();
    reportController().rangoFechas.replaceAll({now.addDays(-1), now});
    ReportRevenue revenue;
    ReportVisitorWeekLy semana;
    ASSERT_TRUE(spinUntil([&] { return !reportController().resumenPorDia.isLoading(); }));
    VentaModel v;
    v.fechaCreacion = now;
    v.precioTotal = 12.34;
    v.estado = VentaModel::kEstadoAutorizada;
    run(Database().agregarVenta(v));
    reportController().rangoFechas.replaceAll({now.addDays(-2), now});
    ASSERT_TRUE(spinUntil([&] { return semana.barras()[size_t(now.date().dayOfWeek() - 1)] == 1; }));
    ASSERT_TRUE(spinUntil([&] {
        auto series = revenue.chart()->series();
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
    for (QWidget* grafico : std::initializer_list<QWidget*>{&revenue, &semana}) {
        QChart* chart = grafico == &revenue ? revenue.chart() : semana.chart();
        ASSERT_TRUE(spinUntil([&] {
            auto* vista = grafico->findChild<QChartView*>();
            return vista && vista->isVisible() && vista->chart() == chart && vista->height() == 250;
        }));
        EXPECT_FALSE(chart->plotArea().isEmpty());
    }
}
}  // namespace report_charts_test
