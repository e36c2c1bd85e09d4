#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "service/printing/printing_service.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The print settings page (route "/print-setting"): the printers the system reports, from which
// the user chooses the one every invoice is printed on. The choice goes into
// SellingController::impresora at once and is stored in the store record in the background.
//
// On opening it refreshes the list and loads the stored printer name. It has a title bar with a
// back action (backRequested) and no drawer.
class PrintSetting : public QWidget {
    Q_OBJECT

  public:
    explicit PrintSetting(QWidget* parent = nullptr);

    // Refreshes the list: the default printer first, then the others by name, character code by
    // character code (upper case before lower case). Does nothing while a refresh runs.
    QCoro::Task<void> getComputerPrinters();
    // Makes `printer` the one invoices are printed on.
    void selectComputerPrinter(const Printer& printer);

    const QString& selectedName() const { return _selectedName; }
    const std::vector<Printer>& printers() const { return _printers; }
    bool loading() const { return _loading; }
    const std::optional<QString>& errorText() const { return _errorText; }

  signals:
    void backRequested();

  private:
    // Puts the stored printer name, as stored, into the selection and into impresora.
    QCoro::Task<void> _loadSavedPrinter();
    void _redraw();
    void _fillList();

    QString _selectedName;
    std::vector<Printer> _printers;
    bool _loading = false;
    std::optional<QString> _errorText;

    QPushButton* _refresh = nullptr;
    QProgressBar* _refreshBusy = nullptr;
    QStackedWidget* _content = nullptr;
    QLabel* _error = nullptr;
    QWidget* _busy = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
};
