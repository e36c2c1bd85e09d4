/*
 * Checks when observable values and lists tell their watchers of a change: once for a write that
 * alters the content, not at all for an equal one, and on every write when the type has no
 * comparison. Each check runs its operation through countChanges, which listens only while that
 * operation runs. List operations come as a table, each on a fresh list, and failed ones must
 * leave both content and watchers untouched.
 */
#include "utils/reactive/observable.h"

#include <gtest/gtest.h>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace observable_test {

// A record without operator==, like most records: every set counts as a change.
struct Plain {
    // Differs between records only to show that the written one was stored; the observable has no
    // means to compare it.
    int n = 0;
};

// The slot refers to a local counter, so the connection must be cut before returning. An action
// must keep its exceptions to itself, or the disconnect is skipped.
int countChanges(ObservableBase& observable, const std::function<void()>& action) {
    int changes = 0;
    const auto connection = QObject::connect(&observable, &ObservableBase::changed, [&] { ++changes; });
    action();
    QObject::disconnect(connection);
    return changes;
}

TEST(ObservableTest, SetNotifiesOnlyWhenTheValueDiffers) {
    Observable<int> number(1);
    EXPECT_EQ(countChanges(number, [&] { number.set(1); }), 0);
    EXPECT_EQ(countChanges(number, [&] { number.set(2); }), 1);
    EXPECT_EQ(number.value(), 2);
    EXPECT_EQ(number(), 2);

    // Starts as an empty optional, so setting std::nullopt is no change, while going from a name
    // back to empty is one.
    Observable<std::optional<QString>> name;
    EXPECT_EQ(countChanges(name, [&] { name.set(std::nullopt); }), 0);
    EXPECT_EQ(countChanges(name, [&] { name.set(QStringLiteral("Ana")); }), 1);
    EXPECT_EQ(countChanges(name, [&] { name.set(QStringLiteral("Ana")); }), 0);
    EXPECT_EQ(countChanges(name, [&] { name.set(std::nullopt); }), 1);
}

TEST(ObservableTest, ValuesThatCannotBeComparedNotifyOnEverySet) {
    Observable<Plain> record;
    EXPECT_EQ(countChanges(record, [&] { record.set(Plain{1}); }), 1);
    EXPECT_EQ(countChanges(record, [&] { record.set(Plain{1}); }), 1);
    EXPECT_EQ(record.value().n, 1);

    // std::vector declares == whatever its elements are, so the choice must look at the element
    // type. Even an empty vector set over an empty one therefore counts as a change.
    Observable<std::vector<Plain>> records;
    EXPECT_EQ(countChanges(records, [&] { records.set({}); }), 1);
}

TEST(ObservableTest, FlagStartsWithItsInitialValue) {
    Observable<bool> online(false);
    EXPECT_FALSE(online.value());
    EXPECT_EQ(countChanges(online, [&] { online.set(true); }), 1);
    EXPECT_TRUE(online());
}

struct ListCase {
    const char* name;
    std::vector<int> start;
    // Called once on a list holding `start`; `changes` is the number of signals that one call may
    // send.
    std::function<void(ObservableList<int>&)> operation;
    std::vector<int> expected;
    int changes;
};

TEST(ObservableListTest, EachOperationNotifiesOnceAndNoOpsNotifyNobody) {
    const std::vector<ListCase> cases = {
        {"add to empty", {}, [](auto& l) { l.add(7); }, {7}, 1},
        {"add at the end", {1, 2}, [](auto& l) { l.add(3); }, {1, 2, 3}, 1},
        {"insert at the front", {1, 2}, [](auto& l) { l.insert(0, 0); }, {0, 1, 2}, 1},
        {"insert in the middle", {1, 3}, [](auto& l) { l.insert(1, 2); }, {1, 2, 3}, 1},
        {"insert at size appends", {1}, [](auto& l) { l.insert(1, 2); }, {1, 2}, 1},
        {"remove the first", {1, 2, 3}, [](auto& l) { l.removeAt(0); }, {2, 3}, 1},
        {"remove the last", {1, 2, 3}, [](auto& l) { l.removeAt(2); }, {1, 2}, 1},
        {"set an element", {1, 2}, [](auto& l) { l.set(1, 5); }, {1, 5}, 1},
        {"set an equal element", {1, 2}, [](auto& l) { l.set(1, 2); }, {1, 2}, 0},
        {"replace all",
         {1, 2},
         [](auto& l) {
             l.replaceAll({9, 8, 7});
         },
         {9, 8, 7},
         1},
        {"replace all with equal items",
         {1, 2},
         [](auto& l) {
             l.replaceAll({1, 2});
         },
         {1, 2},
         0},
        {"replace all with nothing", {1, 2}, [](auto& l) { l.replaceAll({}); }, {}, 1},
        {"clear", {1, 2}, [](auto& l) { l.clear(); }, {}, 1},
        {"clear an empty list", {}, [](auto& l) { l.clear(); }, {}, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of its own for each case, so no case depends on what another left behind.
        ObservableList<int> list(c.start);
        EXPECT_EQ(countChanges(list, [&] { c.operation(list); }), c.changes);
        EXPECT_EQ(list.items(), c.expected);
        EXPECT_EQ(list.size(), c.expected.size());
    }
}

TEST(ObservableListTest, BadIndexThrowsAndLeavesTheListAsItWas) {
    // The list has two elements, so 2 is the first bad index for reading, removing and setting.
    // Insertion takes 2 as an append and first fails at 3.
    const std::vector<std::pair<const char*, std::function<void(ObservableList<int>&)>>> cases = {
        {"at past the end", [](auto& l) { (void)l.at(2); }},
        {"insert past the end", [](auto& l) { l.insert(3, 0); }},
        {"remove past the end", [](auto& l) { l.removeAt(2); }},
        {"set past the end", [](auto& l) { l.set(2, 0); }},
    };
    for (const auto& [name, operation] : cases) {
        SCOPED_TRACE(name);
        ObservableList<int> list({1, 2});
        // The throw is caught inside the action, so countChanges still reaches its disconnect and
        // can report that no signal went out.
        EXPECT_EQ(countChanges(list, [&] { EXPECT_THROW(operation(list), std::out_of_range); }), 0);
        EXPECT_EQ(list.items(), (std::vector<int>{1, 2}));
    }
    ObservableList<int> empty;
    EXPECT_THROW(empty.removeAt(0), std::out_of_range);
}

TEST(ObservableListTest, ElementsThatCannotBeComparedNotifyOnEveryWrite) {
    ObservableList<Plain> list({Plain{1}});
    EXPECT_EQ(countChanges(list, [&] { list.set(0, Plain{1}); }), 1);
    EXPECT_EQ(countChanges(list, [&] { list.replaceAll({Plain{1}}); }), 1);
    EXPECT_EQ(list.at(0).n, 1);
}

}  // namespace observable_test
