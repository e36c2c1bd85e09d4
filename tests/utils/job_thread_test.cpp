#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "service/storage/storage_run.h"
#include "support/db_fixture.h"
#include "support/test_env.h"
#include "utils/job_thread.h"
#include "utils/worker_thread.h"

namespace job_thread_test {

using kestrova::test::run;

// A result that tells each copy made of it, and on which thread.
struct Counted {
    static inline std::atomic<int> copies{0};
    std::vector<int> values;
    QThread* madeOn = nullptr;

    Counted() = default;
    Counted(const Counted& other) : values(other.values), madeOn(other.madeOn) { ++copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        values = other.values;
        madeOn = other.madeOn;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
};

Counted made(int n) {
    Counted c;
    c.values.assign(size_t(n), 7);
    c.madeOn = QThread::currentThread();
    return c;
}

// The storage thread is reached through onStorage, with a database open.
class JobThreadTest : public DbFixture {};

TEST_F(JobThreadTest, AResultIsMovedToTheAwaitingThreadNeverCopied) {
    const struct {
        const char* what;
        std::function<QCoro::Task<Counted>()> start;
        QThread* thread;
    } cases[] = {
        {"worker", [] { return onWorker([] { return made(100'000); }); }, workerThread().thread()},
        {"storage", [] { return onStorage([](DbHandle&) { return made(100'000); }); },
         StorageThread::instance().thread()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Counted::copies = 0;
        const Counted got = run(c.start());
        EXPECT_EQ(got.values.size(), 100'000u);
        EXPECT_EQ(got.madeOn, c.thread);
        EXPECT_EQ(Counted::copies.load(), 0);
    }
    // A result that cannot be copied at all crosses as well.
    const std::unique_ptr<int> only = run(onWorker([] { return std::make_unique<int>(42); }));
    ASSERT_TRUE(only);
    EXPECT_EQ(*only, 42);
}

TEST_F(JobThreadTest, AFailureReachesTheCallerAndTheThreadGoesOn) {
    try {
        run(onWorker([]() -> int { throw std::runtime_error("no se pudo"); }));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no se pudo");
    }
    EXPECT_EQ(run(onWorker([] { return 5; })), 5);
    bool ran = false;
    run(onWorker([&ran] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(JobThreadTest, JobsRunOneAfterAnotherInTheOrderGiven) {
    std::vector<int> order;  // only touched on the worker thread until the last job has ended
    std::vector<QCoro::Task<void>> jobs;
    for (int i = 0; i < 50; ++i) jobs.push_back(onWorker([&order, i] { order.push_back(i); }));
    for (auto& job : jobs) run(std::move(job));
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(order, expected);
    EXPECT_NE(workerThread().thread(), StorageThread::instance().thread());
}

}  // namespace job_thread_test
