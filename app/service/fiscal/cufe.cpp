#include "service/fiscal/cufe.h"

#include "service/fiscal/estado_documento.h"
#include "service/fiscal/identidad_documento.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

namespace {

bool soloDigitos(const QString& texto) {
    if (texto.isEmpty()) return false;
    for (QChar c : texto)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QString relleno(const QString& texto, int ancho) {
    return texto.trimmed().rightJustified(ancho, u'0');
}

}  // namespace

QChar Cufe::digitoDeControl(const QString& sinDigito) {
    int suma = 0;
    bool doble = true;
    for (qsizetype i = sinDigito.size() - 1; i >= 0; --i) {
        if (!sinDigito[i].isDigit()) continue;
        const int d = sinDigito[i].digitValue() * (doble ? 2 : 1);
        suma += d > 9 ? d - 9 : d;
        doble = !doble;
    }
    return QChar(u'0' + (10 - suma % 10) % 10);
}

std::optional<Cufe> Cufe::campos(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.size() != kLargo || !t.startsWith(QLatin1String("FE"))) return std::nullopt;
    Cufe c;
    c.tipoDocumento = t.mid(2, 2);
    c.tipoContribuyente = t.mid(4, 1);
    c.ruc = t.mid(5, 20);
    c.digitoVerificador = t.mid(25, 3);
    c.sucursal = t.mid(28, 4);
    c.fecha = t.mid(32, 8);
    c.numero = t.mid(40, 10);
    c.punto = t.mid(50, 3);
    c.tipoEmision = t.mid(53, 2);
    c.ambiente = t.mid(55, 1);
    c.seguridad = t.mid(56, 9);
    return c;
}

std::variant<Cufe, QString> Cufe::leer(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.size() != kLargo)
        return QStringLiteral("El CUFE tiene %1 caracteres; un CUFE tiene %2.").arg(t.size()).arg(kLargo);
    if (!t.startsWith(QLatin1String("FE"))) return QStringLiteral("El CUFE debe empezar por «FE».");
    const Cufe c = *campos(t);
    const QString numericos[] = {c.tipoDocumento, c.fecha, c.numero, c.seguridad, t.right(1)};
    for (const QString& parte : numericos)
        if (!soloDigitos(parte))
            return QStringLiteral("El CUFE no tiene la forma de un CUFE: «%1» no son cifras.").arg(parte);
    if (t.at(kLargo - 1) != digitoDeControl(t.left(kLargo - 1)))
        return QStringLiteral(
            "El dígito de control del CUFE no es correcto: revise que lo copió completo y sin errores.");
    return c;
}

std::optional<QString> rehusoDelCufe(const QString& texto, const VentaModel& documento,
                                     const TiendaModel& tienda) {
    const std::variant<Cufe, QString> leido = Cufe::leer(texto);
    if (const QString* rehuso = std::get_if<QString>(&leido)) return *rehuso;
    const Cufe& c = std::get<Cufe>(leido);
    // What the CUFE names against who the document is: one identity on both sides.
    IdentidadDocumento suya = IdentidadDocumento::de(documento, tienda);
    // The CUFE the document holds now, if any, is the one being replaced.
    suya.cufe = std::nullopt;
    const std::optional<IdentidadDocumento> nombrada = IdentidadDocumento::deCufe(texto);
    if (!suya.emisor)
        return QStringLiteral(
            "La tienda no tiene un RUC y un secuencial legibles: no se puede comprobar el CUFE.");
    if (c.tipoDocumento != suya.tipoDocumento)
        return QStringLiteral("El CUFE es de un documento de tipo %1; el documento es de tipo %2.")
            .arg(c.tipoDocumento, suya.tipoDocumento);
    if (!nombrada || !nombrada->emisor || !nombrada->emisor->mismoContribuyente(*suya.emisor) ||
        c.digitoVerificador != relleno(tienda.digitoVerificador, 3))
        return QStringLiteral("El CUFE es de otro emisor (RUC %1 DV %2); esta tienda es RUC %3 DV %4.")
            .arg(c.ruc, c.digitoVerificador, tienda.identificacion.trimmed(),
                 tienda.digitoVerificador.trimmed());
    if (!nombrada->emisor->mismo(*suya.emisor))
        return QStringLiteral(
                   "El CUFE es de la sucursal %1 y el punto %2; esta tienda emite en la sucursal %3 y el "
                   "punto %4.")
            .arg(c.sucursal, c.punto, suya.emisor->sucursalTexto(), suya.emisor->puntoTexto());
    if (!nombrada->mismo(suya))
        return QStringLiteral("El CUFE es del documento número %1; este documento es el número %2.")
            .arg(c.numero, relleno(suya.numero, 10));
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> registrarCufe(int64_t ventaId, QString cufe) {
    QCoro::Task<std::optional<TiendaModel>> leida = onStorage([](DbHandle& h) { return firstTienda(h); });
    const std::optional<TiendaModel> tienda = tiendaAbierta(co_await std::move(leida));
    if (!tienda) co_return QStringLiteral("No hay una tienda configurada: no se puede comprobar el CUFE.");
    const TiendaModel emisor = *tienda;
    const QString texto = cufe.trimmed();
    QCoro::Task<std::optional<QString>> escrito =
        onStorage([ventaId, texto, emisor](DbHandle& h) -> std::optional<QString> {
            std::optional<QString> rehuso;
            h.writeTxnSync([&] {
                auto ventas = ventaModels(h);
                std::optional<VentaModel> v = ventas.get(ventaId);
                if (!v) {
                    rehuso = QStringLiteral("El documento ya no está guardado.");
                    return;
                }
                const std::optional<EstadoDocumento> estado = estadoDocumento(v->estado);
                if (estado != EstadoDocumento::porVerificar) {
                    rehuso =
                        QStringLiteral("El documento %1 no está por verificar (%2): su CUFE no se cambia.")
                            .arg(v->numeroFactura.value_or(QString()), etiquetaEstadoDocumento(v->estado));
                    return;
                }
                rehuso = rehusoDelCufe(texto, *v, emisor);
                if (rehuso) return;
                const std::optional<EstadoDocumento> hacia =
                    transicion(*estado, EventoDocumento::autorizadaConCufe);
                v->cufe = texto;
                v->estado = almacenado(*hacia);
                ventas.put(*v);
            });
            return rehuso;
        });
    const std::optional<QString> rehuso = co_await std::move(escrito);
    if (!rehuso)
        appLog().info(QStringLiteral("CUFE registrado a mano para el documento %1").arg(ventaId), texto);
    co_return rehuso;
}
