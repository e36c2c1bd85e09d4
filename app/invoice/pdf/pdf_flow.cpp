/*
 * Draws a single column of text, rules, images, QR codes and tables down PDF pages, starting a new
 * page when the next piece does not fit. Positions are held in points, with _y as the next free
 * position inside _content, and turned into device units for the painter and the text layouts. A
 * fixed page is drawn in one pass. A roll is drawn twice by the same callback: once into a scratch
 * buffer to learn the page count and the last page's height, then into the real output. A table
 * settles its column widths from measured text before it paints its rows one by one.
 */
#include "invoice/pdf/pdf_flow.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "invoice/pdf/qr_matrix.h"

namespace {

constexpr int kResolution = 1200;
constexpr double kLineWidth = 0.5;
constexpr double kRuleSpace = 2;
// How far a whole text may measure beyond its column (rounding between metrics and layout).
constexpr double kWholeSlack = 0.5;
const QColor kHeaderShade(0xE0, 0xE0, 0xE0);
const QColor kOddRowShade(0xF3, 0xF3, 0xF3);

}  // namespace

// The text of a table cell, laid out before anything is painted, because the row's height, and so
// the page it lands on, depends on its tallest cell.
struct PdfFlow::Cell {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;  // of the text alone, in points
};

// For a roll, draw runs twice and must produce the same content both times; otherwise the measured
// page count and last height do not match what is finally drawn.
void PdfFlow::write(QIODevice* out, const PageFormat& page, const QMarginsF& margenes, const QString& title,
                    const std::function<void(PdfFlow&)>& draw) {
    if (!page.rollo) {
        PdfFlow flow(out, page, margenes, title);
        draw(flow);
        flow.finish();
        return;
    }
    drawRoll(out, page, margenes, title, draw, measureRoll(page, margenes, title, draw));
}

// The probe gives every page the full height, so when drawing ends _y marks where the content
// stops on the last page. With content ending at 500.3 and a bottom margin of 8, the page needs
// 508.3 and becomes 509 points. The 1e-6 keeps a sum that is a whole number but for floating-point
// noise from gaining a point.
PdfFlow::RollSize PdfFlow::measureRoll(const PageFormat& page, const QMarginsF& margenes,
                                       const QString& title, const std::function<void(PdfFlow&)>& draw) {
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    PdfFlow probe(&scratch, page, margenes, title);
    draw(probe);
    probe.finish();
    // Whole points, rounded up: the writer keeps page sizes in whole points, and rounding down could
    // cut the last line.
    const double needed = std::ceil(probe._y + margenes.bottom() + page.margins.bottom() - 1e-6);
    // The margins can push the rounded height past the longest page allowed, so it is capped
    // there.
    return RollSize{probe._pages, std::min(needed, page.size.height())};
}

// Repeats the drawing with the size now known: of three pages, the first two keep the full height
// and the third is cut to lastHeight.
void PdfFlow::drawRoll(QIODevice* out, const PageFormat& page, const QMarginsF& margenes,
                       const QString& title, const std::function<void(PdfFlow&)>& draw,
                       const RollSize& size) {
    PdfFlow flow(out, page, margenes, title, size.pages, size.lastHeight);
    draw(flow);
    flow.finish();
}

// A last page of 0 matches no page number, so no page is shortened.
PdfFlow::PdfFlow(QIODevice* out, const PageFormat& page, const QMarginsF& margenes, const QString& title)
    : PdfFlow(out, page, margenes, title, 0, 0) {}

