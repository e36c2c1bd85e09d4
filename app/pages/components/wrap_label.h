#pragma once

#include <QLabel>

// A plain-text label that wraps between words and, where one word alone is wider than the label
// (a CUFE, a file path), inside that word, so no text is ever cut at the label's edge. text()
// stays the text as given.
class WrapLabel : public QLabel {
    Q_OBJECT

  public:
    explicit WrapLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays the text out in `width` pixels; draws it at `origin` when a painter is given. The height.
    int layOut(int width, QPainter* painter = nullptr, QPointF origin = {}) const;
};
