/*
 * Checks a queue of drawing pieces that are asked for per owner and then run one per turn of the
 * event loop. Each test queues lambdas that log their name, spins the loop until nothing is
 * pending, and compares the log with the expected order. Asking again for a waiting piece and
 * losing an owner before its turn are covered too.
 */
#include "pages/report/dibujo_por_turnos.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <memory>

#include "support/test_env.h"

namespace dibujo_por_turnos_test {

using kestrova::test::spinUntil;

// Counts the events posted to it as they are delivered.
class Buzon : public QObject {
  public:
    int recibidos = 0;
    // Only QEvent::User counts; other types go on to QObject, which handles its own events with
    // them.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++recibidos;
        return true;
    }
};

TEST(DibujoPorTurnos, EachPieceRunsAloneInItsTurnInTheOrderFirstAskedFor) {
    DibujoPorTurnos turnos;
    QObject a, b, c;
    Buzon buzon;
    QStringList corridas;
    // What the loop has pending when a piece ends (an answer, a layout, a paint) is handled before
    // the next piece.
    std::vector<int> entregadosAlEmpezar;
    auto pieza = [&](const QString& nombre) {
        // The name is copied because the lambda runs after the parameter is gone; the locals held
        // by reference are still alive while the loop spins.
        return [&, nombre] {
            entregadosAlEmpezar.push_back(buzon.recibidos);
            corridas << nombre;
            QCoreApplication::postEvent(&buzon, new QEvent(QEvent::User));
        };
    };
    turnos.pedir(&a, pieza("a"));
    turnos.pedir(&b, pieza("b"));
    turnos.pedir(&c, pieza("c"));
    // Nothing runs inside the call that asks.
    EXPECT_TRUE(corridas.isEmpty());
    EXPECT_TRUE(turnos.pendiente());
    QSignalSpy terminado(&turnos, &DibujoPorTurnos::terminado);
    ASSERT_TRUE(spinUntil([&] { return !turnos.pendiente() && terminado.count() == 1; }));
    EXPECT_EQ(corridas, (QStringList{"a", "b", "c"}));
    // Two pieces sharing a turn would both start before the first one's event was delivered,
    // giving 0, 0 instead of 0, 1.
    EXPECT_EQ(entregadosAlEmpezar, (std::vector<int>{0, 1, 2}));
}

TEST(DibujoPorTurnos, APieceAskedForAgainRunsOnceWithTheLatestDrawingInItsFirstPlace) {
    DibujoPorTurnos turnos;
    QObject tarjeta, grafico;
    QStringList corridas;
    turnos.pedir(&tarjeta, [&] { corridas << "tarjeta 1"; });
    turnos.pedir(&grafico, [&] { corridas << "grafico"; });
    turnos.pedir(&tarjeta, [&] { corridas << "tarjeta 2"; });
    ASSERT_TRUE(spinUntil([&] { return !turnos.pendiente(); }));
    EXPECT_EQ(corridas, (QStringList{"tarjeta 2", "grafico"}));
    // Asked for after it ran, it runs again.
    turnos.pedir(&tarjeta, [&] { corridas << "tarjeta 3"; });
    ASSERT_TRUE(spinUntil([&] { return corridas.size() == 3; }));
    EXPECT_EQ(corridas.back(), "tarjeta 3");
}

TEST(DibujoPorTurnos, APieceWhoseOwnerIsGoneIsDropped) {
    DibujoPorTurnos turnos;
    auto borrada = std::make_unique<QObject>();
    QObject queda;
    QStringList corridas;
    turnos.pedir(borrada.get(), [&] { corridas << "borrada"; });
    turnos.pedir(&queda, [&] { corridas << "queda"; });
    // The owner dies while its piece waits, so the first place must be skipped without holding up
    // the second.
    borrada.reset();
    ASSERT_TRUE(spinUntil([&] { return !turnos.pendiente(); }));
    EXPECT_EQ(corridas, (QStringList{"queda"}));
}

}  // namespace dibujo_por_turnos_test
