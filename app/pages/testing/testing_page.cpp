/*
 * Builds a bare page whose body is a single centred label, with object names set on both.
 */
#include "pages/testing/testing_page.h"

#include <QLabel>

TestingPage::TestingPage(QWidget* parent) : AppScaffold(QStringLiteral("Testing"), parent) {
    setObjectName(QStringLiteral("TestingPage"));
    auto* body = new QLabel(QStringLiteral("Test"));
    body->setObjectName(QStringLiteral("testingBody"));
    body->setAlignment(Qt::AlignCenter);
    setBody(body);
}
