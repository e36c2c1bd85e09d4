#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "invoice/pdf/papel_config.h"

class QIODevice;
class QTextLayout;
class QrMatrix;

// How a table is drawn. Every cell uses `font`; the header rows (when there are any) `headerFont`.
struct PdfTableStyle {
    QFont font;
    QFont headerFont;
    QMarginsF padding;
    bool lines = false;             // thin lines around and between the cells
    int headerRows = 0;             // the first rows are a shaded header in the header font, never wrapped
    bool shadeOddRows = false;      // the 1st, 3rd, ... record after the header lightly shaded
    int rowsPerRecord = 1;          // rows shaded together
    bool centreVertically = false;  // cells vertically centred in their row
    std::vector<int> wholeColumns;  // columns whose texts never wrap (amounts): each line stays whole
};

// Lays the content of a document out from top to bottom on pages of one format, written with Qt's
// PDF writer as real text. A piece that does not fit on what is left of the page starts the next
// page; paragraphs and tables break between their lines and rows. Lengths are in points.
class PdfFlow {
  public:
    // The document that `draw` lays out, written to `out`. On a roll (`page.rollo`) it is laid out
    // twice: once to measure it, then on a page cut where the content ends (only content longer
    // than the longest page goes on, and the last page is cut).
    static void write(QIODevice* out, const PageFormat& page, const QMarginsF& margenes, const QString& title,
                      const std::function<void(PdfFlow&)>& draw);

    PdfFlow(QIODevice* out, const PageFormat& page, const QMarginsF& margenes, const QString& title);
    ~PdfFlow();
    PdfFlow(const PdfFlow&) = delete;
    PdfFlow& operator=(const PdfFlow&) = delete;

    void space(double points);
    // A paragraph wrapped to the content width.
    void text(const QString& text, const QFont& font, Qt::Alignment alignment = Qt::AlignLeft);
    // A thin horizontal line across the content width.
    void rule();
    // `image` scaled to fit `box`, keeping its proportions, centred.
    void image(const QImage& image, const QSizeF& box);
    // The dark modules of `qr` in black, `side` × `side`, centred.
    void qrCode(const QrMatrix& qr, double side);
    // Columns sized by their content within the content width; long texts wrap inside the cell,
    // between words while the columns leave room for every word (and every header and whole-column
    // text) whole. A "\n" in a cell starts a new line. A row of one cell in a table of more columns
    // spans the whole width.
    void table(const std::vector<std::vector<QString>>& rows, const PdfTableStyle& style);
    // Whether every header, whole-column text and word of the table fits the content width whole.
    bool fitsWhole(const std::vector<std::vector<QString>>& rows, const PdfTableStyle& style) const;

    // Ends the document; nothing may be added afterwards.
    void finish();

  private:
    // A roll's measuring layout: how many pages it takes and the height its last one needs.
    struct RollSize {
        int pages = 0;
        double lastHeight = 0;
    };
    static RollSize measureRoll(const PageFormat& page, const QMarginsF& margenes, const QString& title,
                                const std::function<void(PdfFlow&)>& draw);
    static void drawRoll(QIODevice* out, const PageFormat& page, const QMarginsF& margenes,
                         const QString& title, const std::function<void(PdfFlow&)>& draw,
                         const RollSize& size);
    struct Cell;

    // Page `lastPage` (from 1) is `lastHeight` points long instead of the format's height.
    PdfFlow(QIODevice* out, const PageFormat& page, const QMarginsF& margenes, const QString& title,
            int lastPage, double lastHeight);

    double toDevice(double points) const { return points * _scale; }
    double toPoints(double device) const { return device / _scale; }
    // The writer's page and the content area for a page `height` points long.
    void setPageHeight(double height);
    void ensureRoom(double height);
    void newPage();
    // The width of the longest line of `text`, as the column widths measure it.
    double widestLine(const QString& text, const QFont& font) const;
    // `text` in lines of `width`, broken between words (inside a word only when it is wider than
    // that); a `whole` text breaks only where it holds a line break.
    std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font, double width,
                                        Qt::Alignment alignment, bool whole = false) const;
    struct ColumnNeeds {
        std::vector<double> natural;  // each column's widest line, padded
        std::vector<double> minimum;  // its widest text that must not break, padded
    };
    ColumnNeeds columnNeeds(const std::vector<std::vector<QString>>& rows, const PdfTableStyle& style) const;
    std::vector<double> columnWidths(const std::vector<std::vector<QString>>& rows,
                                     const PdfTableStyle& style) const;

    QPdfWriter _writer;
    QPainter _painter;
    PageFormat _page;
    QMarginsF _margenes;
    int _lastPage = 0;       // the page cut short, none when 0
    double _lastHeight = 0;  // its height, in points
    double _scale = 1;       // device units per point
    QRectF _content;         // in points
    double _y = 0;           // the top of the next piece, in points
    int _pages = 1;
};
