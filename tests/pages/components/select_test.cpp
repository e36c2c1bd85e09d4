/*
 * Exercises a drop-down that holds a code apart from the options on offer: a code no option
 * matches is kept, and the placeholder stands in for its label. Values arrive from code or by
 * picking a label, and the options can be replaced under a value already set. A signal spy counts
 * which of these steps announce a change.
 */
#include "pages/components/select.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace select_test {

const QList<SelectOption> tiposContribuyente = {{"1", "Natural"}, {"2", "Jurídico"}};

TEST(SelectTest, ShowsTheLabelOfItsValueOrThePlaceholder) {
    struct Case {
        QString value;
        QString shown;
        bool offered;
    };
    // The rows run in order on one Select, so "9" comes after "1" and must clear the label
    // "Natural" from view.
    const Case cases[] = {
        {"2", "Jurídico", true},
        {"1", "Natural", true},
        {"9", "Sin selección", false},  // a code from a record that is not offered is kept
        {"", "Sin selección", false},
    };
    Select select(tiposContribuyente, "Sin selección");
    EXPECT_FALSE(select.hasValue());
    EXPECT_EQ(select.shownText(), "Sin selección");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        select.setValue(c.value);
        EXPECT_EQ(select.value(), c.value);
        EXPECT_EQ(select.shownText(), c.shown);
        EXPECT_EQ(select.valueOffered(), c.offered);
    }
}

TEST(SelectTest, UserPickChangesTheValueOnce) {
    Select select(tiposContribuyente, "Sin selección");
    // Set before the spy exists, so this change is not counted.
    select.setValue("9");
    QSignalSpy changes(&select, &Select::valueChanged);
    EXPECT_TRUE(select.pickLabel("Natural"));
    EXPECT_EQ(select.value(), "1");
    EXPECT_FALSE(select.pickLabel("Otro"));
    EXPECT_EQ(select.value(), "1");
    select.setValue("1");  // the same value: no change
    // One signal from three calls: the pick of "Natural" counts, the refused "Otro" and the
    // repeated "1" do not.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), "1");
}

TEST(SelectTest, NewOptionsKeepTheValue) {
    Select select;
    select.setPlaceholder("Jumlah Barang");
    select.setValue("5");
    EXPECT_EQ(select.shownText(), "Jumlah Barang");
    QSignalSpy changes(&select, &Select::valueChanged);
    QList<SelectOption> numbers;
    for (int i = 0; i < 100; ++i) numbers.append({QString::number(i), QString::number(i)});
    // "5" was set while there were no options; now it gains a label, so the shown text changes
    // although the value does not.
    select.setOptions(numbers);
    EXPECT_EQ(select.value(), "5");
    EXPECT_EQ(select.shownText(), "5");
    select.addOption("100", "cien");
    EXPECT_EQ(select.options().size(), 101);
    EXPECT_EQ(select.options().last().label, "cien");
    EXPECT_EQ(select.value(), "5");
    EXPECT_EQ(changes.size(), 0);
}

}  // namespace select_test
