/*
 * Makes a bold label without a parent; the layout it joins provides one.
 */
#include "pages/components/caption_label.h"

#include <QFont>
#include <QLabel>

QLabel* captionLabel(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
