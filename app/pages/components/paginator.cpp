#include "pages/components/paginator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "pages/components/button.h"

Paginator::Paginator(int64_t page, int64_t totalPages, std::function<void(int64_t)> onPageChanged,
                     QWidget* parent, bool morePages)
    : QWidget(parent), _page(page), _totalPages(totalPages), _onPageChanged(std::move(onPageChanged)) {
    if (_totalPages <= 1) {
        setFixedSize(0, 0);
        setVisible(false);
        return;
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->addStretch(1);

    // Chevrons on the kit's plain buttons, so the row takes the application's look.
    _previous =
        makeButton(QStringLiteral("\u2039"), ButtonVariant::ghost, this, QStringLiteral("paginaAnterior"));
    _previous->setToolTip(QStringLiteral("Página anterior"));
    _previous->setEnabled(isPage(_page - 1));
    connect(_previous, &QPushButton::clicked, this, [this] { ask(_page - 1); });
    row->addWidget(_previous);

    _label =
        new QLabel(morePages ? QStringLiteral("Página %1 de más de %2").arg(_page + 1).arg(_totalPages - 1)
                             : QStringLiteral("Página %1 de %2").arg(_page + 1).arg(_totalPages),
                   this);
    row->addWidget(_label);

    _next =
        makeButton(QStringLiteral("\u203A"), ButtonVariant::ghost, this, QStringLiteral("paginaSiguiente"));
    _next->setToolTip(QStringLiteral("Página siguiente"));
    _next->setEnabled(isPage(_page + 1));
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
