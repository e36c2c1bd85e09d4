/*
 * Checks a stacked widget that shows a list's content or, in its place, a loading, empty or error
 * page. The first tests switch the pages by hand and read the visible texts from the widgets, so
 * that the reported state and the picture are compared separately. The last one ties the widget to
 * a computed value and lets the computation fail, give nothing and then give numbers, with the
 * retry button and `refresh()` starting the later runs.
 */
#include "pages/components/list_state.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/test_env.h"

namespace list_state_test {

using kestrova::test::spinUntil;
using State = ListState::State;

// What the stack shows, read from the widgets rather than from state().
QString shownText(ListState& list) {
    QWidget* page = list.currentWidget();
    if (page == list.content()) return "content";
    if (page->isAncestorOf(list.findChild<QProgressBar*>("listStateProgress"))) return "progress";
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) texts.append(label->text());
    // Button texts go in brackets to tell them from labels, so the error page reads "Error: disco
    // lleno [Reintentar]".
    for (QPushButton* button : page->findChildren<QPushButton*>()) texts.append("[" + button->text() + "]");
    return texts.join(" ");
}

TEST(ListStateTest, SwitchesBetweenItsFourStates) {
    auto* table = new QTableWidget();
    ListState list(table, "No hay registros");
    EXPECT_EQ(list.state(), State::loading);
    EXPECT_EQ(shownText(list), "progress");

    struct Step {
        std::function<void()> act;
        State state;
        QString shown;
    };
    // The steps run in order on one list, so each also checks the change from the page before it.
    const Step steps[] = {
        {[&] { list.showError("Error: disco lleno"); }, State::error, "Error: disco lleno [Reintentar]"},
        {[&] { list.showEmpty(); }, State::empty, "No hay registros"},
        {[&] { list.showContent(); }, State::content, "content"},
        {[&] {
             list.setEmptyText("No hay clientes");
             list.showEmpty();
         },
         State::empty, "No hay clientes"},
        {[&] { list.showLoading(); }, State::loading, "progress"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(list.state(), step.state);
        EXPECT_EQ(shownText(list), step.shown);
    }
    EXPECT_EQ(list.content(), table);
    // The message outlives the error page: three more states have been shown since it was set.
    EXPECT_EQ(list.errorText(), "Error: disco lleno");
}

TEST(ListStateTest, RetryIsSignalled) {
    ListState list(nullptr);
    int retries = 0;
    QObject::connect(&list, &ListState::retryRequested, [&] { ++retries; });
    list.showError("Error: x");
    list.retryButton()->click();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(list.retryButton()->objectName(), "listStateRetry");
}

TEST(ListStateTest, FollowsAComputedListAndRetryComputesAgain) {
    // The answers the list's computation gives, one per run.
    static std::vector<std::function<std::vector<int>()>> answers;
    // Filled on every run of the test, not in the static's initialiser, so that a repeated run
    // starts from the same answers; `runs` is reset for the same reason.
    answers = {
        []() -> std::vector<int> { throw std::runtime_error("no se pudo leer"); },
        [] { return std::vector<int>{}; },
        [] {
            return std::vector<int>{3, 1, 2};
        },
    };
    static std::size_t runs = 0;
    runs = 0;
    // The lambda captures nothing and reaches only statics, so its coroutine depends on no closure
    // staying alive. The first answer throws inside the coroutine, and that exception is what the
    // list shows as an error.
    Computed<std::vector<int>> numbers(
        []() -> QCoro::Task<std::vector<int>> { co_return answers.at(runs++)(); });
    ListState list(new QWidget(), "No hay registros");
    std::vector<int> drawn;
    list.followList<std::vector<int>>(numbers, [&](const std::vector<int>& values) { drawn = values; });
    // No events have run yet, so the first computation's outcome cannot have been shown.
    EXPECT_EQ(list.state(), State::loading);

    ASSERT_TRUE(spinUntil([&] { return list.state() == State::error; }));
    EXPECT_EQ(list.errorText(), "Error: no se pudo leer");

    // The click alone starts the second run; the test does not call `refresh()` here.
    list.retryButton()->click();
    ASSERT_TRUE(spinUntil([&] { return list.state() == State::empty; }));
    EXPECT_TRUE(drawn.empty());

    numbers.refresh();
    ASSERT_TRUE(spinUntil([&] { return list.state() == State::content; }));
    EXPECT_EQ(drawn, (std::vector<int>{3, 1, 2}));
    // One run each for following, retrying and refreshing; a needless recomputation would raise
    // the count.
    EXPECT_EQ(runs, 3u);
}

}  // namespace list_state_test
