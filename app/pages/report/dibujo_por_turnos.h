#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

// The dashboard's drawing, one piece per turn of the event loop: each section of the page made, each
// card redrawn on a new value, each chart built, runs alone in its turn, so the answers of the
// dashboard's reads, which arrive together, never hold the window for the sum of their cards. The
// turn after a piece is left to the layout and painting it caused, with no piece in it. A piece asked
// for again before it ran runs once, with what it reads when it runs; pieces run in the order first
// asked for. A piece whose owner is gone is dropped.
class DibujoPorTurnos : public QObject {
    Q_OBJECT

  public:
    explicit DibujoPorTurnos(QObject* parent = nullptr);

    // Runs `dibujar` at a later turn, once however often it is asked for before then.
    void pedir(QObject* dueno, std::function<void()> dibujar);
    // True while pieces wait for their turn.
    bool pendiente() const { return !_piezas.empty(); }

  signals:
    // Every piece asked for has run.
    void terminado();

  private:
    struct Pieza {
        QPointer<QObject> dueno;
        std::function<void()> dibujar;
    };
    void siguiente();

    std::deque<Pieza> _piezas;
    QTimer _turno;
    // The next turn is left to what the last piece asked the window for.
    bool _descanso = false;
};

// The one queue of the report's screens: the dashboard's cards and its charts share the turns.
DibujoPorTurnos& dibujoDelReporte();
