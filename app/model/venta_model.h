#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Before schema.h: the JSON conversions of QString must be declared before any use of them.
#include "utils/json_text.h"

#include "model/schema.h"

// One sold line: a copy of the product's data when the sale was made, with the quantity sold, so
// later changes to the product leave past sales as they were. Built empty and filled field by field.
struct ProductItemModel {
    std::optional<int64_t> id;  // the ProductoModel sold
    std::optional<QString> descripcion;
    std::optional<QString> codigoPrincipal;
    std::optional<QString> codigoAuxiliar;
    std::optional<QString> codigoCPBS;
    std::optional<int64_t> cantidadProducto;  // the product's stock when the line was made
    std::optional<QString> medida;
    std::optional<double> precioUnitario;  // without ITBMS
    std::optional<double> descuentoUnitario;
    std::optional<QDateTime> fechaCreacion;  // lines carry none
    std::optional<bool> esSincronizado;
    std::optional<QString> estado;    // "ACT" or "DES", copied from the product
    std::optional<int64_t> cantidad;  // quantity sold on this line
    std::optional<double> itbms;      // rate as a fraction
    // The net and ITBMS the line is written with when they are not the plain computation: a credit
    // note's line of the last units of an invoice line hands back exactly what that line has left,
    // its rounding residue included. None on every other line; both or neither.
    std::optional<double> netoLinea;
    std::optional<double> itbmsLinea;

    bool operator==(const ProductItemModel&) const = default;

    static const EmbeddedSchema<ProductItemModel>& schema();

    // Without the synchronisation flag.
    ordered_json toJson() const;
    // Reads the keys of toJson and "esSincronizado"; a missing key or null gives none.
    // "fechaCreacion" is read as the ISO text that toJson writes.
    static ProductItemModel fromJson(const ordered_json& j);
};

// One sale issued as an electronic invoice, or a credit note against one.
struct VentaModel {
    // The document type of a credit note; an invoice stores none.
    static inline const QString kTipoNotaCredito = QStringLiteral("04");

    std::optional<int64_t> id;            // none until first stored
    std::vector<ProductItemModel> items;  // in cart order
    int64_t productoTotal = 0;            // units sold: the sum of the lines' cantidad
    double precioTotal = 0;               // ITBMS included
    double descuento = 0;
    int64_t usuario = 0;             // the seller; 1 when nobody was signed in
    std::optional<int64_t> cliente;  // none for the final consumer
    std::optional<QString> informacion;
    QDateTime fechaCreacion;             // the key of every date window
    std::optional<bool> esSincronizado;  // false while an offline sale waits for its later submission
    std::optional<QString> consumidorFinal;
    std::optional<QString> tipoReceptor;  // "01" to "04"; "02" the final consumer
    std::optional<QString> numeroFactura;
    std::optional<QDateTime> fechaActualizacion;          // when a later submission settled the sale
    std::optional<std::vector<int64_t>> xmlFirmadoBytes;  // the locally signed document, one byte each
    QString tipoPago;                                     // the payment type's codigo
    std::optional<QString> tipoDocumento;                 // none for an invoice, "04" for a credit note
    // A credit note's invoice: its id and its CUFE (the credited document); none on an invoice and
    // on notes stored before notes kept them.
    std::optional<int64_t> facturaId;
    std::optional<QString> facturaCufe;
    QString cufe;  // "NA" until the sale has one
    // Where the document stands (with esSincronizado), as the fiscal ledger stores its states
    // (EstadoDocumento, which moves it); 5 is a pending document, being built or issued offline.
    int64_t estado = 5;

    bool operator==(const VentaModel&) const = default;

    static const CollectionSchema<VentaModel>& schema();

    // The signed document as bytes; none when the sale has none.
    bool esNotaCredito() const { return tipoDocumento == kTipoNotaCredito; }

    std::optional<QByteArray> xmlFirmadoUint8() const;
    void setXmlFirmado(const QByteArray& document);

    // "items" holds the JSON text of the lines; "xmlFirmadoBytes" (base64) only when present.
    // Carries neither numeroFactura, fechaActualizacion, the document type nor the synchronisation flag.
    ordered_json toJson() const;
};

// The answer of Database::buscarVentas.
struct BusquedaVentas {
    std::map<int64_t, QString> clientes;  // customer id -> nombre
    std::vector<VentaModel> ventas;
};

// One day of Database::obtenerVentasPorFecha: local midnight of the day, and its sales by id.
struct VentasDelDia {
    QDateTime fecha;
    std::vector<VentaModel> ventas;

    bool operator==(const VentasDelDia&) const = default;
};
