/*
 * Moves products between the back-end's JSON and the local model, in both directions. A listing
 * entry goes through ProductoApiResponse::fromJson, which hands its nested objects to the two
 * summary readers, and toProductoModel then turns the result into a local product. A registration
 * goes the other way: fromProductoModel copies the product's fields and toJson writes the body.
 */
#include "model/api/producto_api_models.h"
#include "enum/estado_enum.h"

#include <QDateTime>

#include "model/json_fields.h"
#include "utils/id_generator.h"

using nlohmann::ordered_json;

UnidadMedidaResumen UnidadMedidaResumen::fromJson(const ordered_json& json) {
    json_fields::requireObject(json, "unidadMedida");
    UnidadMedidaResumen r;
    // Called for its check alone: the result is not kept, but without the call a value of the
    // wrong kind would pass unnoticed.
    json_fields::checkInteger(json, "idUnidadMedida");
    r.nombre = json_fields::text(json, "nombre");
    json_fields::checkText(json, "simbolo");
    return r;
}

CodificacionBienesServiciosResumen CodificacionBienesServiciosResumen::fromJson(const ordered_json& json) {
    json_fields::requireObject(json, "codificacionBienesServicios");
    CodificacionBienesServiciosResumen r;
    r.idCodificacionBienesServicios = json_fields::integer(json, "idCodificacionBienesServicios");
    r.codigo = json_fields::text(json, "codigo");
    json_fields::checkText(json, "nombre");
    return r;
}

ProductoApiResponse ProductoApiResponse::fromJson(const ordered_json& json) {
    json_fields::requireObject(json, "producto");
    ProductoApiResponse r;
    json_fields::checkInteger(json, "idProducto");
    r.codigoPrincipal = json_fields::text(json, "codigoPrincipal");
    r.codigoAuxiliar = json_fields::text(json, "codigoAuxiliar");
    r.descripcion = json_fields::text(json, "descripcion");
    r.precioUnitario = json_fields::number(json, "precioUnitario");
    r.estado = json_fields::boolean(json, "estado");
    json_fields::checkText(json, "gtinInventario");
    json_fields::checkText(json, "gtinComercializacion");
    // The reader is passed as a function, so an absent unit stays none and is told apart from a
    // unit that has no name.
    r.unidadMedida = json_fields::object(json, "unidadMedida", &UnidadMedidaResumen::fromJson);
    r.codificacionBienesServicios = json_fields::object(json, "codificacionBienesServicios",
                                                        &CodificacionBienesServiciosResumen::fromJson);
    return r;
}

RegistroProductoRequest RegistroProductoRequest::fromProductoModel(const ProductoModel& producto,
                                                                   const QString& idEmpresa) {
    RegistroProductoRequest r;
    r.descripcion = producto.descripcion;
    r.idEmpresa = idEmpresa;
    r.precioUnitario = producto.precioUnitario;
    r.codigoAuxiliar = producto.codigoAuxiliar;
    // toProductoModel fills idCPBS from the back-end's own classification id, so a product that
    // came from a listing is registered with the same number.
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
    // The back-end's idProducto was dropped on reading, so the local id has no relation to it;
    // codigoPrincipal is what both sides share.
    p.id = nextClockId();
    p.descripcion = response.descripcion.value_or(QString());
    p.codigoPrincipal = response.codigoPrincipal.value_or(QString());
    p.codigoAuxiliar = response.codigoAuxiliar;
    p.cantidadProducto = 0;
    // A missing unit and a unit without a name both end as none here.
    p.medida = response.unidadMedida ? response.unidadMedida->nombre : std::nullopt;
    p.precioUnitario = response.precioUnitario.value_or(0);
    p.descuentoUnitario = 0;
    p.fechaCreacion = QDateTime::currentDateTime();
    p.esSincronizado = true;
    // Comparing an optional with false is true only when it holds false: an answer without
    // "estado" gives act, just as true does.
    p.estado = texto(response.estado == false ? TipoEstado::des : TipoEstado::act);
    p.cantidad = 1;
    p.itbms = std::nullopt;
    p.kardex = true;
    // Without a classification both fields keep the defaults of ProductoModel.
    if (response.codificacionBienesServicios) {
        p.codigoCPBS = response.codificacionBienesServicios->codigo;
        p.idCPBS = response.codificacionBienesServicios->idCodificacionBienesServicios;
    }
    return p;
}

}  // namespace ProductoApiResponseMapper
