/*
 * Runs the backup, review, restore and clearing of the whole database as coroutines that end in a
 * result value. Each reads the profile first and leaves with sinPermiso before it touches a file
 * or the data. Exceptions from the database work are logged and turned into an outcome with its
 * text. A restore or a clearing that ran ends with releerTrasCambioDeBase, so its outcome reaches
 * the caller only after the controllers were told to read again.
 */
#include "controller/data_maintenance.h"

#include <exception>
#include <optional>

#include "controller/auth_controller.h"
#include "controller/data_reload.h"
#include "controller/user_passwords.h"
#include "service/database/database.h"
#include "utils/logger.h"

// The profile is read inside the try, so a failure to read it ends as fallida with its text and
// not as sinPermiso.
QCoro::Task<CopiaDeDatos> crearBackup() {
    using R = CopiaDeDatos::Resultado;
    try {
        const TipoPerfil perfil = co_await perfilAlEjecutar();
        if (!puedeAdministrarUsuarios(perfil)) co_return CopiaDeDatos{R::sinPermiso, {}};
        co_await Database().createBackUp();
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo crear el backup"), errorText(e));
        co_return CopiaDeDatos{R::fallida, QString::fromUtf8(e.what())};
    }
    co_return CopiaDeDatos{R::hecha, {}};
}

namespace {

// A review or a restore tells its progress as an opening's upgrade does, for as long as it runs.
struct ProgresoMostrado {
    // Whether a callback was given is asked before the move, since a moved-from std::function may
    // hold anything.
    explicit ProgresoMostrado(std::function<void(double)> p) : activo(bool(p)) {
        if (activo) Database::setUpgradeProgress(std::move(p));
    }
    // Runs on every way out of the scope, a co_return or an exception included. With no callback
    // given it leaves the setting alone, so an operation without progress does not take away one
    // installed elsewhere.
    ~ProgresoMostrado() {
        if (activo) Database::setUpgradeProgress({});
    }
    // A copy would clear the callback when the first of the two objects dies, while the operation
    // still runs.
    ProgresoMostrado(const ProgresoMostrado&) = delete;
    ProgresoMostrado& operator=(const ProgresoMostrado&) = delete;
    bool activo;
};

}  // namespace

QCoro::Task<RevisionDeBackup> revisarBackup(QString archivo, std::function<void(double)> progreso) {
    using R = RevisionDeBackup::Resultado;
    try {
        const TipoPerfil perfil = co_await perfilAlEjecutar();
        if (!puedeAdministrarUsuarios(perfil)) co_return RevisionDeBackup{R::sinPermiso, {}, {}};
        // Lives in the coroutine's frame, so it stays installed while the review below is awaited.
        const ProgresoMostrado mostrado(std::move(progreso));
        QCoro::Task<RevisionDeRestauracion> revisando = revisarRestauracion(archivo);
        RevisionDeRestauracion revision = co_await std::move(revisando);
        co_return RevisionDeBackup{R::revisada, std::move(revision), {}};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo revisar la copia de seguridad"), errorText(e));
        co_return RevisionDeBackup{R::fallida, {}, QString::fromUtf8(e.what())};
    }
}

