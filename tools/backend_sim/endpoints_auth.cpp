/*
 * Answers the calls that sign a client in, reset a company's password and enrol a company. Each
 * handler first checks the request or its bearer token, then gives way to a scripted refusal in
 * call.refusal, and only then compares the input with SimConfig and changes SimState. A reset
 * needs two calls in order, because getReset stores the code that confirmReset later consumes.
 * Failures take three shapes: an error status with a message from login, a bare false from the
 * reset pair, and status 200 with an observacion from synchronize.
 */
#include <QRandomGenerator>

#include "backend_sim/endpoints.h"

namespace kestrova::sim {

namespace {

// The body is the bare word true or false, which is a complete JSON text, so it goes through text
// rather than through a Json object.
SimResponse boolean(bool value) {
    return SimResponse::text(200, "application/json", value ? "true" : "false");
}

// Texts at the given keys, or none when one is missing or not a text.
std::optional<QStringList> texts(const Json& body, std::initializer_list<const char*> keys) {
    // Values keep the order of the keys, so callers can index the result by the position of the
    // key in their own list.
    QStringList values;
    for (const char* key : keys) {
        const auto value = textField(body, key);
        if (!value) return std::nullopt;
        values << *value;
    }
    return values;
}

// Callers tell this refusal from a success by the observacion field alone, since both carry status
// 200.
SimResponse observacion(const QString& text) {
    return SimResponse::json(200, {{"observacion", text.toStdString()}});
}

// Gives every enrolled company the first row of the table, which therefore must not be empty.
const Json& locationOfCompany() {
    return ubicacionesTable().front();
}

}  // namespace

SimResponse login(EndpointCall& call) {
    const auto fields = texts(call.request.json(), {"username", "password", "codigoSistema"});
    // Runs before the scripted refusal, so an incomplete body gets 400 even when a refusal is set.
    if (!fields) {
        return SimResponse::json(400,
                                 {{"message", "Se esperan los textos username, password y codigoSistema."}});
    }
    if (call.refusal) {
        // The refusal's own message wins; next come its texts joined with semicolons, and the
        // fixed text covers a refusal that has neither.
        const QString fallback = call.refusal->texts().join(QStringLiteral("; "));
        return SimResponse::json(
            401, {{"message",
                   call.refusal->messageOr(fallback.isEmpty() ? QStringLiteral("Acceso denegado.") : fallback)
                       .toStdString()}});
    }
    const SimConfig& config = call.state.config;
    // All three comparisons are exact and share one answer, so the client cannot tell which value
    // was wrong.
    if ((*fields)[0] != config.serviceUser || (*fields)[1] != config.servicePassword ||
        (*fields)[2] != config.serviceSystemCode) {
        return SimResponse::json(401, {{"message", "Credenciales inválidas."}});
    }
    return SimResponse::json(200, {{"accessToken", call.state.issueToken().toStdString()},
                                   {"tokenType", "Bearer"},
                                   {"expiresIn", 3600}});
}

SimResponse getReset(EndpointCall& call) {
    if (auto refused = call.state.bearerRefusal(call.request)) return *refused;
    const QString ruc = call.params.value(QStringLiteral("ruc"));
    // An unknown company and a scripted refusal both give false and leave no code behind.
    if (call.refusal || !call.state.knowsCompany(ruc)) return boolean(false);
    // The upper bound is exclusive, so codes run from 000000 to 999999; a draw of 42 is stored as
    // 000042. A second request for the same RUC replaces the earlier code.
    call.state.recoveryCodes.insert(
        ruc, QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, u'0'));
    return boolean(true);
}

SimResponse confirmReset(EndpointCall& call) {
    if (auto refused = call.state.bearerRefusal(call.request)) return *refused;
    const QString ruc = call.params.value(QStringLiteral("ruc"));
    const auto pending = call.state.recoveryCodes.constFind(ruc);
    // A RUC without a pending code must be caught before the iterator is dereferenced. A wrong
    // code leaves the entry in place, so the client can try again.
    if (call.refusal || pending == call.state.recoveryCodes.constEnd() ||
        *pending != call.params.value(QStringLiteral("code"))) {
        return boolean(false);
    }
    // Removing the entry makes the code good for one confirmation; repeating the call gives false.
    call.state.recoveryCodes.erase(pending);
    return boolean(true);
}

SimResponse synchronize(EndpointCall& call) {
    const auto fields =
        texts(call.request.json(), {"username", "password", "passwordAdmin", "ptoEmision", "sucursal"});
    if (!fields) {
        return SimResponse::json(
            400,
            {{"message", "Se esperan los textos username, password, passwordAdmin, ptoEmision y sucursal."}});
    }
    if (call.refusal) {
        return observacion(call.refusal->messageOr(call.refusal->texts().join(QStringLiteral("; "))));
    }
    const QString& ruc = (*fields)[0];
    SimState& state = call.state;
    const SimConfig& config = state.config;
    // An empty companyRuc in the configuration lets any RUC that is not blank enrol; otherwise it
    // must match exactly.
    if (ruc.trimmed().isEmpty() || (!config.companyRuc.isEmpty() && ruc != config.companyRuc)) {
        return observacion(QStringLiteral("La empresa con RUC %1 no está registrada.").arg(ruc));
    }
    // The expected password of a company is its own RUC.
    if ((*fields)[1] != ruc) return observacion(QStringLiteral("Usuario o contraseña incorrectos."));
    if ((*fields)[2] != config.adminPassword) {
        return observacion(QStringLiteral("La contraseña de administrador no es correcta."));
    }
    if ((*fields)[3].trimmed().isEmpty() || (*fields)[4].trimmed().isEmpty()) {
        return observacion(QStringLiteral("Debe indicar la sucursal y el punto de emisión."));
    }
    const QByteArray certificate = state.certificate();
    // Reached only after all checks have passed, so a refused call never enrols the company.
    state.enrolled.insert(ruc);
    const Json& location = locationOfCompany();
    return SimResponse::json(200, {{"empresa",
                                    {{"ruc", ruc.toStdString()},
                                     {"correoPrincipal", config.correo.toStdString()},
                                     {"digitoVerificador", config.digitoVerificador.toStdString()},
                                     {"direccion", config.direccion.toStdString()},
                                     {"razonSocialempresa", config.razonSocial.toStdString()},
                                     {"telefonoPrincipal", config.telefono.toStdString()},
                                     {"subscriptionKey", config.subscriptionKey.toStdString()},
                                     {"tipoContribuyente", config.tipoContribuyente},
                                     {"ubicacionGeografica", location},
                                     {"codigoSeguridadQr", config.codigoSeguridadQr.toStdString()}}},
                                   {"coordenadas", config.coordenadas.toStdString()},
                                   {"certificado",
                                    {{"archivoCertificado", certificate.toBase64().toStdString()},
                                     {"clave", config.certificatePassword.toStdString()}}}});
}

}  // namespace kestrova::sim
