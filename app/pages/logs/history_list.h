#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "pages/components/app_scaffold.h"

class QTableWidget;

// A date-time as the history tables show it: local "yyyy-MM-dd HH:mm:ss.zzz".
QString textoFechaHistorial(const QDateTime& fecha);
// A text value as the history tables show it: the word null when it is missing.
QString textoONull(const std::optional<QString>& texto);

// A read-only table with these column titles, as the history pages show their records.
QTableWidget* historyTable(const QStringList& headers);
// Fills the table with the rows of a list given oldest first: the newest record stands on top.
void fillNewestFirst(QTableWidget* table, const std::vector<QStringList>& rows);

// The frame shared by the history pages: a title bar with the title and "Refrescar", and below it a
// body with 20 points at both sides that scrolls as a whole; the navigation drawer opens over it.
class HistoryPage : public AppScaffold {
    Q_OBJECT

  public:
    HistoryPage(const QString& title, QWidget* body, QWidget* parent = nullptr);

  signals:
    void refrescar();
};
