#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <array>
#include <vector>

#include "model/resumen_ventas.h"

class QBarSeries;
class QBarSet;
class QChart;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// The daily takings of the current month as a line chart, from the report window's days. A day
// counts only when it lies in both the window and this month. It follows the days as they change.
class ReportRevenue : public QWidget {
    Q_OBJECT

  public:
    struct Datos {
        QList<QPointF> puntos;  // x: day of the month, y: the day's takings net of credit notes
        double maxY = 30;       // ceil(largest takings + 30)
        int maxX = 31;          // the number of days of the month
    };
    static Datos mainData(const std::vector<ResumenDelDia>& dias, const QDateTime& now);

    explicit ReportRevenue(QWidget* parent = nullptr);

    QChart* chart() const { return _chart; }

    // The days between two labels of the day axis: the smallest of 1, 2, 3, 5, 7, 10 and 15 that
    // gives each label `porEtiqueta` of the axis' `ancho` over a month of `dias` days.
    static int pasoDeDias(double ancho, int dias, double porEtiqueta);

  private:
    void dibujar();
    void espaciarDias();
    QChart* _chart;
    QLineSeries* _serie;
    QValueAxis* _x;
    QValueAxis* _y;
};

// The number of sales on each day of the current week, Monday first, as a bar chart. A day counts
// only when it lies in both the window and this week. It follows the days as they change;
// "Refrescar" reads them again.
class ReportVisitorWeekLy : public QWidget {
    Q_OBJECT

  public:
    static std::array<int64_t, 7> initiateData(const std::vector<ResumenDelDia>& dias, const QDateTime& now);
    // "L", "M", "X", "J", "V", "S", "D" for 0 to 6, empty otherwise.
    static QString getTitles(double x);

    explicit ReportVisitorWeekLy(QWidget* parent = nullptr);

    QChart* chart() const { return _chart; }
    const std::array<int64_t, 7>& barras() const { return _barras; }

    // The count drawn above each bar, Monday first.
    const std::array<QGraphicsSimpleTextItem*, 7>& cuentas() const { return _cuentas; }

  private:
    void dibujar();
    void colocarCuentas();
    QChart* _chart;
    QBarSet* _conjunto;
    QBarSeries* _serie;
    QValueAxis* _y;
    std::array<int64_t, 7> _barras{};
    std::array<QGraphicsSimpleTextItem*, 7> _cuentas{};
};
