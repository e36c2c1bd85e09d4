/*
 * Covers the sale record VentaModel and its embedded lines, ProductItemModel. The schema and JSON
 * tests need no database; those on VentaModelTest write a sale through agregarVenta or raw SQL and
 * read it with obtenerVentaPorId. linea and ventaCompleta supply filled records that several tests
 * share. Recurring points are that none stays apart from false and from empty text, that amounts
 * keep their exact double, and that the sync flag is stored but left out of the JSON.
 */
#include "model/venta_model.h"

#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <QTimeZone>
#include <cmath>

#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"
#include "support/previous_version_db.h"

namespace venta_model_test {

using kestrova::test::run;

// One expected property. absentStored is the stored form of an absent value, which for a nullable
// type need not be NULL.
struct PropertyRow {
    QString name;
    StoredType type;
    bool nullable;
    SqlValue absentStored;
};

// Every property of a schema, by index: name, stored type, nullability, stored form when absent.
void expectPropertyRows(const SchemaInfo& s, const std::vector<PropertyRow>& rows) {
    // A wrong count ends the comparison here, since the loop below indexes both sides by position.
    ASSERT_EQ(s.propertyCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        SCOPED_TRACE(rows[i].name.toStdString());
        const PropertyInfo& p = s.propertyAt(i);
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.name, rows[i].name);
        EXPECT_EQ(p.type, rows[i].type);
        EXPECT_EQ(p.nullable, rows[i].nullable);
        EXPECT_TRUE(p.absentStored == rows[i].absentStored);
    }
}

// NULL is the absent form of nullable texts and lists, and of doubles whether nullable or not.
const SqlValue kNone = SqlNull{};
// The absent form of a Long, nullable or not, and of a nullable DateTime; a sale stored without
// estado reads back as the smallest int64_t.
const SqlValue kLongMin = kAutoIncrement;
const SqlValue kEmptyText = SqlText{""};
// On a nullable flag 0 means none, not false: the tests below read a flag never stored as none and
// a stored false as false.
const SqlValue kNoneBool = int64_t(0);
// The same number as above, but for a date that cannot be none it is a real instant, the start of
// 1970.
const SqlValue kEpoch = int64_t(0);
const SqlValue kEmptyList = SqlText{"[]"};

// cantidadProducto is fixed at 40 and is not the cantidad of the line, which the caller gives. The
// creation time and the line's own amounts, netoLinea and itbmsLinea, stay none.
ProductItemModel linea(int64_t id, const char* descripcion, double precio, int64_t cantidad, double itbms) {
    ProductItemModel p;
    p.id = id;
    p.descripcion = QString::fromUtf8(descripcion);
    p.codigoPrincipal = QStringLiteral("P-%1").arg(id);
    p.codigoAuxiliar = QStringLiteral("AUX-%1").arg(id);
    p.codigoCPBS = QStringLiteral("5010");
    p.cantidadProducto = 40;
    p.medida = QStringLiteral("Unidad");
    p.precioUnitario = precio;
    p.descuentoUnitario = 0.0;
    p.esSincronizado = true;
    p.estado = QStringLiteral("ACT");
    p.cantidad = cantidad;
    p.itbms = itbms;
    return p;
}

// A pending credit note with a signed document and most fields set. The id stays empty for
// agregarVenta to fill, and facturaId and facturaCufe stay none.
VentaModel ventaCompleta() {
    VentaModel v;
    v.items = {linea(7, "Café molido ñandú", 3.3333333333333335, 2, 0.07), linea(9, "Pan", 0.1, 1, 0.0)};
    v.productoTotal = 3;
    // A sum that a double cannot hold as a short decimal, so any rounding on the way to disk would
    // show.
    v.precioTotal = 0.1 + 0.2 + 7.133333333333334;
    v.descuento = 0.0;
    v.usuario = 4;
    v.cliente = 12;
    v.informacion = QString::fromUtf8("Entrega en la tarde");
    v.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), QTimeZone::utc());
    v.esSincronizado = false;
    v.consumidorFinal = QStringLiteral("CONSUMIDOR FINAL");
    v.tipoReceptor = QStringLiteral("02");
    v.numeroFactura = QStringLiteral("0001-0002-0000000045");
    v.fechaActualizacion = QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0, 1), QTimeZone::utc());
    // The length is given because the bytes include a zero, where a plain C string would end: 5
    // for the opening tag, 4 bytes, 6 for the closing tag, 15 in all.
    v.setXmlFirmado(QByteArray("<rFE>\x00\x7f\x80\xff</rFE>", 15));
    v.tipoPago = QStringLiteral("02");
    v.tipoDocumento = VentaModel::kTipoNotaCredito;
    v.cufe = QStringLiteral("FE0120000155704364-2-2021-0000");
    v.estado = almacenado(EstadoDocumento::pendiente);
    return v;
}

class VentaModelTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&VentaModel::schema()}; }
};

TEST(VentaModelSchema, MatchesTheStoredCollection) {
    const auto& s = VentaModel::schema();
    EXPECT_EQ(s.name(), "VentaModel");
    EXPECT_EQ(s.schemaId(), -5279231218934115143);
    EXPECT_TRUE(s.idNullable());
    EXPECT_TRUE(s.links().empty());
    EXPECT_EQ(s.embeddedSchemas(), std::vector<QString>{"ProductItemModel"});
    expectPropertyRows(s, {
                              {"cliente", StoredType::Long, true, kLongMin},
                              {"consumidorFinal", StoredType::String, true, kNone},
                              {"cufe", StoredType::String, false, kEmptyText},
                              {"descuento", StoredType::Double, false, kNone},  // NaN is kept as NULL
                              {"esSincronizado", StoredType::Bool, true, kNoneBool},
                              {"estado", StoredType::Long, false, kLongMin},
                              {"facturaCufe", StoredType::String, true, kNone},
                              {"facturaId", StoredType::Long, true, kLongMin},
                              {"fechaActualizacion", StoredType::DateTime, true, kLongMin},
                              {"fechaCreacion", StoredType::DateTime, false, kEpoch},
                              {"informacion", StoredType::String, true, kNone},
                              {"items", StoredType::ObjectList, false, kEmptyList},
                              {"numeroFactura", StoredType::String, true, kNone},
                              {"precioTotal", StoredType::Double, false, kNone},
                              {"productoTotal", StoredType::Long, false, kLongMin},
                              {"tipoDocumento", StoredType::String, true, kNone},
                              {"tipoPago", StoredType::String, false, kEmptyText},
                              {"tipoReceptor", StoredType::String, true, kNone},
                              {"usuario", StoredType::Long, false, kLongMin},
                              {"xmlFirmadoBytes", StoredType::LongList, true, kNone},
                          });
    // Indexes come in declared order, not by name, and are picked by position below, so the count
    // is asserted first.
    ASSERT_EQ(s.indexes().size(), 5u);
    const IndexInfo& cliente = s.indexes()[0];
    EXPECT_EQ(cliente.property, "cliente");
    EXPECT_EQ(cliente.indexId, 6226935461345587899);
    EXPECT_FALSE(cliente.unique);
    EXPECT_FALSE(cliente.hash);
    // The index on the invoice number is declared hashed and case insensitive, and not unique, so
    // several sales may carry the same number.
    const IndexInfo& factura = s.indexes()[2];
    EXPECT_EQ(factura.property, "numeroFactura");
    EXPECT_EQ(factura.indexId, -403869598338707480);
    EXPECT_FALSE(factura.unique);
    EXPECT_TRUE(factura.hash);
    EXPECT_FALSE(factura.caseSensitive);
    // The reports' date index carries what the figures read, so they never visit the table.
    const IndexInfo& fecha = s.indexes()[1];
    EXPECT_EQ(fecha.property, "fechaCreacion");
    EXPECT_FALSE(fecha.unique);
    EXPECT_EQ(fecha.carried, (std::vector<QString>{"estado", "tipoDocumento", "precioTotal"}));
    // A credit note's earlier notes are found by their invoice.
    EXPECT_EQ(s.indexes()[3].property, "facturaId");
    EXPECT_FALSE(s.indexes()[3].unique);
    // Going online reads the unsent sales from their flag's index.
    EXPECT_EQ(s.indexes()[4].property, "esSincronizado");
    EXPECT_FALSE(s.indexes()[4].unique);
}

TEST(VentaModelSchema, LinesAreTheEmbeddedProductItemModel) {
    const auto& s = ProductItemModel::schema();
    EXPECT_EQ(s.name(), "ProductItemModel");
    EXPECT_EQ(s.schemaId(), 7456034504976285148);
    EXPECT_TRUE(s.indexes().empty());
    // Each property of a line is nullable, so an absent one reads as none rather than as a number
    // or empty text.
    expectPropertyRows(s, {
                              {"cantidad", StoredType::Long, true, kLongMin},
                              {"cantidadProducto", StoredType::Long, true, kLongMin},
                              {"codigoAuxiliar", StoredType::String, true, kNone},
                              {"codigoCPBS", StoredType::String, true, kNone},
                              {"codigoPrincipal", StoredType::String, true, kNone},
                              {"descripcion", StoredType::String, true, kNone},
                              {"descuentoUnitario", StoredType::Double, true, kNone},
                              {"esSincronizado", StoredType::Bool, true, kNoneBool},
                              {"estado", StoredType::String, true, kNone},
                              {"fechaCreacion", StoredType::DateTime, true, kLongMin},
                              {"id", StoredType::Long, true, kLongMin},
                              {"itbms", StoredType::Double, true, kNone},
                              {"itbmsLinea", StoredType::Double, true, kNone},
                              {"medida", StoredType::String, true, kNone},
                              {"netoLinea", StoredType::Double, true, kNone},
                              {"precioUnitario", StoredType::Double, true, kNone},
                          });
}

