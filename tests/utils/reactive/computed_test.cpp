/*
 * Checks how a computed value moves between loading, data and error while the test decides when
 * each run ends. GatedRuns supplies a computation that stops at a gate of its own; opening that
 * gate resumes the run inside the call, so most checks follow without turning the event loop. Run
 * n gives (n + 1) * 10, so a value tells which run it came from. ChangeCounter and ResultWaiter
 * record what watchers and awaiting callers see. Gates, dependencies and counters are locals that
 * the suspended runs point into, so they are declared before the computed that uses them or stay
 * until its runs end.
 */
#include "utils/reactive/computed.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <coroutine>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/test_env.h"

namespace computed_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// A door that a suspended computation waits at until the test opens it.
class Gate {
  public:
    // The awaiter keeps a pointer to the gate, so the gate must stay at its address while anyone
    // waits. An open gate lets the caller through without suspending.
    auto wait() {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return gate->_open; }
            void await_suspend(std::coroutine_handle<> waiter) { gate->_waiting.push_back(waiter); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    void open() {
        // Marked open before anyone resumes, so a coroutine that comes back to this gate passes
        // straight through. The list is taken out first because a resumed coroutine may run code
        // that touches `_waiting`.
        _open = true;
        auto waiting = std::exchange(_waiting, {});
        for (auto waiter : waiting) waiter.resume();
    }

  private:
    bool _open = false;
    std::vector<std::coroutine_handle<>> _waiting;
};

// Each run of the computation waits at its own gate (run 0, 1, ...) and then gives `outcome(run)`.
struct GatedRuns {
    // A deque, because adding a gate at its end leaves the earlier ones in place; a suspended run
    // still points at its gate when later runs start.
    std::deque<Gate> gates;
    std::function<int(int)> outcome = [](int run) { return (run + 1) * 10; };

