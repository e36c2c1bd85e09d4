/*
 * Signs up an account in two steps: the normalised address and the password are checked locally,
 * then handed to a replaceable creation function. A refusal from either step comes back as a
 * result carrying its reason, not as an exception.
 */
#include "controller/account_signup.h"

#include "service/backend/supabase_helper.h"
#include "utils/logger.h"
#include "utils/user_input_caps.h"

namespace {

QCoro::Task<void> altaEnLaBaseAlojada(QString correo, QString clave) {
    co_await SupabaseHelper().signUp(correo, clave);
}

AltaDeCuenta& alta() {
    static auto* actual = new AltaDeCuenta(&altaEnLaBaseAlojada);
    return *actual;
}

// The first reason found wins: address length, address form, then the password rules.
std::optional<QString> refusal(const QString& correo, const QString& clave) {
    if (const auto largo = correoDemasiadoLargo(correo)) return largo;
    if (const auto forma = SupabaseHelper::emailRefusal(correo)) return forma;
    return reglaDeClaveDeCuenta(correo, clave);
}

}  // namespace

void setAltaDeCuenta(AltaDeCuenta nueva) {
    alta() = nueva ? std::move(nueva) : AltaDeCuenta(&altaEnLaBaseAlojada);
}

std::optional<QString> reglaDeClaveDeCuenta(const QString& correo, const QString& clave) {
    if (const auto larga = claveDemasiadoLarga(clave)) return larga;
    // Callers may pass the address as typed, so it is normalised here too, and the rule sees the
    // same form that is signed up. The length test runs first, so an overlong password goes no
    // further.
    return SupabaseHelper::passwordRefusal(normalizarCorreo(correo.trimmed()), clave);
}

QCoro::Task<RegistroDeCuenta> registrarCuenta(QString correo, QString clave) {
    const QString normalizado = normalizarCorreo(correo).trimmed();
    if (const auto motivo = refusal(normalizado, clave)) {
        appLog().warning(QStringLiteral("Registro de cuenta rechazado"), *motivo);
        co_return RegistroDeCuenta{RegistroDeCuenta::Resultado::rechazada, normalizado, *motivo};
    }
    const AltaDeCuenta crear = alta();  // a copy: it may be replaced while this waits
    try {
        QCoro::Task<void> creando = crear(normalizado, clave);
        co_await std::move(creando);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("Registro de cuenta rechazado"), errorText(e));
        co_return RegistroDeCuenta{RegistroDeCuenta::Resultado::rechazada, normalizado, errorText(e)};
    }
    co_return RegistroDeCuenta{RegistroDeCuenta::Resultado::registrada, normalizado, QString()};
}
