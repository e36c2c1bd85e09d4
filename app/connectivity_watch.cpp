/*
 * Answers whether the configured back-end can be reached and signals when that may have changed. A
 * check reads the address from the installation settings, lets the platform rule out a remote one,
 * and otherwise sends a HEAD request. The watch either passes on the platform's own signal or runs
 * its check on a timer. While polling it compares the result with the shared isDeviceConnected
 * flag, which it only reads: until a listener of changed updates that flag, each differing poll
 * signals again.
 */
#include "connectivity_watch.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QPointer>

#include "service/backend/http_exchange.h"
#include "utils/installation_settings.h"
#include "utils/online_flag.h"

namespace {

std::optional<QUrl> configuredBackend() {
    try {
        return InstallationSettings::instance().backendBaseUrl();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isLoopback(const QUrl& address) {
    if (address.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress host(address.host());
    return !host.isNull() && host.isLoopback();
}

// Loads the platform's backend once per process; null when there is none that knows reachability.
QNetworkInformation* platformInformation() {
    static const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (!loaded) return nullptr;
    QNetworkInformation* information = QNetworkInformation::instance();
    return information && information->supports(QNetworkInformation::Feature::Reachability) ? information
                                                                                            : nullptr;
}

}  // namespace

QCoro::Task<bool> addressReachable(QUrl address, std::chrono::milliseconds timeout) {
    if (!address.isValid() || address.host().isEmpty()) co_return false;
    HttpRequest request;
    request.method = "HEAD";
    request.url = address;
    request.timeout = timeout;
    // A redirect is already an answer: a 301 falls within 100 to 599, so its target need not be
    // contacted.
    request.redirects = HttpRequest::Redirects::none;
    try {
        const HttpResponse response = co_await sendHttp(std::move(request));
        // Any status is an answer, 4xx and 5xx included: the server is there.
        co_return response.statusCode >= 100 && response.statusCode <= 599;
    } catch (const TransportFailure&) {
        co_return false;
    }
}

std::optional<bool> platformReachability() {
    const QNetworkInformation* information = platformInformation();
    if (!information) return std::nullopt;
    switch (information->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return true;
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
            return false;
        // Unknown and Site give no verdict, which leaves the decision to the probe.
        default:
            return std::nullopt;
    }
}

QCoro::Task<bool> internetReachable() {
    const std::optional<QUrl> backend = configuredBackend();
    if (!backend) co_return false;
    // The comparison holds only for a definite false; an empty optional goes on to the probe.
    if (!isLoopback(*backend) && platformReachability() == false) co_return false;
    co_return co_await addressReachable(*backend);
}

bool platformWatchesBackend() {
    const std::optional<QUrl> backend = configuredBackend();
    return backend && !isLoopback(*backend) && platformInformation();
}

ConnectivityWatch::ConnectivityWatch(Check check, std::chrono::milliseconds pollInterval, bool usePlatform,
                                     QObject* parent)
    : QObject(parent), _check(std::move(check)) {
    QNetworkInformation* information = usePlatform ? platformInformation() : nullptr;
    if (information) {
        _usesPlatform = true;
        connect(information, &QNetworkInformation::reachabilityChanged, this, &ConnectivityWatch::changed);
        return;
    }
    _timer.setInterval(pollInterval);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // A check that outlasts the interval makes later ticks drop out instead of overlapping.
        if (_polling) return;
        _polling = true;
        poll(this, _check);
    });
    _timer.start();
}

ConnectivityWatch::~ConnectivityWatch() = default;

// Static, with its own copy of the check, because the watch may be destroyed while this is
// suspended; `self` is tested before any member is touched.
QCoro::Task<void> ConnectivityWatch::poll(QPointer<ConnectivityWatch> self, Check check) {
    bool reachable = false;
    try {
        reachable = co_await check();
    } catch (...) {
        // Were an exception to escape here, _polling would stay true and no later tick would poll.
        reachable = false;
    }
    if (!self) co_return;
    self->_polling = false;
    if (reachable != isDeviceConnected().value()) emit self->changed();
}
