/*
 * Keeps the progress as one integer on the bar, in tenths of a percent; setPercent writes it
 * together with the text shown, and percent reads it back.
 */
#include "pages/components/database_upgrade_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

DatabaseUpgradeProgress::DatabaseUpgradeProgress(QWidget* parent)
    : QWidget(parent),
      _label(new QLabel(QStringLiteral("Actualizando la base de datos…"))),
      _bar(new QProgressBar) {
    setObjectName(QString::fromLatin1(kObjectName));
    _label->setAlignment(Qt::AlignCenter);
    // In tenths of a percent; the text says the figure itself.
    _bar->setRange(0, 1000);
    setPercent(0);
    _bar->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(_label, 0, Qt::AlignHCenter);
    layout->addWidget(_bar, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void DatabaseUpgradeProgress::setPercent(double percent) {
    // Rounds first and then clamps: 45.67 becomes 457, 120 becomes 1000 and -3 becomes 0.
    const int tenths = std::clamp(int(std::lround(percent * 10)), 0, 1000);
    _bar->setValue(tenths);
    // Whole figures drop the decimal: 450 reads "45 %", 457 reads "45.7 %". The bar fills in only
    // %p, %v and %m, so the lone sign stays as written.
    _bar->setFormat(tenths % 10 == 0 ? QString::number(tenths / 10) + QStringLiteral(" %")
                                     : QString::number(double(tenths) / 10, 'f', 1) + QStringLiteral(" %"));
}

void DatabaseUpgradeProgress::setText(const QString& text) {
    _label->setText(text);
}

int DatabaseUpgradeProgress::percent() const {
    // Integer division drops the tenths: 999 gives 99, and 100 needs the full 1000.
    return _bar->value() / 10;
}

QString DatabaseUpgradeProgress::text() const {
    return _label->text();
}
