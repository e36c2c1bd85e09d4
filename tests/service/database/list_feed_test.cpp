#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

#include "service/database/list_feed.h"
#include "support/test_env.h"
#include "utils/worker_thread.h"

namespace list_feed_test {

using namespace std::chrono_literals;

constexpr size_t kAhead = 3;
constexpr int kChunk = 10;

// Gives `chunks` chunks of kChunk numbers, 0 on, from the worker thread, as a file's reader does:
// it stops when the feed is full and goes on when its resume is posted back to it.
struct Giver : std::enable_shared_from_this<Giver> {
    std::shared_ptr<ListFeed<int>> feed;
    int chunks = 0;
    int next = 0;
    std::atomic<bool> over{false};

    void giveSome() {
        while (next < chunks) {
            std::vector<int> chunk;
            for (int i = 0; i < kChunk; ++i) chunk.push_back(next * kChunk + i);
            ++next;
            const bool room = feed->give(std::move(chunk), [self = shared_from_this()] {
                workerThread().post([self] { self->giveSome(); });
            });
            if (!room) return;
        }
        feed->end(true);
        over = true;
    }
};

TEST(ListFeedTest, AReaderOnTheWorkerNeverGetsMoreThanItsChunksAheadAndEveryRecordArrivesInOrder) {
    auto feed = std::make_shared<ListFeed<int>>(kAhead);
    auto giver = std::make_shared<Giver>();
    giver->feed = feed;
    giver->chunks = 40;
    workerThread().post([giver] { giver->giveSome(); });
    std::vector<int> taken;
    for (;;) {
        // A slow writer: the reader fills the feed and waits for room.
        QThread::msleep(2);
        EXPECT_LE(feed->given() - taken.size(), kAhead * kChunk);
        if (std::optional<std::vector<int>> chunk = feed->take(50ms)) {
            taken.insert(taken.end(), chunk->begin(), chunk->end());
            continue;
        }
        if (feed->ended()) break;
    }
    EXPECT_EQ(feed->ended(), std::optional<bool>(true));
    ASSERT_EQ(taken.size(), size_t(40 * kChunk));
    for (size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], int(i));
}

TEST(ListFeedTest, AWriterThatGivesUpLetsAStoppedReaderGoOnAndDropsWhatItGives) {
    auto feed = std::make_shared<ListFeed<int>>(kAhead);
    auto giver = std::make_shared<Giver>();
    giver->feed = feed;
    giver->chunks = 40;
    workerThread().post([giver] { giver->giveSome(); });
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return feed->given() == kAhead * kChunk; }));
    ASSERT_TRUE(feed->take(0ms));
    // The write failed: the reader, stopped on a full feed, reads on to its end, holding nothing.
    feed->close();
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return giver->over.load(); }));
    EXPECT_EQ(feed->given(), size_t(40 * kChunk));
    EXPECT_FALSE(feed->take(0ms));
    // An end told before the reader's counts, from whichever side.
    auto ended = std::make_shared<ListFeed<int>>(kAhead);
    ended->end(false);
    ended->end(true);
    EXPECT_EQ(ended->ended(), std::optional<bool>(false));
}

}  // namespace list_feed_test
