#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "model/tienda_model.h"
#include "service/backend/api/sync_service.h"

// The company enrolment with the back-end: tax number, branch, point of issue and web administrator
// password; its outcome once its writes have committed or failed (SyncService::inscribirEmpresa).
using StoreEnrolment = std::function<QCoro::Task<InscripcionDeEmpresa>(QString, QString, QString, QString)>;

// What the store page's fields hold when "Guardar" is pressed, as typed.
struct StoreEntries {
    QString razonSocial;
    QString direccion;
    QString telefono;
    QString identificacion;
    QString digitoVerificador;
    QString tipoContribuyente;
    QString correo;
    QString tienda;
    QString punto;
    QString secuencia;
    QString ancho;
    QString letra;
    QString margen;
    QString password;

    // "Tienda" text, "-", "Punto" text, "-", "Secuencia" text.
    QString secuencial() const;
};

// Why each field of the store page may not be saved as typed; an empty text where it may.
struct ErroresDeTienda {
    QString identificacion, password, tienda, punto, secuencia, ancho, letra, margen;
    bool ninguno() const;
};
// `nueva`: no store is stored yet, so the password its enrolment needs is required.
ErroresDeTienda erroresDeTienda(const StoreEntries& e, bool nueva);

// The record of a first save: the enrolment has not yet filled in the coordinates, the location or
// the API key, and no printer is chosen.
TiendaModel tiendaNueva(const StoreEntries& e, int64_t id);

// The record of a later save under the stored id. What the page does not edit (coordinates,
// location, API key, printer) and a password left empty come from `releida`, the stored record read
// again at save time. With `fiscalesBloqueados` the identification, the taxpayer kind and the
// sequence stay as stored too: the profile may not change them.
TiendaModel tiendaActualizada(const StoreEntries& e, int64_t id, const std::optional<TiendaModel>& releida,
                              bool fiscalesBloqueados);

// Why the sequence typed on the page may not be saved, or none when it may: its number was already
// issued by this installation in that branch and point (IssuedNumberRecord; the text names the
// next free one), or it is below the number the stored sequence has reached. Without a stored
// record (`releida` none) only the first applies. A sequence left as the page loaded it is no such
// change (a document issued meanwhile moved the stored one on, and the save keeps that).
// The record is read on the storage thread.
QCoro::Task<std::optional<QString>> secuenciaRechazada(QString entrante, QString cargado,
                                                       std::optional<TiendaModel> releida);

// The branch, point and number of a sequence split at "-"; none unless there are at least three.
std::optional<QStringList> partesSecuencial(const QString& secuencial);

// Saving what the store page holds. The profile is checked when the save runs; the record has
// committed and the store shown everywhere has been read again before the outcome is given.
struct GuardadoDeTienda {
    enum class Resultado {
        creada,              // the first store; its enrolment has started and is not awaited
        invalida,            // a field does not pass erroresDeTienda; nothing was written
        actualizada,         // the stored store under its id
        sinPermiso,          // the profile may not create the store
        secuenciaRechazada,  // `detalle` is the refusal of secuenciaRechazada; nothing was written
        fallida,             // a read or the write failed; `detalle` says why, the page keeps what was typed
    };
    Resultado resultado;
    QString detalle;
};

// `secuencialCargado` is the sequence the page loaded; `enrolment` enrols a first store. The page
// shows erroresDeTienda on its fields before it calls this.
QCoro::Task<GuardadoDeTienda> guardarTienda(StoreEntries entries, QString secuencialCargado,
                                            StoreEnrolment enrolment);

// "Sincronizar": the company enrolment with the typed password, or the stored one when none is typed.
// A profile that may not change the identification or the sequence enrols the store as stored.
struct SincronizacionDeTienda {
    enum class Resultado {
        sincronizada,  // `tienda` is the record the enrolment committed, already shown everywhere
        sinTienda,     // the enrolment answered, but no store is stored that it could have updated
        sinClave,      // no password typed nor stored; nothing was sent
        rechazada,     // `detalle` is the enrolment's answer
        fallida,       // a read, the enrolment or its write failed; `detalle` says why
    };
    Resultado resultado;
    QString detalle;
    std::optional<TiendaModel> tienda;
};

QCoro::Task<SincronizacionDeTienda> sincronizarTienda(StoreEntries entries, StoreEnrolment enrolment);

// Reads the store record again; changes and sends nothing. A failure is logged.
QCoro::Task<void> releerTienda();
