#include "utils/loop_pause.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "support/test_env.h"

namespace loop_pause_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

QCoro::Task<void> marcarTrasCederElTurno(bool* hecho) {
    co_await yieldToLoop();
    *hecho = true;
}

TEST(LoopPauseTest, AYieldResumesOnTheLoopNeverInsideTheCall) {
    bool hecho = false;
    QCoro::Task<void> tarea = marcarTrasCederElTurno(&hecho);
    EXPECT_FALSE(hecho);
    ASSERT_TRUE(spinUntil([&] { return hecho; }));
}

TEST(LoopPauseTest, APauseLastsAtLeastItsLengthAndTheLoopRunsMeanwhile) {
    int vueltas = 0;
    QTimer reloj;
    QObject::connect(&reloj, &QTimer::timeout, [&] { ++vueltas; });
    reloj.start(1);
    QElapsedTimer medido;
    medido.start();
    run(pauseFor(std::chrono::milliseconds(30)));
    // A coarse timer, as every timer of the loop: it may fire up to 5 % early.
    EXPECT_GE(medido.elapsed(), 28);
    EXPECT_GT(vueltas, 0);
    // A length below zero is no length at all.
    run(pauseFor(std::chrono::milliseconds(-5)));
}

}  // namespace loop_pause_test
