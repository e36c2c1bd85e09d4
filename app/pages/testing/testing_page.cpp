#include "pages/testing/testing_page.h"

#include <QLabel>
#include <QVBoxLayout>

TestingPage::TestingPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TestingPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Testing"), this);
    title->setObjectName(QStringLiteral("appBarTitle"));
    auto* body = new QLabel(QStringLiteral("Test"), this);
    body->setObjectName(QStringLiteral("body"));
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addStretch();
}
