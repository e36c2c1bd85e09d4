#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "pages/components/app_scaffold.h"
#include "utils/reactive/computed.h"

class QLabel;
class QProgressBar;
class QStackedLayout;
class QTableWidget;

// A date-time as the history tables show it: local "yyyy-MM-dd HH:mm:ss.zzz".
QString textoFechaHistorial(const QDateTime& fecha);
// A text value as the history tables show it: the word null when it is missing.
QString textoONull(const std::optional<QString>& texto);

// The state part of a history page: a spinner while its list is computed, "Error: " and the
// failure when that failed, "No hay registros" for an empty list, else the table newest first.
class HistoryList : public QWidget {
    Q_OBJECT

  public:
    using Row = QStringList;

    HistoryList(QStringList headers, QWidget* parent = nullptr);

    // Shows the state of `list`; `rows` are the list's rows in the list's order (oldest first).
    void showState(const ComputedBase& list, const std::vector<Row>& rows);

    QTableWidget* table() const { return _table; }

  private:
    QStackedLayout* _stack;
    QProgressBar* _spinner;
    QLabel* _error;
    QLabel* _empty;
    QTableWidget* _table;
};

// The frame shared by the history pages: a title bar with the title and "Refrescar", and below it a
// body with 20 points at both sides that scrolls as a whole; the navigation drawer opens over it.
class HistoryPage : public AppScaffold {
    Q_OBJECT

  public:
    HistoryPage(const QString& title, QWidget* body, QWidget* parent = nullptr);

  signals:
    void refrescar();
};