// Goes from the profile to the file name, the stores, the confirmation, the restore and the
// reload, each step able to end it before the next. A confirmation counts only while
// revisionVigente finds it good for the two stores as read now.
QCoro::Task<RestauracionDeDatos> restaurarBackup(QString archivo, std::function<void(double)> progreso,
                                                 std::optional<RevisionDeRestauracion> confirmada,
                                                 std::function<void(QString)> esperando) {
    using R = RestauracionDeDatos::Resultado;
    try {
        const TipoPerfil perfil = co_await perfilAlEjecutar();
        if (!puedeAdministrarUsuarios(perfil)) co_return RestauracionDeDatos{R::sinPermiso, 0, {}};
        // Ends before the file is opened: an empty name means that no file was picked.
        if (archivo.isEmpty()) co_return RestauracionDeDatos{R::cancelada, 0, {}};
        // Read again now: another store's backup replaces this shop only as the user confirmed it,
        // for these two stores. The stores alone are read when the user saw a review of this file:
        // its counts still hold when they are the same two, and a whole review again would read
        // every document of both sides once more.
        RevisionDeRestauracion ahora;
        if (confirmada) {
            QCoro::Task<RevisionDeRestauracion> leyendo = revisarTiendas(archivo);
            ahora = co_await std::move(leyendo);
            // With a confirmed review that counted 12 archived documents and the same two stores,
            // the 12 is carried over and returned at the end as documentosEnArchivo. If the stores
            // changed, the old count is not taken.
            if (revisionVigente(*confirmada, ahora.tiendaActual, ahora.tiendaDeLaCopia))
                ahora.documentosEnArchivo = confirmada->documentosEnArchivo;
        } else {
            QCoro::Task<RevisionDeRestauracion> revisando = revisarRestauracion(archivo);
            ahora = co_await std::move(revisando);
        }
        // A copy of this same store passes without a confirmation. One of another store is refused
        // both when nothing was confirmed and when the confirmed review no longer matches.
        if (ahora.otraTienda() &&
            !(confirmada && revisionVigente(*confirmada, ahora.tiendaActual, ahora.tiendaDeLaCopia)))
            co_return RestauracionDeDatos{
                R::fallida, 0,
                QStringLiteral(
                    "La copia es de %1 y esta instalación es de %2: restaurarla reemplaza esta tienda "
                    "y necesita su confirmación")
                    .arg(ahora.tiendaDeLaCopia ? ahora.tiendaDeLaCopia->texto()
                                               : QStringLiteral("ninguna tienda"),
                         ahora.tiendaActual->texto())};
        // Installed only now, so the reading of the stores above is not told through it; the
        // percentages the caller sees belong to the restore.
        const ProgresoMostrado mostrado(std::move(progreso));
        QCoro::Task<Database::Restauracion> restaurando = Database().restoreDB(archivo, std::move(esperando));
        const Database::Restauracion restaurada = co_await std::move(restaurando);
        // A restore that gave nothing back is told as cancelled, and the controllers keep what
        // they hold.
        if (!restaurada) co_return RestauracionDeDatos{R::cancelada, 0, {}};
        co_await releerTrasCambioDeBase();
        // The values go in by position, in the order the struct declares them: a field added in
        // its middle would shift the ones after it.
        co_return RestauracionDeDatos{R::restaurada,
                                      restaurada.documentosConservados,
                                      {},
                                      int(ahora.documentosEnArchivo),
                                      restaurada.entradasIlegibles};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo restaurar la base de datos"), errorText(e));
        co_return RestauracionDeDatos{R::fallida, 0, QString::fromUtf8(e.what())};
    }
}

// The order matters: profile, password and backup can each stop it while the data is still whole,
// and only then does the clearing start. A failure before the clearing returns at once; one during
// or after it still goes through the reload.
QCoro::Task<BorradoDeDatos> borrarTodosLosDatos(QString clave, bool conBackup,
                                                std::function<void(QString)> esperando) {
    using R = BorradoDeDatos::Resultado;
    // Starts as the plain user, so when the profile cannot be read the permission is decided for
    // that one.
    TipoPerfil perfil = TipoPerfil::user;
    try {
        perfil = co_await perfilAlEjecutar();
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el perfil del usuario"), errorText(e));
    }
    if (!puedeAdministrarUsuarios(perfil)) co_return BorradoDeDatos{R::sinPermiso, {}};

    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    if (usuario) {
        // Stays false when the check throws, so a password that could not be verified is answered
        // like a wrong one.
        bool verificada = false;
        try {
            QCoro::Task<bool> comprobada = claveDeUsuarioCorrecta(usuario, clave);
            verificada = co_await std::move(comprobada);
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("No se pudo verificar la contraseña"), errorText(e));
        }
        if (!verificada) co_return BorradoDeDatos{R::claveIncorrecta, {}};
    }
    if (conBackup) {
        // The presence of a value marks the failure, not its text: an exception with an empty
        // message still stops the clearing.
        std::optional<QString> fallo;
        try {
            co_await Database().createBackUp();
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("No se pudo crear el backup"), errorText(e));
            fallo = QString::fromUtf8(e.what());
        }
        if (fallo) co_return BorradoDeDatos{R::backupFallido, *fallo};
    }

    const QString nombre =
        usuario && !usuario->nombre.isEmpty() ? usuario->nombre : QStringLiteral("Usuario desconocido");
    // Logged before the clearing starts, so the entry is there even when the clearing then fails.
    appLog().warning(QStringLiteral("****EL USUARIO A RESETEADO LA BASE: "), nombre);
    // Holds the good outcome from the start; only the last handler below replaces it.
    BorradoDeDatos borrado{R::borrados, {}};
    try {
        co_await Database().clearAllData(std::move(esperando));
        // The new, empty database starts as a first start leaves it.
        co_await Database().sembrarTiposPago();
    } catch (const BorradoRechazado& e) {
        // Handlers are tried in order, so the refusal has to be caught ahead of the general one to
        // keep its own outcome. It returns without a reload because nothing was removed.
        appLog().severe(QStringLiteral("No se borró la base de datos"), errorText(e));
        co_return BorradoDeDatos{R::archivoFallido, e.message()};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo borrar la base de datos"), errorText(e));
        // Does not return: the clearing may have succeeded and only the payment types failed, so
        // the screens must read again. The co_await for that stands after the handler, as the
        // language allows none inside one.
        borrado = BorradoDeDatos{R::borradoFallido, QString::fromUtf8(e.what())};
    }
    co_await releerTrasCambioDeBase();
    co_return borrado;
}
