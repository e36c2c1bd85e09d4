#include "pages/logs/history_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

QString textoFechaHistorial(const QDateTime& fecha) {
    return fecha.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString textoONull(const std::optional<QString>& texto) {
    return texto ? *texto : QStringLiteral("null");
}

HistoryList::HistoryList(QStringList headers, QWidget* parent) : QWidget(parent) {
    _stack = new QStackedLayout(this);

    _spinner = new QProgressBar;
    _spinner->setObjectName(QStringLiteral("cargando"));
    _spinner->setRange(0, 0);
    _spinner->setTextVisible(false);
    _spinner->setMaximumWidth(120);
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);

    _error = new QLabel;
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);

    _empty = new QLabel(QStringLiteral("No hay registros"));
    _empty->setObjectName(QStringLiteral("vacio"));
    _empty->setAlignment(Qt::AlignCenter);

    _table = new QTableWidget(0, static_cast<int>(headers.size()));
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setHorizontalHeaderLabels(headers);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

    _stack->addWidget(spinnerBox);
    _stack->addWidget(_error);
    _stack->addWidget(_empty);
    _stack->addWidget(_table);
}

void HistoryList::showState(const ComputedBase& list, const std::vector<Row>& rows) {
    if (list.isLoading()) {
        _stack->setCurrentIndex(0);
        return;
    }
    if (list.hasError()) {
        _error->setText(QStringLiteral("Error: ") + list.error());
        _stack->setCurrentWidget(_error);
        return;
    }
    if (rows.empty()) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    _table->setRowCount(static_cast<int>(rows.size()));
    // Newest first: the lists come oldest first.
    int r = 0;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row, ++r) {
        for (int c = 0; c < _table->columnCount(); ++c)
            _table->setItem(r, c, new QTableWidgetItem(c < row->size() ? row->at(c) : QString()));
    }
    _stack->setCurrentWidget(_table);
}

HistoryPage::HistoryPage(const QString& title, QWidget* body, QWidget* parent) : AppScaffold(title, parent) {
    QPushButton* refrescar = addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost,
                                            QIcon::fromTheme(QStringLiteral("view-refresh")));
    connect(refrescar, &QPushButton::clicked, this, &HistoryPage::refrescar);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 0, 20, 20);
    layout->addWidget(body);
    layout->addStretch();
    setBody(content, /*scrollable*/ true);
}
