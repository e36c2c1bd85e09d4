#include "my_app.h"

#include <gtest/gtest.h>

#include "model/collections.h"
#include "routes/app_router.h"
#include "support/db_fixture.h"
#include "utils/online_flag.h"

namespace my_app_test {

using kestrova::test::spinUntil;

class MyAppTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
};

TEST_F(MyAppTest, ShowsTheHomeRouteAndRunsOnePassAtStartUp) {
    isDeviceConnected().set(false);
    int checks = 0;
    ConnectivityPass::Hooks hooks;
    hooks.reachable = [&checks]() -> QCoro::Task<bool> {
        ++checks;
        co_return true;
    };
    MyApp app(hooks, false);
    EXPECT_EQ(app.router().location(), "/");
    EXPECT_EQ(app.router().routeAt(0)->name(), "HomeRoute");
    EXPECT_EQ(AppRouter::of(app.router().currentPage()), &app.router());
    EXPECT_FALSE(isDeviceConnected().value()) << "false until the first check has run";
    ASSERT_TRUE(spinUntil([&] { return app.connectivityPass().finishedPasses() == 1; }));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(isDeviceConnected().value());
    isDeviceConnected().set(false);
}

}  // namespace my_app_test
