#pragma once

#include <QLabel>
#include <QString>

// A one-line plain text cut with an ellipsis to the width its layout gives it, so a long value (a
// customer's name) never widens what holds it; the whole text is its tooltip and fullText().
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return _full; }
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString _full;
};
