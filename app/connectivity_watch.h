#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "service/backend/api/backend_timeouts.h"

// Whether the back-end answers at `address`: a HEAD request that gets any HTTP status back within
// `timeout` means reachable; no answer (refused, no host, TLS failure, time-out) means not.
QCoro::Task<bool> addressReachable(
    QUrl address, std::chrono::milliseconds timeout = BackendTimeouts::current().reachability);

// What the platform's network information says, when it has a backend with reachability and knows:
// false when it sees no network or only a local one, true when it sees the internet; none otherwise.
std::optional<bool> platformReachability();

// The check of each connectivity pass. The uploads need the back-end, not just any site, so the
// back-end address of the installation settings is asked; only when the platform already knows the
// machine is offline is that probe skipped. A loopback back-end (the local simulator) is always
// probed, whatever the platform says about the internet. A missing or malformed address: false.
QCoro::Task<bool> internetReachable();

// Whether the platform's network information can tell of changes that matter to the back-end: it
// has a backend with reachability, and the back-end is not on this machine (the local simulator
// comes and goes without any change of the network).
bool platformWatchesBackend();

// Tells of connectivity changes: through the platform's network information where it watches the
// back-end; elsewhere by running `check` every `pollInterval` and reporting a change when its result
// differs from isDeviceConnected.
class ConnectivityWatch : public QObject {
    Q_OBJECT

  public:
    using Check = std::function<QCoro::Task<bool>()>;

    explicit ConnectivityWatch(Check check = internetReachable,
                               std::chrono::milliseconds pollInterval = std::chrono::seconds(30),
                               bool usePlatform = platformWatchesBackend(), QObject* parent = nullptr);
    ~ConnectivityWatch() override;

    // Whether changes come from the platform (true) or from polling (false).
    bool usesPlatform() const { return _usesPlatform; }

  signals:
    void changed();

  private:
    static QCoro::Task<void> poll(QPointer<ConnectivityWatch> self, Check check);

    Check _check;
    QTimer _timer;
    bool _usesPlatform = false;
    bool _polling = false;
};
