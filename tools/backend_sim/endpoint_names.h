#pragma once

// The names under which endpoints are scripted and recorded (BackendSimulator::script,
// RecordedRequest::endpoint).
namespace kestrova::sim::endpoint {

inline constexpr char kAutorizar[] = "autorizar";         // POST /integrations/punto-venta/v1.1/autorizar
inline constexpr char kAutorizarXml[] = "autorizar-xml";  // POST /integrations/punto-venta/v1/autorizar
inline constexpr char kAnular[] = "anular";               // POST /integrations/v1/anular/comprobante
inline constexpr char kLogin[] = "login";                 // POST /auth/login
inline constexpr char kGetReset[] = "get-reset";          // GET /auth/get-reset/{ruc}
inline constexpr char kConfirmReset[] = "confirm-reset";  // GET /auth/confirm-reset/{ruc}/{code}
inline constexpr char kSynchronize[] = "synchronize";     // POST /auth/synchronize
inline constexpr char kRegistroCliente[] = "registro-cliente";  // POST /auth/admin/clientes/registro-cliente
inline constexpr char kListarClientes[] = "listar-clientes";    // GET /auth/admin/clientes/{ruc}
inline constexpr char kRegistroProducto[] =
    "registro-producto";  // POST /auth/admin/productos/registro-producto
inline constexpr char kListarProductos[] = "listar-productos";  // GET /auth/admin/productos/{ruc}
inline constexpr char kPaises[] = "paises";                     // GET /auth/admin/pais/todos
inline constexpr char kUbicaciones[] = "ubicaciones";  // GET /auth/admin/ubicacionGeografica/unificada
inline constexpr char kBienesServicios[] =
    "bienes-servicios";  // GET /auth/admin/bienesServicios/buscar/familia/todos
// The tax authority's public look-up page that a printed invoice and its QR code point at.
inline constexpr char kConsultaCufe[] = "consulta-cufe";              // GET /Consultas/FacturasPorCUFE/{cufe}
inline constexpr char kConsultaFormulario[] = "consulta-formulario";  // GET /Consultas/FacturasPorCUFE
inline constexpr char kConsultaQr[] = "consulta-qr";                  // GET /Consultas/FacturasPorQR

}  // namespace kestrova::sim::endpoint