// Two comparisons work together: the read sale against the one agregarVenta returned, which has
// the id, and single fields against the input, in case agregarVenta itself had changed them.
TEST_F(VentaModelTest, ASaleWithLinesRoundTripsExactly) {
    const VentaModel in = ventaCompleta();
    const VentaModel stored = run(Database().agregarVenta(in));
    ASSERT_TRUE(stored.id.has_value());
    const auto back = run(Database().obtenerVentaPorId(*stored.id));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, stored);  // every field, money to the last bit, dates as the same instant
    EXPECT_EQ(back->precioTotal, in.precioTotal);
    EXPECT_EQ(back->items.at(0).precioUnitario, 3.3333333333333335);
    EXPECT_EQ(back->items.at(0).descripcion, QString::fromUtf8("Café molido ñandú"));
    EXPECT_EQ(back->fechaCreacion, in.fechaCreacion);
    EXPECT_EQ(back->fechaCreacion.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back->esSincronizado, std::optional<bool>(false));
    EXPECT_EQ(back->xmlFirmadoUint8(), in.xmlFirmadoUint8());
    EXPECT_EQ(back->xmlFirmadoUint8()->size(), 15);
}

TEST_F(VentaModelTest, NoneFieldsOfSaleAndLinesReadBackAsNone) {
    VentaModel in;
    in.items = {ProductItemModel{}};
    // NaN equals nothing, itself included, so the whole-line comparison at the end can hold only
    // if the price has become none.
    in.items[0].precioUnitario = std::nan("");
    in.fechaCreacion = QDateTime::currentDateTime();
    const VentaModel stored = run(Database().agregarVenta(in));
    const auto back = run(Database().obtenerVentaPorId(*stored.id));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->cliente, std::nullopt);
    EXPECT_EQ(back->informacion, std::nullopt);
    EXPECT_EQ(back->esSincronizado, std::nullopt);
    EXPECT_EQ(back->numeroFactura, std::nullopt);
    EXPECT_EQ(back->fechaActualizacion, std::nullopt);
    EXPECT_EQ(back->xmlFirmadoBytes, std::nullopt);
    EXPECT_EQ(back->xmlFirmadoUint8(), std::nullopt);
    ASSERT_EQ(back->items.size(), 1u);
    EXPECT_EQ(back->items[0], ProductItemModel{});  // a NaN price reads as none
}

// A credit note's line of the last units carries the net and ITBMS it hands back; stored and read
// again, and through its JSON, they stay, and on the line beside it they stay none.
TEST_F(VentaModelTest, ALineWrittenWithItsOwnAmountsKeepsThem) {
    VentaModel in = ventaCompleta();
    // Set on the first line only; the second shows that amounts are not filled in for a line that
    // has none.
    in.items[0].netoLinea = 4.35;
    in.items[0].itbmsLinea = 0.31;
    const VentaModel stored = run(Database().agregarVenta(in));
    const auto back = run(Database().obtenerVentaPorId(*stored.id));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->items.size(), 2u);
    EXPECT_EQ(back->items[0].netoLinea, std::optional<double>(4.35));
    EXPECT_EQ(back->items[0].itbmsLinea, std::optional<double>(0.31));
    EXPECT_EQ(back->items[1].netoLinea, std::nullopt);
    EXPECT_EQ(back->items[1].itbmsLinea, std::nullopt);

    const ordered_json j = in.items[0].toJson();
    EXPECT_EQ(j["netoLinea"], 4.35);
    EXPECT_EQ(j["itbmsLinea"], 0.31);
    // toJson leaves the sync flag out, so the copy expected back has it cleared.
    ProductItemModel sinBandera = in.items[0];
    sinBandera.esSincronizado.reset();
    EXPECT_EQ(ProductItemModel::fromJson(j), sinBandera);
    // Unlike other unset fields, which are written as null, these two keys are dropped when none.
    EXPECT_FALSE(in.items[1].toJson().contains("netoLinea"));
    EXPECT_FALSE(in.items[1].toJson().contains("itbmsLinea"));
}

