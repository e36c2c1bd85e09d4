#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "model/cliente_model.h"
#include "model/producto_model.h"

struct VentaModel;

// The application's one background trigger: on each connectivity change (and once at start-up) it
// checks whether the back-end can be reached, writes the result into isDeviceConnected and, when
// online, settles what is uncertain with the service (each entry's very same request sent again),
// then sends the pending sales, then customers, then products, one record at a time.
//
// Passes never overlap. Changes that arrive while a pass runs are folded into one further pass that
// starts when the running one ends: such a change may be the one that brought the connection back,
// and dropping it would leave the flag false and the records waiting until the next change.
class ConnectivityPass : public QObject {
    Q_OBJECT

  public:
    // Every step is replaceable, so tests run without a network. A send step left empty skips its
    // stage (its list is not even read). The texts the send steps return are not used: each one
    // records its outcome in the record itself.
    struct Hooks {
        std::function<QCoro::Task<bool>()> reachable;
        // Sends every uncertain entry and every cancellation awaiting confirmation again.
        std::function<QCoro::Task<void>()> asentarInciertos;
        std::function<QCoro::Task<QString>(VentaModel)> enviarVenta;
        std::function<QCoro::Task<QString>(ClienteModel)> enviarCliente;
        std::function<QCoro::Task<QString>(ProductoModel)> enviarProducto;
    };

    // The reachability check of connectivity_watch.h, the settling of uncertain entries
    // (AsientosPendientes) and the synchronisers of sales, customers and products.
    static Hooks defaultHooks();

    explicit ConnectivityPass(Hooks hooks = defaultHooks(), QObject* parent = nullptr);
    ~ConnectivityPass() override;

    // A connectivity change: starts a pass, or asks for one more after the running one.
    void notifyChange();
    bool isRunning() const;
    // Passes that have ended since construction.
    int finishedPasses() const;

  signals:
    // After each pass, also one that ended early (offline, or a list that could not be read).
    void passFinished();

  private:
    struct State;
    static QCoro::Task<void> runPasses(std::shared_ptr<State> state);
    static QCoro::Task<void> runOnePass(Hooks hooks);

    std::shared_ptr<State> _state;
};
