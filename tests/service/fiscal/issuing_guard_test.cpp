#include "service/fiscal/issuing_guard.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QString>
#include <QStringList>

#include "support/test_env.h"

namespace issuing_guard_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// Waits for a turn of the given kind, notes when it got it, holds it until *release is true.
QCoro::Task<void> takeTurn(QString name, bool hold, QStringList* log, const bool* release) {
    QCoro::Task<IssuingGuard::Turn> asking = hold ? IssuingGuard::holdOff() : IssuingGuard::issue();
    IssuingGuard::Turn turn = co_await std::move(asking);
    log->append(name + (IssuingGuard::isHeldOff() ? ":hold" : ":document"));
    while (!*release) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    log->append(name + ":done");
}

TEST(IssuingGuard, TurnsGoOneAtATimeInTheOrderTheyWereAskedFor) {
    IssuingGuard::Turn first = IssuingGuard::tryIssue();
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(IssuingGuard::isIssuing());
    EXPECT_FALSE(IssuingGuard::tryIssue().held());
    EXPECT_FALSE(IssuingGuard::tryHoldOff().held());

    QStringList log;
    bool releaseNota = false, releaseRestore = false, releaseVenta = false;
    QCoro::Task<void> nota = takeTurn("nota", false, &log, &releaseNota);
    QCoro::Task<void> restore = takeTurn("restore", true, &log, &releaseRestore);
    QCoro::Task<void> venta = takeTurn("venta", false, &log, &releaseVenta);
    EXPECT_EQ(IssuingGuard::waiting(), 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.isEmpty());

    first.release();
    // The next waiter runs from the event loop, not inside the release.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(IssuingGuard::isIssuing());
    ASSERT_TRUE(spinUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(log, QStringList{"nota:document"});

    releaseNota = true;
    ASSERT_TRUE(spinUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log.mid(1), (QStringList{"nota:done", "restore:hold"}));
    // While the hold is on, nothing is issued, and a new document waits behind the one already waiting.
    EXPECT_TRUE(IssuingGuard::isHeldOff());
    EXPECT_FALSE(IssuingGuard::isIssuing());
    EXPECT_FALSE(IssuingGuard::tryIssue().held());
    EXPECT_EQ(IssuingGuard::waiting(), 1);

    releaseRestore = true;
    ASSERT_TRUE(spinUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log.mid(3), (QStringList{"restore:done", "venta:document"}));
    releaseVenta = true;
    ASSERT_TRUE(spinUntil([&] { return log.size() == 6; }));
    EXPECT_FALSE(IssuingGuard::isIssuing());
    EXPECT_FALSE(IssuingGuard::isHeldOff());
    EXPECT_EQ(IssuingGuard::waiting(), 0);
    run(std::move(nota));
    run(std::move(restore));
    run(std::move(venta));
}

TEST(IssuingGuard, AFreeTurnIsTakenAtOnceAndReleasedExactlyOnce) {
    {
        IssuingGuard::Turn turn = run(IssuingGuard::issue());
        EXPECT_TRUE(turn.held());
        IssuingGuard::Turn moved = std::move(turn);
        EXPECT_FALSE(turn.held());
        EXPECT_TRUE(IssuingGuard::isIssuing());
        turn.release();  // the moved-from turn releases nothing
        EXPECT_TRUE(IssuingGuard::isIssuing());
    }
    EXPECT_FALSE(IssuingGuard::isIssuing());

    IssuingGuard::Turn hold = IssuingGuard::tryHoldOff();
    ASSERT_TRUE(hold.held());
    EXPECT_TRUE(IssuingGuard::isHeldOff());
    hold.release();
    hold.release();
    EXPECT_FALSE(IssuingGuard::isHeldOff());
    // A turn assigned over a held one releases the old first.
    IssuingGuard::Turn a = IssuingGuard::tryIssue();
    a = IssuingGuard::Turn();
    EXPECT_FALSE(IssuingGuard::isIssuing());
    EXPECT_TRUE(IssuingGuard::tryIssue().held());
}

// What a restore, a clearing or an enrolment waits for is told before it waits, in words a screen
// shows; a hold that does not wait is told nothing.
TEST(IssuingGuard, AHoldSaysWhatItWaitsForBeforeItWaits) {
    struct Case {
        const char* name;
        bool documento;      // an exchange holds the turn; else a hold does
        QString que;         // what the holder said it is about
        int enCola;          // exchanges already waiting behind it
        const char* espera;  // what the hold for "restaurar una copia de seguridad" is told
    } cases[] = {
        {"a cancellation", true, "la anulación del documento 0000000046", 0,
         "Para restaurar una copia de seguridad se espera a que termine el envío de la anulación del "
         "documento 0000000046."},
        {"an exchange that said nothing",
         true,
         {},
         0,
         "Para restaurar una copia de seguridad se espera a que termine el envío de un documento."},
        {"an exchange with another waiting", true, "la factura 0000000047", 1,
         "Para restaurar una copia de seguridad se espera a que termine el envío de la factura 0000000047 "
         "(y 1 más en espera)."},
        {"another hold", false, "borrar los datos", 0,
         "Para restaurar una copia de seguridad se espera a que termine de borrar los datos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IssuingGuard::Turn primero = c.documento ? IssuingGuard::tryIssue() : IssuingGuard::tryHoldOff();
        ASSERT_TRUE(primero.held());
        if (c.documento) primero.describir(c.que);
        std::vector<QCoro::Task<IssuingGuard::Turn>> detras;
        if (!c.documento) {
            // A hold's own text comes from what it is for.
            primero.release();
            QCoro::Task<IssuingGuard::Turn> h = IssuingGuard::holdOff(c.que);
            primero = run(std::move(h));
        }
        for (int n = 0; n < c.enCola; ++n) detras.push_back(IssuingGuard::issue());
        EXPECT_EQ(IssuingGuard::enCurso(),
                  c.documento ? (c.que.isEmpty() ? QStringLiteral("un documento") : c.que) : QString());
        QStringList dicho;
        QCoro::Task<IssuingGuard::Turn> esperando = IssuingGuard::holdOff(
            QStringLiteral("restaurar una copia de seguridad"), [&dicho](QString t) { dicho << t; });
        EXPECT_EQ(dicho, QStringList{QString::fromUtf8(c.espera)});
        EXPECT_FALSE(esperando.isReady());
        primero.release();
        for (auto& t : detras) run(std::move(t)).release();
        IssuingGuard::Turn hold = run(std::move(esperando));
        EXPECT_TRUE(IssuingGuard::isHeldOff());
        hold.release();
    }
    // Nothing to wait for: nothing is said, and the hold is taken at once.
    QStringList dicho;
    QCoro::Task<IssuingGuard::Turn> libre =
        IssuingGuard::holdOff(QStringLiteral("borrar los datos"), [&dicho](QString t) { dicho << t; });
    EXPECT_TRUE(libre.isReady());
    EXPECT_TRUE(dicho.isEmpty());
    run(std::move(libre)).release();
    EXPECT_FALSE(IssuingGuard::isHeldOff());
    EXPECT_TRUE(IssuingGuard::esperaPara(QStringLiteral("borrar los datos")).isEmpty());
}

}  // namespace issuing_guard_test
