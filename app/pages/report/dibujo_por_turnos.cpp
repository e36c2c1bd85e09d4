#include "pages/report/dibujo_por_turnos.h"

#include <algorithm>
#include <utility>

DibujoPorTurnos::DibujoPorTurnos(QObject* parent) : QObject(parent) {
    // A zero timer waits for what the loop has pending (input, layout, painting) before it fires.
    _turno.setSingleShot(true);
    _turno.setInterval(0);
    connect(&_turno, &QTimer::timeout, this, &DibujoPorTurnos::siguiente);
}

void DibujoPorTurnos::pedir(QObject* dueno, std::function<void()> dibujar) {
    const auto mismo =
        std::find_if(_piezas.begin(), _piezas.end(), [dueno](const Pieza& p) { return p.dueno == dueno; });
    if (mismo != _piezas.end())
        mismo->dibujar = std::move(dibujar);
    else
        _piezas.push_back(Pieza{dueno, std::move(dibujar)});
    if (!_turno.isActive()) _turno.start();
}

void DibujoPorTurnos::siguiente() {
    // The turn after a piece is left to the layout and painting it asked for, so they never share a
    // turn with the next piece.
    if (std::exchange(_descanso, false)) {
        if (!_piezas.empty()) _turno.start();
        return;
    }
    // Pieces of owners deleted meanwhile take no turn.
    while (!_piezas.empty() && !_piezas.front().dueno) _piezas.pop_front();
    if (_piezas.empty()) {
        emit terminado();
        return;
    }
    Pieza pieza = std::move(_piezas.front());
    _piezas.pop_front();
    pieza.dibujar();
    _descanso = true;
    _turno.start();
    if (_piezas.empty()) emit terminado();
}

DibujoPorTurnos& dibujoDelReporte() {
    static auto* turnos = new DibujoPorTurnos;
    return *turnos;
}