TEST_F(VentaModelTest, AStoredSaleLackingPropertiesReadsTheirAbsentValues) {
    handle();  // the file exists with its table
    // The row names only its id, so the other values read below are those for an absent property.
    // Non-nullable numbers become the smallest int64_t or NaN, and NaN needs isnan as it never
    // compares equal.
    rawExec("INSERT INTO \"VentaModel\" (id) VALUES (7)");
    const auto back = run(Database().obtenerVentaPorId(7));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->items.empty());
    EXPECT_EQ(back->cufe, "");
    EXPECT_EQ(back->tipoPago, "");
    EXPECT_EQ(back->estado, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(back->productoTotal, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(std::isnan(back->precioTotal));
    EXPECT_TRUE(std::isnan(back->descuento));
    EXPECT_EQ(back->fechaCreacion, QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    EXPECT_EQ(back->esSincronizado, std::nullopt);
    EXPECT_EQ(back->xmlFirmadoBytes, std::nullopt);
}

// The old table is written first, with no call to handle(): a table created from the current
// schema would already have the column. The first obtenerVentaPorId then works on the old file and
// has to cope with tipoDocumento not being there.
TEST_F(VentaModelTest, ADatabaseFromBeforeTheDocumentTypeGetsItsColumnAndReadsItsSalesAsInvoices) {
    // The table as it was before credit notes were told apart: every column but tipoDocumento.
    rawExec(
        QString(kSalesTableBeforeDocumentType) +
        "INSERT INTO \"VentaModel\" (id, cufe, estado, numeroFactura, precioTotal, productoTotal, tipoPago, "
        "usuario) VALUES (3, 'FE-3', 1, '0001-002-45', 12.5, 2, '02', 4);");
    const auto antigua = run(Database().obtenerVentaPorId(3));
    ASSERT_TRUE(antigua.has_value());
    EXPECT_EQ(antigua->tipoDocumento, std::nullopt);
    EXPECT_FALSE(antigua->esNotaCredito());
    EXPECT_EQ(antigua->numeroFactura, "0001-002-45");
    EXPECT_EQ(antigua->precioTotal, 12.5);
    // The row was written with estado 1, the stored form of autorizada.
    EXPECT_EQ(antigua->estado, almacenado(EstadoDocumento::autorizada));
    // The new column takes a credit note next to the old invoice.
    VentaModel nota = ventaCompleta();
    nota.estado = almacenado(EstadoDocumento::autorizada);
    // The returned sale replaces nota because it carries the id the reads below need.
    nota = run(Database().agregarVenta(nota));
    EXPECT_EQ(run(Database().obtenerVentaPorId(*nota.id))->tipoDocumento, VentaModel::kTipoNotaCredito);
    EXPECT_TRUE(run(Database().obtenerVentaPorId(*nota.id))->esNotaCredito());
    EXPECT_EQ(run(Database().obtenerVentaPorId(3))->tipoDocumento, std::nullopt);
}

TEST(VentaModelJson, KeysInTheirOrderWithoutInvoiceNumberUpdateTimeOrFlag) {
    VentaModel v;
    v.id = 3;
    v.tipoPago = "01";
    ProductItemModel p;
    p.id = 5;
    p.descripcion = QString::fromUtf8("Café");
    p.precioUnitario = 2.0;
    p.cantidad = 2;
    p.itbms = 0.07;
    p.esSincronizado = true;
    v.items = {p};
    v.productoTotal = 2;
    // 2 units at 2.0 with a rate of 0.07: 2 * 2.0 * 1.07 = 4.28.
    v.precioTotal = 4.28;
    v.descuento = 0;
    v.usuario = 1;
    v.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 5), Qt::LocalTime);
    v.esSincronizado = true;
    v.tipoReceptor = "02";
    // Set, like the update time and the flag, so that their absence below is down to toJson and
    // not to an empty field.
    v.numeroFactura = "FE-1";
    v.fechaActualizacion = v.fechaCreacion;
    v.cufe = "NA";
    v.estado = 5;
    // items is one string holding the JSON of the lines, hence the escaped quotes. The local time
    // has no zone suffix and pads 5 ms to .005; the discount given as 0 prints as 0.0.
    EXPECT_EQ(
        v.toJson().dump(),
        R"({"id":3,"tipoPago":"01","items":"[{\"id\":5,\"descripcion\":\"Café\",\"codigoPrincipal\":null,)"
        R"(\"codigoAuxiliar\":null,\"cantidadProducto\":null,\"medida\":null,\"precioUnitario\":2.0,)"
        R"(\"descuentoUnitario\":null,\"fechaCreacion\":null,\"estado\":null,\"cantidad\":2,\"itbms\":0.07,)"
        R"(\"codigoCPBS\":null}]","productoTotal":2,"precioTotal":4.28,"descuento":0.0,"usuario":1,)"
        R"("cliente":null,"informacion":null,"fechaCreacion":"2024-03-05T14:07:09.005",)"
        R"("consumidorFinal":null,"tipoReceptor":"02","cufe":"NA","estado":5})");
}

TEST(VentaModelJson, SignedDocumentIsStandardBase64OnlyWhenPresent) {
    VentaModel v;
    v.fechaCreacion = QDateTime::currentDateTime();
    // Without a document the key is left out, not written as null.
    EXPECT_FALSE(v.toJson().contains("xmlFirmadoBytes"));
    // 5 + 3 + 6 = 14 bytes, with the zero byte inside the count. 0xff falls at the start of a
    // group of three and encodes as /, a character the URL-safe alphabet replaces; 14 bytes leave
    // two over, hence one = at the end.
    const QByteArray document("<rFE>\xfb\xff\x00</rFE>", 14);
    v.setXmlFirmado(document);
    const ordered_json j = v.toJson();
    ASSERT_TRUE(j.contains("xmlFirmadoBytes"));
    const QByteArray text = QByteArray::fromStdString(j["xmlFirmadoBytes"].get<std::string>());
    EXPECT_EQ(text, "PHJGRT77/wA8L3JGRT4=");  // standard alphabet, padded
    EXPECT_EQ(QByteArray::fromBase64(text), document);
    // Between "xmlFirmadoBytes" and "estado" sits only "cufe".
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    // The signed document takes its place before cufe; the other keys keep the order they have
    // without it.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "tipoPago", "items", "productoTotal", "precioTotal",
                                              "descuento", "usuario", "cliente", "informacion",
                                              "fechaCreacion", "consumidorFinal", "tipoReceptor",
                                              "xmlFirmadoBytes", "cufe", "estado"}));
}