// The order matters: the resolution and the page layout have to be set before the painter begins,
// since that starts the first page, and setPageHeight fills _content, from which _y is read.
PdfFlow::PdfFlow(QIODevice* out, const PageFormat& page, const QMarginsF& margenes, const QString& title,
                 int lastPage, double lastHeight)
    : _writer(out), _page(page), _margenes(margenes), _lastPage(lastPage), _lastHeight(lastHeight) {
    _writer.setTitle(title);
    _writer.setCreator(QStringLiteral("Kestrova"));
    _writer.setResolution(kResolution);
    // 1200 / 72 gives about 16.67 device units to a point.
    _scale = kResolution / 72.0;
    setPageHeight(_lastPage == 1 ? _lastHeight : _page.size.height());
    _y = _content.top();
    _painter.begin(&_writer);
    _painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The writer gets no margins of its own; the page's and the content's margins are both taken off
// _content instead, so painter coordinates start at the corner of the paper. ExactMatch keeps Qt
// from replacing the size with a standard one that is merely close.
void PdfFlow::setPageHeight(double height) {
    const QSizeF size(_page.size.width(), height);
    _writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    _content = QRectF(QPointF(0, 0), size).marginsRemoved(_page.margins).marginsRemoved(_margenes);
}

// Covers a draw callback that throws before finish(): the painter has to end while the writer it
// paints on still exists.
PdfFlow::~PdfFlow() {
    if (_painter.isActive()) _painter.end();
}

void PdfFlow::finish() {
    _painter.end();
}

void PdfFlow::newPage() {
    // The writer takes the layout it holds when the page begins.
    if (_pages + 1 == _lastPage) setPageHeight(_lastHeight);
    _writer.newPage();
    ++_pages;
    _y = _content.top();
}

// The second test stops a piece taller than a page from leaving an empty page before it: at the
// top of a page it is drawn where it is and runs past the bottom, as a new page would give it no
// more room.
void PdfFlow::ensureRoom(double height) {
    if (_y + height > _content.bottom() && _y > _content.top()) newPage();
}

// A gap that does not fit is dropped at the page break, so the next page starts at its top margin
// without a blank.
void PdfFlow::space(double points) {
    if (_y + points > _content.bottom())
        newPage();
    else
        _y += points;
}

double PdfFlow::widestLine(const QString& text, const QFont& font) const {
    const QFontMetricsF metrics(font, &_writer);
    double widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, toPoints(metrics.horizontalAdvance(line)));
    return widest;
}

