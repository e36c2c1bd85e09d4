#include "routes/placeholder_page.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget* placeholderPage(const char* pageName) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(pageName));
    page->setProperty("placeholder", true);
    new QVBoxLayout(page);
    return page;
}
