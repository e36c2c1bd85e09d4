#include "pages/components/database_upgrade_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

DatabaseUpgradeProgress::DatabaseUpgradeProgress(QWidget* parent)
    : QWidget(parent),
      _label(new QLabel(QStringLiteral("Actualizando la base de datos…"))),
      _bar(new QProgressBar) {
    setObjectName(QString::fromLatin1(kObjectName));
    _label->setAlignment(Qt::AlignCenter);
    _bar->setRange(0, 100);
    _bar->setValue(0);
    _bar->setFormat(QStringLiteral("%p %"));
    _bar->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(_label, 0, Qt::AlignHCenter);
    layout->addWidget(_bar, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void DatabaseUpgradeProgress::setPercent(int percent) {
    _bar->setValue(std::clamp(percent, 0, 100));
}

void DatabaseUpgradeProgress::setText(const QString& text) {
    _label->setText(text);
}

int DatabaseUpgradeProgress::percent() const {
    return _bar->value();
}

QString DatabaseUpgradeProgress::text() const {
    return _label->text();
}
