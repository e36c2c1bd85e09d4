/*
 * Checks the locator that creates shared objects on first request and hands out the same instance
 * afterwards. Two small types write their creation and destruction into a common event list, so a
 * test can compare the exact order in which the locator worked. One of them keeps a reference to
 * the other, which makes the order of destruction matter. Besides the normal path, the tests cover
 * unknown types, double registration and factories that fail.
 */
#include "service/backend/service_locator.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/backend/service_locator.h"
#include "utils/online_flag.h"

namespace service_locator_test {

// Records the life of the instances, in order.
std::vector<std::string> events;

// The line count has no meaning of its own; tests set it to recognise an instance when they get it
// again.
struct CartStore {
    CartStore() { events.push_back("CartStore created"); }
    ~CartStore() { events.push_back("CartStore destroyed"); }
    int lines = 0;
};

// Keeps a reference and not a copy, so the store has to be created before the counter and must
// outlive it.
struct Counter {
    explicit Counter(CartStore& store) : store(store) { events.push_back("Counter created"); }
    ~Counter() { events.push_back("Counter destroyed"); }
    CartStore& store;
};

// Its name is what matters, as the error has to mention it.
struct NeverRegistered {};

class ServiceLocatorTest : public ::testing::Test {
  protected:
    // The list is global and still holds the events of earlier tests, including those from the
    // destruction of their fixtures.
    void SetUp() override { events.clear(); }

    // The same registrations as the application: the dependent type after the one it requests.
    void registerBoth() {
        locator.registerLazySingleton<CartStore>([] { return std::make_unique<CartStore>(); });
        // The factory calls back into the same locator while its own request is still running, so
        // get() has to allow nested requests. The event it records shows that the factory starts
        // before the store exists.
        locator.registerLazySingleton<Counter>([this] {
            events.push_back("Counter factory");
            return std::make_unique<Counter>(locator.get<CartStore>());
        });
    }

    // Each test has its own locator, so registrations do not reach the one shared by the process.
    ServiceLocator locator;
};

TEST_F(ServiceLocatorTest, CreatesNothingUntilTheFirstRequestThenKeepsOneInstance) {
    registerBoth();
    EXPECT_TRUE(locator.isRegistered<CartStore>());
    EXPECT_TRUE(events.empty());

    CartStore& first = locator.get<CartStore>();
    first.lines = 3;
    // Comparing addresses rules out a copy that merely looks the same.
    EXPECT_EQ(&locator.get<CartStore>(), &first);
    EXPECT_EQ(locator.get<CartStore>().lines, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"CartStore created"}));
}

TEST_F(ServiceLocatorTest, AFactoryMayRequestAnotherTypeWhichIsCreatedFirst) {
    registerBoth();
    Counter& counter = locator.get<Counter>();
    EXPECT_EQ(&counter.store, &locator.get<CartStore>());
    EXPECT_EQ(events, (std::vector<std::string>{"Counter factory", "CartStore created", "Counter created"}));

    events.clear();
    // Destroys the instances and forgets the registrations too, as the last check shows.
    locator.resetForTesting();
    // Newest first: the counter still holds the store while it goes.
    EXPECT_EQ(events, (std::vector<std::string>{"Counter destroyed", "CartStore destroyed"}));
    EXPECT_FALSE(locator.isRegistered<Counter>());
}

TEST_F(ServiceLocatorTest, RequestingAnUnregisteredTypeFailsNamingIt) {
    EXPECT_FALSE(locator.isRegistered<NeverRegistered>());
    try {
        locator.get<NeverRegistered>();
        // Reached only when get() returned, which an unregistered type must not allow.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("NeverRegistered"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("not registered"), std::string::npos) << e.what();
    }
}

TEST_F(ServiceLocatorTest, RegisteringATypeTwiceFailsAndKeepsTheFirstFactory) {
    locator.registerLazySingleton<CartStore>([] {
        auto store = std::make_unique<CartStore>();
        // Marks the instance of the first factory with 1. The second factory would give 0, so the
        // last check tells which one was kept.
        store->lines = 1;
        return store;
    });
    EXPECT_THROW(locator.registerLazySingleton<CartStore>([] { return std::make_unique<CartStore>(); }),
                 std::runtime_error);
    EXPECT_EQ(locator.get<CartStore>().lines, 1);
}

TEST_F(ServiceLocatorTest, AFailedFactoryKeepsNothingAndTheNextRequestTriesAgain) {
    int attempts = 0;
    locator.registerLazySingleton<CartStore>([&attempts]() -> std::unique_ptr<CartStore> {
        // Only the first call fails. The registration has to survive that, so the second request
        // runs the same factory again and the count ends at 2.
        if (++attempts == 1) throw std::runtime_error("Base de datos no disponible");
        return std::make_unique<CartStore>();
    });
    EXPECT_THROW(locator.get<CartStore>(), std::runtime_error);
    EXPECT_NO_THROW(locator.get<CartStore>());
    EXPECT_EQ(attempts, 2);
}

TEST_F(ServiceLocatorTest, FactoriesThatCannotYieldAnInstanceFailClearly) {
    // Returns a null pointer, which get() cannot turn into a reference and therefore has to report
    // as an error.
    locator.registerLazySingleton<CartStore>([] { return std::unique_ptr<CartStore>(); });
    // This factory requests the very type it is creating. The cast only makes the types fit: the
    // inner get() throws first, so its result is never used. Without that check the two calls
    // would go round without end.
    locator.registerLazySingleton<Counter>(
        [this] { return std::make_unique<Counter>(*reinterpret_cast<CartStore*>(&locator.get<Counter>())); });
    EXPECT_THROW(locator.get<CartStore>(), std::runtime_error);
    try {
        locator.get<Counter>();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Counter"), std::string::npos) << e.what();
    }
    // Neither constructor ran, so no half-made instance was left behind.
    EXPECT_TRUE(events.empty());
}

// The flag is shared by the whole process, so the check for false holds only while nothing in the
// same run has set it before.
TEST(ProcessWideStateTest, OneLocatorAndAnOnlineFlagThatStartsFalse) {
    EXPECT_EQ(&serviceLocator(), &serviceLocator());
    EXPECT_FALSE(isDeviceConnected().value());
    EXPECT_EQ(&isDeviceConnected(), &isDeviceConnected());
}

}  // namespace service_locator_test
