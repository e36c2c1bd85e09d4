#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/request_model.h"
#include "utils/reactive/computed.h"

// The request notes of the hosted database, as the request screens list them.
class RequestController {
  public:
    RequestController();

    // Every note; it reads no observable value, so it runs on creation and again only when refreshed.
    Computed<std::vector<RequestModel>> requests;

  private:
    static QCoro::Task<std::vector<RequestModel>> fetchRequests();
};

// A change to a request note in the hosted database. After a change the list is read again.
struct CambioDeSolicitud {
    enum class Resultado {
        hecho,
        sinTitulo,    // a rename to an empty (or blank) title: nothing is sent
        tituloLargo,  // a rename to a title longer than kMaxTituloSolicitud: nothing is sent
        sinPermiso,   // the profile, checked when it ran, may not change notes: nothing is sent
        fallido,      // the hosted database refused or did not answer; `detalle` is its message
    };
    Resultado resultado;
    QString detalle;  // what the screen tells for every outcome but `hecho`
};

// The longest title a request note takes, in characters.
inline constexpr qsizetype kMaxTituloSolicitud = 200;

// A new note (its id from the clock, created now) when `id` is none; else the stored note's
// document and status.
QCoro::Task<CambioDeSolicitud> saveRequest(std::optional<int64_t> id, QString note, QString status);
QCoro::Task<CambioDeSolicitud> renameRequest(int64_t id, QString title);
QCoro::Task<CambioDeSolicitud> removeRequest(int64_t id);

// The one controller of the process, created on first use.
RequestController& requestController();
