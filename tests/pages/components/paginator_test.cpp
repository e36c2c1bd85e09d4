/*
 * Checks the row that leads through a list's pages: what it shows, which buttons are enabled and
 * which page a click asks for. Pages count from zero in the code and from one in the label. A
 * click only reports the wanted page through the callback; the row itself moves when `setPage` is
 * called, and keeps its widgets when it does.
 */
#include "pages/components/paginator.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace paginator_test {

TEST(PaginatorTest, OnePageOrNoneDrawsNothing) {
    for (const int64_t total : {1, 0}) {
        QWidget parent;
        std::vector<int64_t> asked;
        auto* row = new Paginator(
            0, total, [&](int64_t p) { asked.push_back(p); }, &parent);
        parent.show();
        EXPECT_FALSE(row->isVisible()) << total;
        // A maximum size of zero keeps the empty row from taking any room in the layout around it.
        EXPECT_EQ(row->maximumSize(), QSize(0, 0)) << total;
        EXPECT_EQ(row->previousButton(), nullptr);
        EXPECT_EQ(row->nextButton(), nullptr);
        EXPECT_TRUE(row->findChildren<QWidget*>().isEmpty());
    }
}

TEST(PaginatorTest, ButtonsAskOnlyForPagesThatExist) {
    const struct {
        int64_t page;
        int64_t total;
        const char* text;
        bool previous;
        bool next;
        // Previous is clicked before next, so the order counts: page 1 of 3 gives 0 and then 2. A
        // click on a disabled button adds nothing.
        std::vector<int64_t> askedAfterBothClicks;
        // Set when counting stopped early. With a total of 1001 the label then says "más de 1000",
        // one less than the total, and the last counted page still has no next.
        bool morePages = false;
    } cases[] = {
        {0, 2, "Página 1 de 2", false, true, {1}},
        {1, 2, "Página 2 de 2", true, false, {0}},
        {1, 3, "Página 2 de 3", true, true, {0, 2}},
        // A page the list forgot to clamp still never leads outside the pages.
        {5, 3, "Página 6 de 3", false, false, {}},
        // A long list counted only so far: it has more pages than the count gave.
        {1000, 1001, "Página 1001 de más de 1000", true, false, {999}, true},
        {0, 1001, "Página 1 de más de 1000", false, true, {1}, true},
    };
    for (const auto& c : cases) {
        std::vector<int64_t> asked;
        Paginator row(
            c.page, c.total, [&](int64_t p) { asked.push_back(p); }, nullptr, c.morePages);
        row.show();
        ASSERT_NE(row.previousButton(), nullptr);
        EXPECT_EQ(row.label()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(row.previousButton()->toolTip(), QString::fromUtf8("Página anterior"));
        EXPECT_EQ(row.nextButton()->toolTip(), QString::fromUtf8("Página siguiente"));
        EXPECT_EQ(row.previousButton()->isEnabled(), c.previous) << c.text;
        EXPECT_EQ(row.nextButton()->isEnabled(), c.next) << c.text;
        QTest::mouseClick(row.previousButton(), Qt::LeftButton);
        QTest::mouseClick(row.nextButton(), Qt::LeftButton);
        EXPECT_EQ(asked, c.askedAfterBothClicks) << c.text;
        EXPECT_EQ(row.layout()->contentsMargins(), QMargins(0, 8, 0, 8));
    }
}

// A list shows its next page in the same row: the buttons stay, take the page's states and ask
// from it; an empty row draws nothing until the list has pages again.
TEST(PaginatorTest, AnotherPageInTheSameRow) {
    // Placed as the lists place it, under their table.
    QWidget parent;
    auto* column = new QVBoxLayout(&parent);
    std::vector<int64_t> asked;
    // Starts with a single page and therefore empty, so the first step also checks that an empty
    // row can fill later.
    auto* row = new Paginator(
        0, 1, [&](int64_t p) { asked.push_back(p); }, &parent);
    column->addWidget(row);
    parent.resize(400, 100);
    parent.show();
    const struct {
        int64_t page;
        int64_t total;
        const char* text;  // none: the row is empty
        bool previous;
        bool next;
    } steps[] = {
        {0, 2, "Página 1 de 2", false, true}, {1, 3, "Página 2 de 3", true, true},
        {2, 3, "Página 3 de 3", true, false}, {0, 1, nullptr, false, false},
        {0, 4, "Página 1 de 4", false, true},
    };
    QPushButton* first = nullptr;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.total);
        row->setPage(s.page, s.total);
        // Lets the layout place the row again before its height is checked and its buttons are
        // clicked.
        QCoreApplication::processEvents();
        if (!s.text) {
            EXPECT_FALSE(row->isVisible());
            EXPECT_EQ(row->maximumSize(), QSize(0, 0));
            EXPECT_EQ(row->previousButton(), nullptr);
            EXPECT_EQ(row->label(), nullptr);
            continue;
        }
        ASSERT_TRUE(row->isVisible());
        EXPECT_GT(row->height(), 0);
        if (!first) first = row->previousButton();
        // The same button object must remain through all the steps, even after the one in which
        // the row was empty and returned no button.
        EXPECT_EQ(row->previousButton(), first);
        EXPECT_EQ(row->label()->text(), QString::fromUtf8(s.text));
        EXPECT_EQ(row->previousButton()->isEnabled(), s.previous);
        EXPECT_EQ(row->nextButton()->isEnabled(), s.next);
        asked.clear();
        QTest::mouseClick(row->previousButton(), Qt::LeftButton);
        QTest::mouseClick(row->nextButton(), Qt::LeftButton);
        // The expected pages follow from the step: page 1 of 3 has both neighbours, so 0 and 2;
        // page 2 of 3 is the last, so only 1.
        std::vector<int64_t> expected;
        if (s.previous) expected.push_back(s.page - 1);
        if (s.next) expected.push_back(s.page + 1);
        EXPECT_EQ(asked, expected);
    }
}

}  // namespace paginator_test