// Line positions inside the layout are in device units and start at 0, so the caller chooses where
// on the page the text goes. With whole set, lines break only at the line breaks in the text.
std::unique_ptr<QTextLayout> PdfFlow::layOut(const QString& text, const QFont& font, double width,
                                             Qt::Alignment alignment, bool whole) const {
    QString lines = text;
    // QTextLayout does not start a new line at a newline character, only at a line separator.
    lines.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(lines, font, &_writer);
    QTextOption option(alignment);
    // A column sized to its widest whole text would otherwise lose that text's last glyph to the
    // next line when the layout measures it a hair wider than the metrics did ("CAFE50" / "0").
    option.setWrapMode(whole ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // A column narrower than its padding leaves a width of zero or less, so at least one point
        // is used.
        line.setLineWidth(toDevice(std::max(width, 1.0)));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// The page can break between any two lines of a paragraph. The lines need no new layout after a
// break, because pages differ only in height.
void PdfFlow::text(const QString& text, const QFont& font, Qt::Alignment alignment) {
    const auto layout = layOut(text, font, _content.width(), alignment);
    _painter.setPen(Qt::black);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const double height = toPoints(line.height());
        ensureRoom(height);
        // draw() adds the line's own offset within the layout, so that offset is taken off to put
        // the line exactly at _y, also after a page break has moved _y back to the top.
        line.draw(&_painter, QPointF(toDevice(_content.left()), toDevice(_y) - line.y()));
        _y += height;
    }
}

// Takes 4.5 points in all: 2 above, the 0.5 line and 2 below. The pen is centred on its
// coordinates, so _y first stops at the middle of the line.
void PdfFlow::rule() {
    ensureRoom(2 * kRuleSpace + kLineWidth);
    _y += kRuleSpace + kLineWidth / 2;
    _painter.setPen(QPen(Qt::black, toDevice(kLineWidth)));
    _painter.drawLine(QPointF(toDevice(_content.left()), toDevice(_y)),
                      QPointF(toDevice(_content.right()), toDevice(_y)));
    _y += kLineWidth / 2 + kRuleSpace;
}

// The image is scaled up or down to fit the box with its proportions kept, and centred: 400 × 100
// pixels in a box of 100 × 50 points becomes 100 × 25, and only those 25 points are used up.
void PdfFlow::image(const QImage& image, const QSizeF& box) {
    const QSizeF fitted = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
    ensureRoom(fitted.height());
    const QRectF target(_content.left() + (_content.width() - fitted.width()) / 2, _y, fitted.width(),
                        fitted.height());
    _painter.drawImage(QRectF(toDevice(target.x()), toDevice(target.y()), toDevice(target.width()),
                              toDevice(target.height())),
                       image);
    _y += fitted.height();
}

// The code is a centred square of side points, and its modules share that side evenly: 25 modules
// over 100 points are 4 points each.
void PdfFlow::qrCode(const QrMatrix& qr, double side) {
    ensureRoom(side);
    const double module = toDevice(side) / qr.size();
    const QPointF origin(toDevice(_content.left() + (_content.width() - side) / 2), toDevice(_y));
    // One path for every module, filled once, so no seams show between neighbouring modules.
    QPainterPath path;
    // Rectangles that overlap slightly through rounding stay filled; the default odd-even rule
    // would leave the overlap white.
    path.setFillRule(Qt::WindingFill);
    for (int row = 0; row < qr.size(); ++row) {
        for (int column = 0; column < qr.size();) {
            if (!qr.dark(row, column)) {
                ++column;
                continue;
            }
            // Neighbouring dark modules in a row become one rectangle: dark, dark, light, dark
            // gives one two modules wide and one a single module wide.
            int end = column;
            while (end < qr.size() && qr.dark(row, end)) ++end;
            path.addRect(QRectF(origin.x() + column * module, origin.y() + row * module,
                                (end - column) * module, module));
            column = end;
        }
    }
    _painter.fillPath(path, Qt::black);
    _y += side;
}

namespace {

// A row with a single cell runs across the whole table. To keep such a text in the first column,
// the row needs further cells, even empty ones.
bool spans(const std::vector<QString>& row, std::size_t columns) {
    return row.size() == 1 && columns > 1;
}

std::size_t columnCount(const std::vector<std::vector<QString>>& rows) {
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    return columns;
}

}  // namespace

// Finds two widths for each column, padding included: natural, where no line wraps, and minimum,
// where no word is broken. For "Leche entera" in a wrapping column, natural is the width of the
// whole text and minimum that of its wider word. In headers and whole columns the entire line
// counts for both.
PdfFlow::ColumnNeeds PdfFlow::columnNeeds(const std::vector<std::vector<QString>>& rows,
                                          const PdfTableStyle& style) const {
    const std::size_t columns = columnCount(rows);
    const double padding = style.padding.left() + style.padding.right();
    ColumnNeeds needs{std::vector<double>(columns, padding), std::vector<double>(columns, padding)};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A spanning row has the table's full width, so its text must not widen the first column.
        if (spans(rows[r], columns)) continue;
        const bool header = int(r) < style.headerRows;
        const QFontMetricsF metrics(header ? style.headerFont : style.font, &_writer);
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const bool whole = header || std::find(style.wholeColumns.begin(), style.wholeColumns.end(),
                                                   int(c)) != style.wholeColumns.end();
            for (const QString& line : rows[r][c].split(u'\n')) {
                const double width = toPoints(metrics.horizontalAdvance(line)) + padding;
                needs.natural[c] = std::max(needs.natural[c], width);
                if (whole) {
                    needs.minimum[c] = std::max(needs.minimum[c], width);
                    continue;
                }
                for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
                    needs.minimum[c] =
                        std::max(needs.minimum[c], toPoints(metrics.horizontalAdvance(word)) + padding);
            }
        }
    }
    return needs;
}

