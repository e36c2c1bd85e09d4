#include "service/backend/api/cliente_sincro.h"

#include <exception>

#include "service/backend/api/cliente_api_service.h"
#include "service/backend/api/sincro_support.h"
#include "service/database/database.h"
#include "utils/logger.h"

QCoro::Task<QString> ClienteSincro::procesarCliente(ClienteModel cliente) {
    // The customer's own data: the log writer masks it in every line while the customer is sent, also
    // where the back-end's answer quotes it.
    const LogPersonalData personales(
        {cliente.nombre, cliente.correo.value_or(QString()), cliente.direccion.value_or(QString())},
        {cliente.identificacion, cliente.telefono.value_or(QString())});
    // Closed when this call ends, whatever the outcome.
    ClienteApiService service(sincro::nuevoCliente());
    sincro::Envio envio;
    try {
        const QString ruc = co_await sincro::claveEmpresa();
        RegistroClienteRequest registro = RegistroClienteRequest::fromClienteModel(cliente, ruc);
        co_await service.registrarCliente(std::move(registro));
    } catch (...) {
        envio = sincro::Envio::deFallo(std::current_exception());
    }

    cliente.esSincronizado = envio.sincronizado();
    // The identification is the customer's personal data: warnings name the local record instead.
    const QString registro = cliente.id ? QString::number(*cliente.id) : QStringLiteral("(sin id)");
    // Awaited to its commit: a flag left unwritten would send the customer again, or never.
    std::exception_ptr noGuardado;
    try {
        QCoro::Task<void> written = Database().actualizarClienteConfirmado(cliente, SyncFlag::asGiven);
        co_await std::move(written);
    } catch (const std::exception& e) {
        appLog().severe("No se guardó el envío del cliente " + registro, errorText(e));
        noGuardado = std::current_exception();
    }
    service.close();
    if (noGuardado) std::rethrow_exception(noGuardado);

    co_return envio.informar("Cliente " + cliente.identificacion, "cliente " + registro);
}

QCoro::Task<RefrescoResultado> ClienteSincro::refrescarDesdeApi() {
    ClienteApiService service(sincro::nuevoCliente());
    RefrescoResultado resultado;
    const QString ruc = co_await sincro::claveEmpresa();
    if (ruc.trimmed().isEmpty()) co_return resultado;

    for (int64_t pagina = 0;; ++pagina) {
        const PageResponse<AsignacionEmpresaClienteResponse> page =
            co_await service.listarClientes(ruc, pagina);
        for (const AsignacionEmpresaClienteResponse& elemento : page.content) {
            const std::optional<QString> clave =
                AsignacionEmpresaClienteResponseMapper::identificacionCliente(elemento);
            if (!clave) {
                ++resultado.omitidos;
                continue;
            }
            // The unique identification refuses a customer held already: that is how it is recognised.
            ClienteModel cliente = AsignacionEmpresaClienteResponseMapper::toClienteModel(elemento);
            std::optional<QString> rechazo;
            try {
                co_await Database().agregarCliente(std::move(cliente));
                ++resultado.guardados;
            } catch (const std::exception& e) {
                rechazo = errorText(e);
            }
            if (rechazo) {
                appLog().fine(QStringLiteral("Cliente %1 omitido al refrescar: %2").arg(*clave, *rechazo));
                ++resultado.omitidos;
            }
        }
        resultado.total += int64_t(page.content.size());
        if (page.last || page.content.empty()) break;
    }
    service.close();
    co_return resultado;
}
