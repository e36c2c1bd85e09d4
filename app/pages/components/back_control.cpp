/*
 * Tags back buttons with a dynamic property and finds the first usable one anywhere below a page.
 */
#include "pages/components/back_control.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kBackControl = "backControl";

}  // namespace

void markBackControl(QAbstractButton* button) {
    button->setProperty(kBackControl, true);
}

QAbstractButton* backControlOf(const QWidget* page) {
    if (page == nullptr) return nullptr;
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // isVisibleTo() disregards whether the page itself is shown, so this also works before it
        // appears.
        if (button->property(kBackControl).toBool() && button->isVisibleTo(page) && button->isEnabled())
            return button;
    }
    return nullptr;
}
