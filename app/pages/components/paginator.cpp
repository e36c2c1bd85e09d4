#include "pages/components/paginator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "pages/components/button.h"

Paginator::Paginator(int64_t page, int64_t totalPages, std::function<void(int64_t)> onPageChanged,
                     QWidget* parent, bool morePages)
    : QWidget(parent), _onPageChanged(std::move(onPageChanged)) {
    setPage(page, totalPages, morePages);
}

void Paginator::setPage(int64_t page, int64_t totalPages, bool morePages) {
    _page = page;
    _totalPages = totalPages;
    _morePages = morePages;
    if (empty()) {
        setFixedSize(0, 0);
        setVisible(false);
        return;
    }
    if (!_label) build();
    if (testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden()) {
        // The row was empty: it takes its room again.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // One not placed yet shows when it is placed, not as a window of its own.
        if (parentWidget())
            setVisible(true);
        else
            setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
    _label->setText(morePages ? QStringLiteral("Página %1 de más de %2").arg(_page + 1).arg(_totalPages - 1)
                              : QStringLiteral("Página %1 de %2").arg(_page + 1).arg(_totalPages));
    _previous->setEnabled(isPage(_page - 1));
    _next->setEnabled(isPage(_page + 1));
}

void Paginator::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->addStretch(1);

    // Chevrons on the kit's plain buttons, so the row takes the application's look.
    _previous =
        makeButton(QStringLiteral("\u2039"), ButtonVariant::ghost, this, QStringLiteral("paginaAnterior"));
    _previous->setToolTip(QStringLiteral("Página anterior"));
    connect(_previous, &QPushButton::clicked, this, [this] { ask(_page - 1); });
    row->addWidget(_previous);

    _label = new QLabel(this);
    row->addWidget(_label);

    _next =
        makeButton(QStringLiteral("\u203A"), ButtonVariant::ghost, this, QStringLiteral("paginaSiguiente"));
    _next->setToolTip(QStringLiteral("Página siguiente"));
    connect(_next, &QPushButton::clicked, this, [this] { ask(_page + 1); });
    row->addWidget(_next);

    row->addStretch(1);
}

bool Paginator::isPage(int64_t index) const {
    return index >= 0 && index < _totalPages;
}

void Paginator::ask(int64_t index) {
    // A page the list passed unclamped must still never lead outside the pages there are.
    if (isPage(index) && _onPageChanged) _onPageChanged(index);
}
