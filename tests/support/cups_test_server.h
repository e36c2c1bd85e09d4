#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova::test {

// A CUPS scheduler of the test's own: its configuration, spool, logs and queues live in a temporary
// folder, and it listens only on a socket there. Every queue is a raw queue on a file: device, so
// a printed job lands as a file. cupsd refuses to run its jobs as root: as root it runs them as
// the user "lp".
class CupsTestServer {
  public:
    struct Queue {
        QString name;
        QString location;
        QString model;
        bool isDefault = false;
        bool accepting = true;
        bool stopped = false;
    };

    // Why no test server can run here (no cupsd), or none when one can.
    static std::optional<QString> unavailableReason();

    explicit CupsTestServer(std::vector<Queue> queues);
    ~CupsTestServer();
    CupsTestServer(const CupsTestServer&) = delete;
    CupsTestServer& operator=(const CupsTestServer&) = delete;

    // Starts cupsd and waits until it answers on its socket; on failure `error` tells why, with
    // the end of the scheduler's log.
    bool start(QString* error);
    void stop();

    // The address clients use: the value for CUPS_SERVER or CupsPrintingService.
    QString socket() const { return _root + "/cupsd.sock"; }
    // Where the queue's device writes each job.
    QString outputFile(const QString& queue) const { return _root + "/out/" + queue + ".out"; }
    QString errorLog() const;

  private:
    void writeConfiguration();

    std::vector<Queue> _queues;
    QString _root;
    std::unique_ptr<QProcess> _cupsd;
};

}  // namespace kestrova::test
