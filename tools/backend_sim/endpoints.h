#pragma once

#include "backend_sim/endpoint.h"

// The handlers of endpointTable(). Each header comment says what the endpoint checks, what it
// answers, and what a scripted refusal (Behaviour::refuse) answers; shapes the client does not
// read are this simulator's own choice.
namespace kestrova::sim {

// --- the authorised provider (endpoints_invoice.cpp) ---

// Invoice request JSON. Key missing or wrong: 401 {"statusCode", "message"}. A content type that is
// not JSON: 415 {"message"}. Not JSON: 400.
// Required fields missing, or a document number already authorised for the same branch (dsucEm)
// and point of issue (dptoFacDF): 200 {"message": "RECHAZADO", "errors": [texts in document order]}.
// Authorised: 200 {"message": "AUTORIZADO", "cufe", "xmlFirmado", "rprotFe"}.
// Refusal: 200 {"message": message or "RECHAZADO", "errors": the given errors (left out when null)}.
SimResponse autorizar(EndpointCall& call);
// Later submission of a locally signed rFE (query "codigoPlantilla=001", XML body); a JSON body is
// served as by autorizar(). Key: as autorizar(). A content type neither XML nor JSON: 415
// {"message"}. Other template: 400. Empty body: 400. A document that cannot be read, still holds
// the signer's placeholder "buscar" in dId, or whose number was already authorised: 200 refusal as
// above. Authorised: 200 {"message": "AUTORIZADO", "cufe",
// "rprotFe"}. Refusal: as autorizar() (give "...inactiva..." errors to keep a sale pending).
SimResponse autorizarXml(EndpointCall& call);
// Cancellation {"cufe", "motivo"}. Key missing or wrong: 401 {"mensajeSistema"}. Body not an
// object of two texts: 400 {"mensajeSistema"}. Otherwise 200 {"codigoSistema", "mensajeSistema"}:
// "0600" cancelled; "0601" reason shorter than 16 characters; "0602" CUFE never authorised here;
// "0603" already cancelled. Refusal: "0609" with the errors joined by "; ".
SimResponse anular(EndpointCall& call);

// --- the maker's back-end: login, recovery, enrolment (endpoints_auth.cpp) ---

// {"username", "password", "codigoSistema"} against the configured service account. Bad body: 400.
// Wrong account: 401 {"message"}. Success: 200 {"accessToken", "tokenType": "Bearer", "expiresIn"}.
// Refusal: 401 {"message": message or the errors joined}.
SimResponse login(EndpointCall& call);
// Bearer token required (401 {"status", "message"} otherwise). Answers the JSON boolean true and
// "e-mails" a 6-digit code (BackendSimulator::recoveryCode) when the tax number is the configured
// company or one enrolled; false otherwise. Refusal: false.
SimResponse getReset(EndpointCall& call);
// Bearer token required. true when the code is the one sent for that tax number (the code is then
// used up); false otherwise. Refusal: false.
SimResponse confirmReset(EndpointCall& call);
// Company enrolment {"username", "password", "passwordAdmin", "ptoEmision", "sucursal"}. Bad body:
// 400. Unknown company, password not the tax number, wrong administrator password, or no branch or
// point of issue: 200 {"observacion": text}. Success: 200 {"empresa": {...}, "coordenadas",
// "certificado": {"archivoCertificado": PKCS#12 in base64, "clave"}}. Refusal: 200
// {"observacion": message or the errors joined}.
SimResponse synchronize(EndpointCall& call);

// --- the maker's back-end: administration and look-ups (endpoints_admin.cpp) ---

// Bearer token required. Customer registration: missing or mistyped fields 400 {"message",
// "errors"}; a customer (idCliente) already registered for the company (idEmpresa) 409 {"message"};
// success 201 with the assignment. Refusal: 400 {"message", "errors"}.
SimResponse registroCliente(EndpointCall& call);
// Bearer token required. The company's customers, newest registration first, as a page:
// {"content", "number", "size", "totalElements", "totalPages", "first", "last", "empty"}. Query
// "page" from 0 (default 0) and "size" 1 to 1000 (default 20); "sort" and "todos" are accepted and
// the order stays fixed. A page or size that is not a whole number: 400. Refusal: 400 {"message"}.
SimResponse listarClientes(EndpointCall& call);
// As registroCliente() for products: the key is codigoPrincipal; "codigoBienesServicios" must be an
// id of the goods-and-services table.
SimResponse registroProducto(EndpointCall& call);
// As listarClientes() for products, highest idProducto first.
SimResponse listarProductos(EndpointCall& call);
// Look-up tables, no token needed: a JSON array of sample entries. Refusal: 500 {"message"}.
SimResponse paises(EndpointCall& call);
SimResponse ubicaciones(EndpointCall& call);
SimResponse bienesServicios(EndpointCall& call);

// The sample look-up tables, also used to fill answers.
const Json& paisesTable();
const Json& ubicacionesTable();
const Json& bienesServiciosTable();

// Shared by the handlers.
std::optional<QString> textField(const Json& object, const char* key);

// --- the tax authority's public look-up page (endpoints_lookup.cpp) ---

// A small HTML page naming the document of the CUFE: 200 with its number, branch, point of issue
// and state when it was authorised here; 404 with a page saying so otherwise. No key, no token.
// Refusal: 404 as for an unknown CUFE.
SimResponse consultaCufe(EndpointCall& call);
// Without a query: 200, a form asking for the CUFE. With "cufe": as consultaCufe().
SimResponse consultaFormulario(EndpointCall& call);
// The address of the signed document's QR code (query "chFE" the CUFE): as consultaCufe().
SimResponse consultaQr(EndpointCall& call);

}  // namespace kestrova::sim
