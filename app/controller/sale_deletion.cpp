/*
 * Deletes a stored sale after a chain of checks: readable settings, a configured password, an
 * active user, a matching entry. The first one that fails ends the call with its own outcome.
 */
#include "controller/sale_deletion.h"

#include <exception>
#include <optional>

#include "controller/auth_controller.h"
#include "controller/report_controller.h"
#include "helper/constant_time.h"
#include "service/database/database.h"
#include "utils/installation_settings.h"

QCoro::Task<BorradoDeVenta> eliminarVentaConClave(int64_t ventaId, QString clave) {
    using R = BorradoDeVenta::Resultado;
    std::optional<QString> configurada;
    try {
        const InstallationSettings ajustes = co_await InstallationSettings::readAgainAside();
        configurada = ajustes.saleDeletePassword();
    } catch (const std::exception& e) {
        co_return BorradoDeVenta{R::ajustesIlegibles, QString::fromUtf8(e.what())};
    }
    // A password made only of blanks counts as not configured.
    if (!configurada || configurada->trimmed().isEmpty()) co_return BorradoDeVenta{R::sinClave, {}};
    const std::optional<UsuarioModel> usuario = co_await usuarioActivo(authController().usuarioEnSesion());
    if (!usuario) co_return BorradoDeVenta{R::sinUsuario, {}};
    // Nothing typed never deletes a sale, whatever the settings hold.
    if (clave.isEmpty() || !equalInConstantTime(clave.toUtf8(), configurada->toUtf8()))
        co_return BorradoDeVenta{R::claveIncorrecta, {}};
    try {
        co_await Database().eliminarVenta(ventaId);
    } catch (const std::exception& e) {
        co_return BorradoDeVenta{R::fallida, QString::fromUtf8(e.what())};
    }
    // Stays outside the try: the sale is already deleted here, and `fallida` would tell the caller
    // that nothing was.
    co_await reportController().recalcularTrasCambioDeVenta(/*agotados*/ false);
    co_return BorradoDeVenta{R::borrada, {}};
}