// Makes the same comparison as columnWidths, so a false result means that the table would have to
// squeeze columns below their minimum.
bool PdfFlow::fitsWhole(const std::vector<std::vector<QString>>& rows, const PdfTableStyle& style) const {
    const ColumnNeeds needs = columnNeeds(rows, style);
    return std::accumulate(needs.minimum.begin(), needs.minimum.end(), 0.0) <= _content.width();
}

// Tries three ways in turn: stretch the natural widths, share out the room above the minimums, or
// squeeze the wide columns. Each fills the content width exactly, apart from rounding.
std::vector<double> PdfFlow::columnWidths(const std::vector<std::vector<QString>>& rows,
                                          const PdfTableStyle& style) const {
    const ColumnNeeds needs = columnNeeds(rows, style);
    const std::vector<double>& natural = needs.natural;
    const std::size_t columns = natural.size();
    const double available = _content.width();
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    std::vector<double> widths(columns, 0);
    if (total <= available) {
        // Natural widths of 40 and 60 with 200 available become 80 and 120.
        for (std::size_t c = 0; c < columns; ++c) widths[c] = natural[c] * available / total;
        return widths;
    }
    // Too wide for every line whole: each column first gets what keeps its words (headers and
    // amounts whole), and the room left goes to the columns that wrap, in proportion to what more
    // they would need.
    const double minimum = std::accumulate(needs.minimum.begin(), needs.minimum.end(), 0.0);
    if (minimum <= available) {
        const double more = total - minimum;
        for (std::size_t c = 0; c < columns; ++c) {
            widths[c] = needs.minimum[c];
            // With natural widths 40 and 130, minimums 40 and 30 and 130 available, 60 points are
            // left over the minimums. The second column alone wants more, so the widths become 40
            // and 90.
            if (more > 0) widths[c] += (natural[c] - needs.minimum[c]) * (available - minimum) / more;
        }
        return widths;
    }
    // Not even that fits: columns narrower than a fair share keep their width, the others share the
    // rest in proportion to what they would need, and break where they must.
    std::vector<bool> fixed(columns, false);
    double remaining = available;
    // Each column fixed below the fair share leaves more for the others, so the share is worked
    // out again until no column changes. With 150 available and natural widths 20, 100 and 180,
    // the first share is 50 and fixes the 20; the next is 65 and fixes none.
    for (bool changed = true; changed;) {
        changed = false;
        const auto open = std::count(fixed.begin(), fixed.end(), false);
        if (open == 0) break;
        const double share = remaining / double(open);
        for (std::size_t c = 0; c < columns; ++c) {
            if (!fixed[c] && natural[c] <= share) {
                fixed[c] = true;
                widths[c] = natural[c];
                remaining -= natural[c];
                changed = true;
            }
        }
    }
    // At least one column is still open here, since the natural widths together exceed the room,
    // so the divisor is not zero. In the example above, 100 and 180 share the remaining 130 as
    // about 46.4 and 83.6.
    double openNatural = 0;
    for (std::size_t c = 0; c < columns; ++c)
        if (!fixed[c]) openNatural += natural[c];
    for (std::size_t c = 0; c < columns; ++c)
        if (!fixed[c]) widths[c] = natural[c] * remaining / openNatural;
    return widths;
}

