#include "pages/components/icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <vector>

#include "pages/components/palette.h"
#include "pages/components/tone.h"

namespace {

// The SVG text of each icon, read once from the resources; empty for a name without a file.
QByteArray svgOf(const QString& name) {
    static QHash<QString, QByteArray> cache;
    auto found = cache.constFind(name);
    if (found != cache.constEnd()) return *found;
    QByteArray svg;
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    if (!name.isEmpty() && file.open(QIODevice::ReadOnly)) {
        svg = file.readAll();
        if (!QSvgRenderer(svg).isValid()) svg.clear();
    }
    cache.insert(name, svg);
    return svg;
}

// Draws the one-colour SVG at any size in the colour of the icon's mode.
class TintedSvgEngine : public QIconEngine {
  public:
    TintedSvgEngine(QString name, QByteArray svg, QColor color)
        : _name(std::move(name)), _svg(std::move(svg)), _color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = render(rect.size() * ratio, mode);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return render(size, mode); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSvgEngine(_name, _svg, _color); }
    QString key() const override { return QStringLiteral("KestrovaTintedSvg"); }
    QString iconName() override { return _name; }
    bool isNull() override { return _svg.isEmpty(); }

  private:
    // Every paint of a button or field asks for its icon again: each size and tint is drawn from the
    // SVG once and kept.
    QPixmap render(const QSize& size, QIcon::Mode mode) const {
        const QColor tint = mode == QIcon::Disabled ? swatch(Swatch::faintText) : _color;
        for (const Drawn& d : _drawn)
            if (d.size == size && d.rgba == tint.rgba()) return d.pixmap;
        const Drawn drawn{size, tint.rgba(), draw(size, tint)};
        // A handful of sizes at most in practice; a long-lived icon asked for many keeps the latest.
        if (_drawn.size() >= 8) _drawn.erase(_drawn.begin());
        _drawn.push_back(drawn);
        return drawn.pixmap;
    }

    QPixmap draw(const QSize& size, const QColor& tint) const {
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(_svg);
        // Square icons stay square in a wider or taller box.
        const int side = std::min(image.width(), image.height());
        renderer.render(&painter,
                        QRectF((image.width() - side) / 2.0, (image.height() - side) / 2.0, side, side));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
        painter.end();
        return QPixmap::fromImage(std::move(image));
    }

    struct Drawn {
        QSize size;
        QRgb rgba = 0;
        QPixmap pixmap;
    };

    QString _name;
    QByteArray _svg;
    QColor _color;
    mutable std::vector<Drawn> _drawn;
};

// The colour that reads on the button's look: white on the dark and red fills.
QColor colorFor(const QAbstractButton* button) {
    if (button->property("onTone").toBool()) return swatch(Swatch::onFill);
    const QString variant = button->property("variant").toString();
    // A chip shows its tick only while checked, when it is filled dark.
    if (variant == QLatin1String("primary") || variant == QLatin1String("destructive") ||
        variant == QLatin1String("chip"))
        return swatch(Swatch::onPrimary);
    if (variant == QLatin1String("destructiveOutline")) return toneColor(Tone::error);
    if (variant == QLatin1String("successOutline")) return toneColor(Tone::success);
    return swatch(Swatch::text);
}

}  // namespace

bool iconExists(const QString& name) {
    return !svgOf(name).isEmpty();
}

QIcon appIcon(const QString& name, const QColor& color) {
    QByteArray svg = svgOf(name);
    if (svg.isEmpty()) return {};
    return QIcon(new TintedSvgEngine(name, std::move(svg), color.isValid() ? color : swatch(Swatch::text)));
}

void setIcon(QAbstractButton* button, const QString& name) {
    button->setProperty(kIconNameProperty, name);
    button->setIcon(appIcon(name, colorFor(button)));
}

void clearIcon(QAbstractButton* button) {
    button->setProperty(kIconNameProperty, QVariant());
    button->setIcon(QIcon());
}

void setIcon(QAction* action, const QString& name, const QColor& color) {
    action->setProperty(kIconNameProperty, name);
    action->setIcon(appIcon(name, color));
}

QAction* addFieldIcon(QLineEdit* field, const QString& name, QLineEdit::ActionPosition position) {
    QAction* action = field->addAction(appIcon(name, swatch(Swatch::mutedText)), position);
    action->setProperty(kIconNameProperty, name);
    return action;
}