    Computed<int>::Computation computation() {
        return [this]() -> QCoro::Task<int> {
            // The index is the count before this run adds its gate: 0 for the first run, 1 for the
            // second. It lives in the coroutine frame, so later runs do not change it.
            const int run = static_cast<int>(gates.size());
            gates.emplace_back();
            co_await gates[run].wait();
            co_return outcome(run);
        };
    }
    // Each run adds one gate before it suspends, so gates and started runs are equal in number.
    int started() const { return static_cast<int>(gates.size()); }
    // Throws std::out_of_range when that run has not started yet.
    void open(int run) { gates.at(run).open(); }
};

// Counts the `changed` signals of an observable for as long as it lives.
struct ChangeCounter {
    explicit ChangeCounter(ObservableBase& observable) {
        // The slot holds this counter's address, so the counter must not move while signals may
        // arrive.
        QObject::connect(&observable, &ObservableBase::changed, [this] { ++count; });
    }
    int count = 0;
};

// Awaits result() and keeps what it gave or the text of what it threw.
struct ResultWaiter {
    std::optional<int> value;
    std::optional<std::string> failure;
    bool done() const { return value || failure; }
};

// The shared pointer is taken by value, so the coroutine frame keeps the waiter alive even when
// the caller drops its own copy.
QCoro::Task<> awaitResult(Computed<int>* computed, std::shared_ptr<ResultWaiter> waiter) {
    try {
        waiter->value = co_await computed->result();
    } catch (const std::exception& e) {
        waiter->failure = e.what();
    }
}

std::shared_ptr<ResultWaiter> startWaiting(Computed<int>& computed) {
    auto waiter = std::make_shared<ResultWaiter>();
    // A QCoro task starts at once and goes on after its Task object is dropped, so result() has
    // already been called when this returns.
    awaitResult(&computed, waiter);
    return waiter;
}

void settle(ComputedBase& computed) {
    // A fatal assertion inside a helper leaves only the helper; the calling test carries on.
    ASSERT_TRUE(spinUntil([&] { return !computed.isLoading(); }));
}

TEST(ComputedTest, IsLoadingUntilItsFirstRunEndsThenHoldsTheData) {
    GatedRuns runs;
    Computed<int> computed(runs.computation());
    ChangeCounter changes(computed);
    EXPECT_EQ(computed.status(), AsyncStatus::loading);
    EXPECT_FALSE(computed.hasValue());

    // A watcher needs to call nothing: the first run starts from the event loop.
    ASSERT_TRUE(spinUntil([&] { return runs.started() == 1; }));
    EXPECT_TRUE(computed.isLoading());
    runs.open(0);
    EXPECT_EQ(computed.status(), AsyncStatus::data);
    EXPECT_EQ(computed.value(), 10);
    EXPECT_TRUE(computed.error().isEmpty());
    // One signal, for the data: the computed was already loading when the counter connected, and
    // starting the first run is not signalled.
    EXPECT_EQ(changes.count, 1);
}

TEST(ComputedTest, ResultWaitsForTheRunInProgressAndThenGivesTheCurrentValueAtOnce) {
    GatedRuns runs;
    Computed<int> computed(runs.computation());
    const auto waiter = startWaiting(computed);  // starts the first run without the event loop
    EXPECT_EQ(runs.started(), 1);
    EXPECT_FALSE(waiter->done());
    runs.open(0);
    EXPECT_EQ(waiter->value, 10);

    EXPECT_EQ(run(computed.result()), 10);
    EXPECT_EQ(runs.started(), 1);
}

TEST(ComputedTest, KeepsThePreviousValueWhileReloading) {
    GatedRuns runs;
    Computed<int> computed(runs.computation());
    ChangeCounter changes(computed);
    // Starts run 0 within the call; without that, open(0) on the next line would find no gate and
    // throw.
    computed.refresh();
    runs.open(0);
    ASSERT_EQ(computed.value(), 10);

    computed.refresh();
    EXPECT_EQ(computed.status(), AsyncStatus::loading);
    EXPECT_EQ(computed.value(), 10);
    runs.open(1);
    EXPECT_EQ(computed.status(), AsyncStatus::data);
    EXPECT_EQ(computed.value(), 20);
    EXPECT_EQ(changes.count, 3);  // data, loading, data
}

TEST(ComputedTest, FailureGoesToErrorKeepingTheValueAndRefreshRecovers) {
    GatedRuns runs;
    // Only run 1 fails: run 0 gives 10 and run 2 gives 30, so the value left after the failure can
    // be told from the recovered one.
    runs.outcome = [](int run) {
        if (run == 1) throw std::runtime_error("No se pudo leer la base de datos");
        return (run + 1) * 10;
    };
    Computed<int> computed(runs.computation());
    computed.refresh();
    runs.open(0);
    computed.refresh();
    // Joins run 1, already in progress, instead of starting another; the count of two runs below
    // depends on it.
    const auto waiter = startWaiting(computed);
    runs.open(1);

    EXPECT_EQ(computed.status(), AsyncStatus::error);
    EXPECT_TRUE(computed.hasError());
    EXPECT_EQ(computed.error(), "No se pudo leer la base de datos");
    EXPECT_EQ(computed.value(), 10);
    EXPECT_EQ(waiter->failure, "No se pudo leer la base de datos");
    EXPECT_EQ(startWaiting(computed)->failure, "No se pudo leer la base de datos");  // at once, no new run
    EXPECT_EQ(runs.started(), 2);

    computed.refresh();
    EXPECT_TRUE(computed.error().isEmpty());
    runs.open(2);
    EXPECT_EQ(computed.status(), AsyncStatus::data);
    EXPECT_EQ(computed.value(), 30);
}

TEST(ComputedTest, AnyFailureOfTheComputationBecomesItsErrorText) {
    struct Case {
        const char* name;
        Computed<int>::Computation computation;
        QString text;
    };
    const std::vector<Case> cases = {
        {"thrown after a suspension",
         []() -> QCoro::Task<int> {
             // Goes through the event loop once, so the exception leaves a resumed coroutine and
             // not the first call.
             co_await QCoro::sleepFor(std::chrono::milliseconds(0));
             throw std::logic_error("Venta sin líneas");
         },
         QStringLiteral("Venta sin líneas")},
        {"thrown before the task exists",
         []() -> QCoro::Task<int> { throw std::invalid_argument("Sin tienda configurada"); },
         QStringLiteral("Sin tienda configurada")},
        {"not a std::exception",
         []() -> QCoro::Task<int> {
             throw 42;
             // Not reached, but it makes the lambda a coroutine; without it the throw would leave
             // the call itself, as in the case above.
             co_return 0;
         },
         QStringLiteral("unknown error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Computed<int> computed(c.computation);
        settle(computed);
        EXPECT_EQ(computed.status(), AsyncStatus::error);
        EXPECT_EQ(computed.error(), c.text);
        EXPECT_FALSE(computed.hasValue());
    }
}

TEST(ComputedTest, ReRunsWhenADependencyChanges) {
    Observable<int> factor(2);
    ObservableList<int> numbers({1, 2});
    int runsStarted = 0;
    // Reads its dependencies through captured references: the captures outlive every run.
    Computed<int> computed(
        [&]() -> QCoro::Task<int> {
            ++runsStarted;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            int sum = 0;
            for (int n : numbers.items()) sum += n;
            co_return sum* factor.value();
        },
        {&factor, &numbers});
    // (1 + 2) * 2 = 6; with factor 3 it is 9, and once 3 joins the list, (1 + 2 + 3) * 3 = 18.
    EXPECT_EQ(run(computed.result()), 6);

    factor.set(3);
    EXPECT_TRUE(computed.isLoading());
    EXPECT_EQ(run(computed.result()), 9);

    numbers.add(3);
    EXPECT_EQ(run(computed.result()), 18);

    factor.set(3);  // equal value: nothing changed, nothing re-runs
    EXPECT_EQ(runsStarted, 3);
    EXPECT_FALSE(computed.isLoading());
}

TEST(ComputedTest, OnlyTheNewestOfOverlappingRunsCounts) {
    // Whichever order the two runs end in, the older one's result is dropped.
    for (const bool olderEndsFirst : {false, true}) {
        SCOPED_TRACE(olderEndsFirst ? "older run ends first" : "older run ends last");
        GatedRuns runs;
        Observable<int> filter(0);
        Computed<int> computed(runs.computation(), {&filter});
        ChangeCounter changes(computed);
        const auto waiter = startWaiting(computed);
        // The computation does not read the filter; setting it only forces run 1 to start.
        filter.set(1);  // a second run while the first is suspended
        ASSERT_EQ(runs.started(), 2);

        if (olderEndsFirst) {
            runs.open(0);
            EXPECT_TRUE(computed.isLoading());
            EXPECT_FALSE(computed.hasValue());
            EXPECT_FALSE(waiter->done());
            runs.open(1);
        } else {
            // Run 1 delivers 20 first, and the 10 that run 0 gives afterwards must not replace it.
            runs.open(1);
            runs.open(0);
        }
        EXPECT_EQ(computed.status(), AsyncStatus::data);
        EXPECT_EQ(computed.value(), 20);
        EXPECT_EQ(waiter->value, 20);
        // Dropping the older result signals nothing, and the second start finds the computed
        // already loading.
        EXPECT_EQ(changes.count, 1);
    }
}

TEST(ComputedTest, DestroyedWhileARunIsSuspendedDropsTheResultSafely) {
    GatedRuns runs;
    auto seen = std::make_shared<std::string>();
    auto* computed =
        new Computed<int>([&runs, seen, label = std::string("captured text")]() -> QCoro::Task<int> {
            // Adds the gate directly, so started() still counts this run and open(0) finds it.
            co_await runs.gates.emplace_back().wait();
            *seen = label;  // the lambda's captures are still alive after the suspension
            co_return 1;
        });
    const auto waiter = startWaiting(*computed);
    ASSERT_EQ(runs.started(), 1);

    delete computed;
    // The run resumes after its computed is gone, so its closure must be kept alive by something
    // other than the computed.
    runs.open(0);
    EXPECT_EQ(*seen, "captured text");
    ASSERT_TRUE(spinUntil([&] { return waiter->done(); }));
    EXPECT_TRUE(waiter->failure.has_value());
}

TEST(ComputedTest, DestroyedByAWatcherOfItsChangeDoesNotCrash) {
    GatedRuns runs;
    auto* computed = new Computed<int>(runs.computation());
    QObject::connect(computed, &ObservableBase::changed, [&] {
        // Deletes the sender while its own signal is being delivered, so nothing after the
        // emission may touch the object. The waiter then gets a failure, although the run had
        // ended with a value.
        if (!computed->isLoading()) delete computed;
    });
    const auto waiter = startWaiting(*computed);
    runs.open(0);
    ASSERT_TRUE(spinUntil([&] { return waiter->done(); }));
    EXPECT_TRUE(waiter->failure.has_value());
}

}  // namespace computed_test
