#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "service/database/restore_review.h"

// The account menu's maintenance of the whole local database: backup, restore and clearing. Each
// checks when it runs that the profile may administer; nothing changes when it may not.

struct CopiaDeDatos {
    enum class Resultado {
        hecha,
        sinPermiso,
        fallida,  // `detalle` says why (logged); a backup written before stays
    };
    Resultado resultado;
    QString detalle;
};

// Writes the backup to the downloads folder (Database::backupPath).
QCoro::Task<CopiaDeDatos> crearBackup();

struct RestauracionDeDatos {
    enum class Resultado {
        restaurada,  // the file replaced the database and every controller read again
        cancelada,   // no file was given; the data stays as it was
        sinPermiso,
        fallida,  // `detalle` says why (logged); the data stays as it was
    };
    Resultado resultado;
    int documentosConservados = 0;  // documents issued after the backup, kept from the replaced data
    QString detalle;
    int documentosEnArchivo = 0;  // another store's, branch's or point's: left in the archive
    // The journal's entries that cannot be read: restored as stored, each told with how to repair it.
    QStringList entradasIlegibles{};
};

// What restoring `archivo` would replace and drop (Database::revisarRestauracion), for the user to
// confirm before anything changes. `progreso`, when given, is told on the window's thread how far the
// review has got, in percent to a tenth, while it reads both files.
struct RevisionDeBackup {
    enum class Resultado {
        revisada,
        sinPermiso,
        fallida,  // `detalle` says why (logged): the file is no backup, or cannot be read
    };
    Resultado resultado;
    RevisionDeRestauracion revision;
    QString detalle;
};
QCoro::Task<RevisionDeBackup> revisarBackup(QString archivo, std::function<void(double)> progreso = {});

// Restores the backup `archivo` the user picked (Database::restoreDB), `confirmada` the review of it
// the user was shown (and accepted, when it asked). `progreso`, when given, is told on the window's
// thread how far the restore has got, in percent to a tenth, while it runs. `esperando`, when given,
// is told what the restore waits for while an exchange with the service finishes.
QCoro::Task<RestauracionDeDatos> restaurarBackup(QString archivo, std::function<void(double)> progreso = {},
                                                 std::optional<RevisionDeRestauracion> confirmada = {},
                                                 std::function<void(QString)> esperando = {});

// Clearing the whole local database ("Resetear"). Nothing is removed unless the profile allows it
// when it runs, the signed-in user's password checks out, the backup asked for was written and the
// issued documents were archived (a later restore brings them back). The highest issued number and
// the installation settings live outside the database and stay.
struct BorradoDeDatos {
    enum class Resultado {
        borrados,         // the database is empty again, with the payment types of a first start
        sinPermiso,       // the profile may not administer; nothing was removed
        claveIncorrecta,  // the signed-in user's password did not check out; nothing was removed
        backupFallido,    // the backup could not be written; `detalle` says why; nothing was removed
        archivoFallido,   // the issued documents could not be archived; `detalle` says why and how to
                          // repair it; nothing was removed
        borradoFallido,   // the clearing or the new start failed; `detalle` says why (logged)
    };
    Resultado resultado;
    QString detalle;
};

// `clave` is the signed-in user's password as typed; with nobody signed in (no user exists yet)
// none is asked. With `conBackup` the backup in the downloads folder is written first. Who cleared
// the data is logged; once the clearing ran, whether or not it failed, every controller reads again.
// `esperando` as for restaurarBackup.
QCoro::Task<BorradoDeDatos> borrarTodosLosDatos(QString clave, bool conBackup,
                                                std::function<void(QString)> esperando = {});
