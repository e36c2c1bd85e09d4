#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <functional>

#include "utils/reactive/computed.h"

class QLabel;
class QPushButton;

// What a list page shows where its list goes: a centred progress indicator while the list is
// computed, the failure's text with a retry button when computing failed, the page's own text for
// an empty list, else the list itself.
//
//     auto* state = new ListState(table, "No hay registros");
//     state->followList(apiLogController().apiLogs, [table](const auto& logs) { fill(table, logs); });
class ListState : public QStackedWidget {
    Q_OBJECT

  public:
    enum class State { loading, error, empty, content };

    static inline const QString retryText = QStringLiteral("Reintentar");

    explicit ListState(QWidget* content, const QString& emptyText = QStringLiteral("No hay registros"),
                       QWidget* parent = nullptr);

    void showLoading();
    // Shows the text as given ("Error: " and the failure on the history pages).
    void showError(const QString& text);
    void showEmpty();
    void showContent();

    State state() const { return _state; }
    QString errorText() const;
    QString emptyText() const;
    void setEmptyText(const QString& text);
    QWidget* content() const { return _content; }
    QPushButton* retryButton() const { return _retry; }

    // Follows a computed value: loading while it runs, "Error: " and its failure when it failed, empty
    // when `isEmpty` says so, else the content after `fill` has drawn it. Retry refreshes the value.
    void follow(ComputedBase& value, std::function<bool()> isEmpty, std::function<void()> fill = {});
    // While the followed value is computed again, the content already shown stays (a search list
    // typed into); the progress shows only when there is none.
    void setKeepContentWhileLoading(bool keep) { _keepContent = keep; }

    // follow() for a computed list (anything with empty()): `fill` gets the list.
    template <typename List>
    void followList(Computed<List>& value, std::function<void(const List&)> fill = {}) {
        Computed<List>* list = &value;
        follow(
            value, [list] { return !list->value() || list->value()->empty(); },
            [list, fill] {
                if (fill && list->value()) fill(*list->value());
            });
    }

  signals:
    // The retry button was pressed (a followed value has then been refreshed already).
    void retryRequested();

  private:
    void applyValue();

    QWidget* _content = nullptr;
    QLabel* _error = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _retry = nullptr;
    QWidget* _loadingPage = nullptr;
    QWidget* _errorPage = nullptr;
    State _state = State::loading;
    bool _keepContent = false;
    QPointer<ComputedBase> _value;
    std::function<bool()> _isEmpty;
    std::function<void()> _fill;
};