TEST(VentaModelJson, ItemsIsTheTextOfTheLinesInOrder) {
    VentaModel v = ventaCompleta();
    const ordered_json items = v.toJson()["items"];
    ASSERT_TRUE(items.is_string());
    const ordered_json lines = ordered_json::parse(items.get<std::string>());
    ASSERT_TRUE(lines.is_array());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["id"], 7);
    EXPECT_EQ(lines[1]["id"], 9);
    // linea sets the flag to true, so it is toJson that drops it.
    EXPECT_FALSE(lines[0].contains("esSincronizado"));
}

TEST(ProductItemModelJson, ALineClonedThroughItsJsonKeepsAllButTheFlag) {
    ProductItemModel p = linea(7, "Café", 3.3333333333333335, 2, 0.07);
    const ProductItemModel clone = ProductItemModel::fromJson(p.toJson());
    EXPECT_EQ(clone.esSincronizado, std::nullopt);
    // The flag is the one difference between the two, so it is cleared before the whole
    // comparison.
    p.esSincronizado.reset();
    EXPECT_EQ(clone, p);
    // A creation time written as text reads back as the same instant; an empty map is all none.
    p.fechaCreacion = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::LocalTime);
    // The text has no zone, so it must be read as local time for the instants to agree.
    EXPECT_EQ(ProductItemModel::fromJson(p.toJson()).fechaCreacion, p.fechaCreacion);
    EXPECT_EQ(ProductItemModel::fromJson(ordered_json::object()), ProductItemModel{});
    ordered_json withFlag = p.toJson();
    // toJson does not write this key, but fromJson takes it when it is there.
    withFlag["esSincronizado"] = false;
    EXPECT_EQ(ProductItemModel::fromJson(withFlag).esSincronizado, std::optional<bool>(false));
}

TEST(ProductItemModelJson, KeysInTheirOrder) {
    ProductItemModel p;
    p.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    p.codigoCPBS = "5010";
    // netoLinea and itbmsLinea do not appear because both are none, and the sync flag is not
    // written at all; the other unset fields show as null.
    EXPECT_EQ(
        p.toJson().dump(),
        R"({"id":null,"descripcion":null,"codigoPrincipal":null,"codigoAuxiliar":null,"cantidadProducto":null,)"
        R"("medida":null,"precioUnitario":null,"descuentoUnitario":null,"fechaCreacion":"2024-03-05T14:07:09.123",)"
        R"("estado":null,"cantidad":null,"itbms":null,"codigoCPBS":"5010"})");
}

}  // namespace venta_model_test