// A row is kept on one page, and header rows are drawn once, not repeated after a page break.
void PdfFlow::table(const std::vector<std::vector<QString>>& rows, const PdfTableStyle& style) {
    if (rows.empty()) return;
    const std::vector<double> widths = columnWidths(rows, style);
    const double tableWidth = std::accumulate(widths.begin(), widths.end(), 0.0);
    const double left = _content.left();
    const QPen linePen(Qt::black, toDevice(kLineWidth));
    // At least 1, because the record number is found by dividing by it.
    const int perRecord = std::max(style.rowsPerRecord, 1);

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool header = int(r) < style.headerRows;
        const bool spanning = spans(rows[r], widths.size());
        const std::vector<double> cellWidths = spanning ? std::vector<double>{tableWidth} : widths;
        const QFont& font = header ? style.headerFont : style.font;
        std::vector<Cell> cells(cellWidths.size());
        double textHeight = 0;
        for (std::size_t c = 0; c < cellWidths.size(); ++c) {
            // A row shorter than the widest one is filled up with empty cells, so its shade and
            // lines still cover every column.
            const QString text = c < rows[r].size() ? rows[r][c] : QString();
            const double inner = cellWidths[c] - style.padding.left() - style.padding.right();
            // A text kept whole stays on its line when its column was given its width; a column
            // squeezed below that (paper too narrow for anything else) breaks it where it must.
            const bool whole = !spanning &&
                               (header || std::find(style.wholeColumns.begin(), style.wholeColumns.end(),
                                                    int(c)) != style.wholeColumns.end()) &&
                               widestLine(text, font) <= inner + kWholeSlack;
            cells[c].layout = layOut(text, font, inner, Qt::AlignLeft, whole);
            const int count = cells[c].layout->lineCount();
            if (count > 0) {
                const QTextLine last = cells[c].layout->lineAt(count - 1);
                cells[c].height = toPoints(last.y() + last.height());
            } else {
                // A cell without any line still takes the height of one line of its font.
                cells[c].height = toPoints(QFontMetricsF(font, &_writer).height());
            }
            textHeight = std::max(textHeight, cells[c].height);
        }
        const double rowHeight = textHeight + style.padding.top() + style.padding.bottom();
        // Has to come before the row's rectangle is worked out, as a page break changes _y; shade,
        // text and lines then land on the same page.
        ensureRoom(rowHeight);

        QColor shade;
        if (header) {
            shade = kHeaderShade;
        } else if (style.shadeOddRows) {
            // Rows of one record share a shade. With one header row and two rows per record, rows
            // 1 and 2 are record 0 and shaded, rows 3 and 4 are record 1 and plain.
            const std::size_t record = (r - std::size_t(style.headerRows)) / std::size_t(perRecord);
            if (record % 2 == 0) shade = kOddRowShade;
        }
        const QRectF rowRect(left, _y, tableWidth, rowHeight);
        if (shade.isValid())
            _painter.fillRect(QRectF(toDevice(rowRect.x()), toDevice(rowRect.y()), toDevice(rowRect.width()),
                                     toDevice(rowRect.height())),
                              shade);

        _painter.setPen(Qt::black);
        double x = left;
        for (std::size_t c = 0; c < cellWidths.size(); ++c) {
            double top = _y + style.padding.top();
            // In a row whose tallest text is 21 points high, a 7 point text moves down by 7.
            if (style.centreVertically) top += (textHeight - cells[c].height) / 2;
            cells[c].layout->draw(&_painter, QPointF(toDevice(x + style.padding.left()), toDevice(top)));
            x += cellWidths[c];
        }

        if (style.lines) {
            _painter.setPen(linePen);
            // With no brush the rectangle is only an outline, so the text and shade already
            // painted stay visible.
            _painter.setBrush(Qt::NoBrush);
            _painter.drawRect(QRectF(toDevice(rowRect.x()), toDevice(rowRect.y()), toDevice(rowRect.width()),
                                     toDevice(rowRect.height())));
            double divider = left;
            // Stops before the last column, whose right edge is the outline; a spanning row has
            // one cell and so gets no divider.
            for (std::size_t c = 0; c + 1 < cellWidths.size(); ++c) {
                divider += cellWidths[c];
                _painter.drawLine(QPointF(toDevice(divider), toDevice(rowRect.top())),
                                  QPointF(toDevice(divider), toDevice(rowRect.bottom())));
            }
        }
        _y += rowHeight;
    }
}
