#pragma once

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <vector>

namespace kestrova::test {

// A PDF read back the way a reader of the file would: its text through poppler's pdftotext, its
// pages through pdfinfo, and the QR codes on a page rendered by pdftoppm and decoded by zbarimg.
class PdfReadBack {
  public:
    explicit PdfReadBack(const QByteArray& pdf) {
        _file = _dir.filePath("invoice.pdf");
        QFile out(_file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pdf);
    }

    // The text in drawing order, every run of white space (line ends included) as one blank.
    QString text() const { return run("pdftotext", {"-raw", "-enc", "UTF-8", _file, "-"}).simplified(); }
    // The text line by line as pdftotext lays it out, each line's blanks kept.
    QStringList lines() const {
        return run("pdftotext", {"-raw", "-enc", "UTF-8", _file, "-"}).split('\n', Qt::SkipEmptyParts);
    }
    // The text without any white space: for long codes that wrap inside a narrow column.
    QString squeezed() const { return text().remove(QRegularExpression("\\s")); }

    // Where the first word `word` lies on its page, in points from the page's top left corner.
    std::optional<QRectF> wordBox(const QString& word) const {
        const QString html = run("pdftotext", {"-bbox", "-enc", "UTF-8", _file, "-"});
        const QRegularExpression pattern(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">" +
            QRegularExpression::escape(word) + "</word>");
        const QRegularExpressionMatch m = pattern.match(html);
        if (!m.hasMatch()) return std::nullopt;
        return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                      QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }

    // The document's title as its metadata gives it (what a reader shows as the window's title).
    QString title() const {
        const QRegularExpressionMatch m =
            QRegularExpression("(?m)^Title:\\s+(.*)$").match(run("pdfinfo", {"-enc", "UTF-8", _file}));
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }

    int pageCount() const {
        const QRegularExpressionMatch m =
            QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {_file}));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // Page sizes in points, as pdfinfo reports them.
    std::vector<QSizeF> pageSizes() const {
        const QString info = run("pdfinfo", {"-f", "1", "-l", QString::number(pageCount()), _file});
        std::vector<QSizeF> sizes;
        auto it = QRegularExpression("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts").globalMatch(info);
        while (it.hasNext()) {
            const auto m = it.next();
            sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return sizes;
    }

    // The texts of the QR codes found on `page` (from 1), rendered at 300 dpi. With `footPoints`, only
    // that much of the foot of the page is rendered: zbarimg finds nothing on a page metres long.
    QStringList qrCodes(int page, double footPoints = 0) const {
        const QString image = _dir.filePath(QStringLiteral("page-%1").arg(page));
        QStringList arguments{"-r",
                              "300",
                              "-gray",
                              "-png",
                              "-singlefile",
                              "-f",
                              QString::number(page),
                              "-l",
                              QString::number(page)};
        if (footPoints > 0) {
            const double height = pageSizes().at(std::size_t(page - 1)).height();
            const int top = int(std::max(0.0, height - footPoints) * 300 / 72);
            arguments << "-y" << QString::number(top) << "-H"
                      << QString::number(int(footPoints * 300 / 72) + 1);
        }
        run("pdftoppm", arguments << _file << image);
        // zbarimg ends with 4 when it finds no code.
        const QString found =
            run("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", image + ".png"}, {0, 4});
        QStringList codes = found.split('\n', Qt::SkipEmptyParts);
        return codes;
    }

  private:
    static QString run(const QString& program, const QStringList& arguments, QList<int> okCodes = {0}) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000)) {
            ADD_FAILURE() << program.toStdString() << " did not finish";
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || !okCodes.contains(process.exitCode())) {
            ADD_FAILURE() << program.toStdString()
                          << " failed: " << process.readAllStandardError().toStdString();
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QTemporaryDir _dir;
    QString _file;
};

}  // namespace kestrova::test
