#pragma once

#include <QFrame>

#include "service/printing/printing_service.h"

class QLabel;

// One printer in the print settings list: a check mark when it is the selected one (else a printer
// icon), its name, a line with its model, location, "Predeterminada" and "No disponible", and
// "Seleccionada" at the end when selected. An unavailable printer's entry is disabled.
class PrinterEntry : public QFrame {
    Q_OBJECT

  public:
    PrinterEntry(const Printer& printer, bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return _selected; }
    QString nameText() const;
    // Empty when there is nothing to say below the name.
    QString subtitleText() const;
    // "Seleccionada", or empty.
    QString trailingText() const;

    // The line below a printer's name.
    static QString subtitleOf(const Printer& printer);

  signals:
    void chosen(const Printer& printer);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    Printer _printer;
    bool _selected = false;
    QLabel* _name = nullptr;
    QLabel* _subtitle = nullptr;
    QLabel* _trailing = nullptr;
};
