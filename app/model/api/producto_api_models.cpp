#include "model/api/producto_api_models.h"

#include <QDateTime>

#include "model/api/api_json_reader.h"
#include "utils/id_generator.h"

using nlohmann::ordered_json;

UnidadMedidaResumen UnidadMedidaResumen::fromJson(const ordered_json& json) {
    api_json::requireObject(json, "unidadMedida");
    UnidadMedidaResumen r;
    api_json::checkInteger(json, "idUnidadMedida");
    r.nombre = api_json::text(json, "nombre");
    api_json::checkText(json, "simbolo");
    return r;
}

CodificacionBienesServiciosResumen CodificacionBienesServiciosResumen::fromJson(const ordered_json& json) {
    api_json::requireObject(json, "codificacionBienesServicios");
    CodificacionBienesServiciosResumen r;
    r.idCodificacionBienesServicios = api_json::integer(json, "idCodificacionBienesServicios");
    r.codigo = api_json::text(json, "codigo");
    api_json::checkText(json, "nombre");
    return r;
}

ProductoApiResponse ProductoApiResponse::fromJson(const ordered_json& json) {
    api_json::requireObject(json, "producto");
    ProductoApiResponse r;
    api_json::checkInteger(json, "idProducto");
    r.codigoPrincipal = api_json::text(json, "codigoPrincipal");
    r.codigoAuxiliar = api_json::text(json, "codigoAuxiliar");
    r.descripcion = api_json::text(json, "descripcion");
    r.precioUnitario = api_json::number(json, "precioUnitario");
    r.estado = api_json::boolean(json, "estado");
    api_json::checkText(json, "gtinInventario");
    api_json::checkText(json, "gtinComercializacion");
    r.unidadMedida = api_json::object(json, "unidadMedida", &UnidadMedidaResumen::fromJson);
    r.codificacionBienesServicios =
        api_json::object(json, "codificacionBienesServicios", &CodificacionBienesServiciosResumen::fromJson);
    return r;
}

RegistroProductoRequest RegistroProductoRequest::fromProductoModel(const ProductoModel& producto,
                                                                   const QString& idEmpresa) {
    RegistroProductoRequest r;
    r.descripcion = producto.descripcion;
    r.idEmpresa = idEmpresa;
    r.precioUnitario = producto.precioUnitario;
    r.codigoAuxiliar = producto.codigoAuxiliar;
    r.codigoBienesServicios = producto.idCPBS;
    r.codigoPrincipal = producto.codigoPrincipal;
    return r;
}

ordered_json RegistroProductoRequest::toJson() const {
    ordered_json j;
    j["descripcion"] = descripcion;
    j["idEmpresa"] = idEmpresa;
    j["precioUnitario"] = precioUnitario;
    if (codigoAuxiliar) j["codigoAuxiliar"] = *codigoAuxiliar;
    if (codigoBienesServicios) j["codigoBienesServicios"] = *codigoBienesServicios;
    j["codigoPrincipal"] = codigoPrincipal;
    return j;
}

namespace ProductoApiResponseMapper {

ProductoModel toProductoModel(const ProductoApiResponse& response) {
    ProductoModel p;
    p.id = nextClockId();
    p.descripcion = response.descripcion.value_or(QString());
    p.codigoPrincipal = response.codigoPrincipal.value_or(QString());
    p.codigoAuxiliar = response.codigoAuxiliar;
    p.cantidadProducto = 0;
    p.medida = response.unidadMedida ? response.unidadMedida->nombre : std::nullopt;
    p.precioUnitario = response.precioUnitario.value_or(0);
    p.descuentoUnitario = 0;
    p.fechaCreacion = QDateTime::currentDateTime();
    p.esSincronizado = true;
    p.estado = response.estado == false ? QStringLiteral("DES") : QStringLiteral("ACT");
    p.cantidad = 1;
    p.itbms = std::nullopt;
    p.kardex = true;
    if (response.codificacionBienesServicios) {
        p.codigoCPBS = response.codificacionBienesServicios->codigo;
        p.idCPBS = response.codificacionBienesServicios->idCodificacionBienesServicios;
    }
    return p;
}

}  // namespace ProductoApiResponseMapper
