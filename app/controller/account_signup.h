#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

// Signing an e-mail and a password up for an account of the hosted database ("/register"). The
// address is normalised as the local users' is (NFKC, no zero-width or control characters) and
// both are capped as theirs are, so "ana@x.example" followed by a zero-width space is the address
// already taken, and a password of a million characters is refused before anything is hashed.

struct RegistroDeCuenta {
    enum class Resultado {
        registrada,
        rechazada,  // refused here or by the service (logged, never the password); `detalle` says why
    };
    Resultado resultado;
    QString correo;  // the address as it was signed up (normalised)
    QString detalle;
};

// What is wrong with the password for this e-mail (its length, then the hosted service's own rule);
// none when it is fine. The form checks it as it is typed; the sign-up checks it again.
std::optional<QString> reglaDeClaveDeCuenta(const QString& correo, const QString& clave);

QCoro::Task<RegistroDeCuenta> registrarCuenta(QString correo, QString clave);

// The hosted database's account creation (SupabaseHelper::signUp), given the checked address and
// password; it fails with a text for the user when the service refuses.
using AltaDeCuenta = std::function<QCoro::Task<void>(QString correo, QString clave)>;
// Replaces it (tests); empty puts the hosted database's back.
void setAltaDeCuenta(AltaDeCuenta alta);
