#include "service/fiscal/avisos_fiscales.h"

#include <QDateTime>
#include <algorithm>

#include "model/intento_model.h"
#include "model/venta_model.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage_run.h"
#include "service/stored_collections.h"

QString AvisosFiscales::queHacer(const QString& tipo, bool guardado, bool porVerificar) {
    const QString pantalla = QStringLiteral("«") + kPantallaPorAsentar + QStringLiteral("» (Gestión)");
    if (tipo == IntentoModel::kPosterior)
        return QStringLiteral("No hace falta hacer nada: se enviará con la próxima conexión.");
    if (tipo == IntentoModel::kAnulacion)
        return QStringLiteral("Envíela de nuevo desde ") + pantalla +
               QStringLiteral(" para conocer el resultado.");
    const bool nota = tipo == IntentoModel::kNotaCredito;
    if (!guardado)
        return QStringLiteral("Envíela de nuevo desde ") + pantalla +
               (nota ? QStringLiteral(" para saber si quedó autorizada; no emita otra nota por esas líneas "
                                      "hasta entonces.")
                     : QStringLiteral(" para saber si quedó autorizada; no cobre ese carrito de nuevo hasta "
                                      "entonces."));
    QString texto = nota ? QStringLiteral("Ya acredita su factura: no emita la nota de nuevo.")
                         : QStringLiteral("La venta ya está cobrada: no cobre ese carrito de nuevo.");
    if (porVerificar)
        texto += QStringLiteral(" Su CUFE no se conoce: verifíquelo con el proveedor (") + pantalla +
                 QStringLiteral(").");
    return texto;
}

void AvisosFiscales::anotarEn(DbHandle& h, int64_t intento, const QStringList& lineas) {
    if (lineas.isEmpty() || !h.schemaNamed(AvisoFiscalModel::schema().name())) return;
    const std::optional<IntentoModel> i = intentoModels(h).get(intento);
    if (!i) return;
    bool guardado = false;
    bool porVerificar = false;
    if (i->estado == IntentoModel::kCerrado && i->ventaId && i->tipo != IntentoModel::kAnulacion) {
        if (const std::optional<VentaModel> v = ventaModels(h).get(*i->ventaId)) {
            guardado = true;
            porVerificar = estadoDocumento(v->estado) == EstadoDocumento::porVerificar;
        }
    }
    const QString consejo = queHacer(i->tipo, guardado, porVerificar);
    auto avisos = avisoFiscalModels(h);
    for (const QString& linea : lineas) {
        AvisoFiscalModel aviso;
        aviso.tipo = i->tipo;
        aviso.numero = i->numero;
        aviso.texto = linea + u' ' + consejo;
        aviso.intentoId = intento;
        aviso.creadoEn = QDateTime::currentDateTime();
        avisos.put(aviso);
    }
}

QCoro::Task<std::vector<AvisoFiscalModel>> AvisosFiscales::sinVer() {
    QCoro::Task<std::vector<AvisoFiscalModel>> read = onStorage([](DbHandle& h) {
        std::vector<AvisoFiscalModel> sinVer;
        if (!h.schemaNamed(AvisoFiscalModel::schema().name())) return sinVer;
        for (AvisoFiscalModel& a : avisoFiscalModels(h).findAll())
            if (!a.vistoEn) sinVer.push_back(std::move(a));
        std::sort(sinVer.begin(), sinVer.end(), [](const auto& a, const auto& b) { return *a.id < *b.id; });
        return sinVer;
    });
    co_return co_await std::move(read);
}

QCoro::Task<bool> AvisosFiscales::marcarVisto(int64_t id, QString usuario) {
    const QDateTime ahora = QDateTime::currentDateTime();
    QCoro::Task<bool> written = onStorage([id, usuario, ahora](DbHandle& h) {
        bool marcado = false;
        h.writeTxnSync([&] {
            auto avisos = avisoFiscalModels(h);
            std::optional<AvisoFiscalModel> a = avisos.get(id);
            if (!a) return;
            a->vistoEn = ahora;
            a->vistoPor = usuario;
            avisos.put(*a);
            marcado = true;
        });
        return marcado;
    });
    co_return co_await std::move(written);
}
