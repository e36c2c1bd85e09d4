#include "pages/components/paginator.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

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
        std::vector<int64_t> askedAfterBothClicks;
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

}  // namespace paginator_test
