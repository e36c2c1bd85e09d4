// A document is known by its issuer, type and number (its CUFE once known), however a store or a
// journal entry writes them: an outcome recorded under one writing lands on the document stored
// under another, and never on a document of another issuer, branch, point, type, number or CUFE.
// On a real SQLite file, through the journal's own write and read of an entry and of an outcome.

#include "service/fiscal/identidad_documento.h"
#include "model/collections.h"
#include "model/intento_model.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/cufe.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/stored_collections.h"
#include "support/db_fixture.h"

namespace identidad_documento_test {

using kestrova::test::run;

const QString kRuc = QStringLiteral("155596713-2-2015");
const QString kSerie = QStringLiteral("0001-002-46");
const QString kNumero = QStringLiteral("0000000012");
const QString kCufe = QStringLiteral("FE-CUFE-DEL-DOCUMENTO");

TiendaModel tiendaCon(const QString& ruc, const QString& secuencial) {
    TiendaModel t;
    t.id = 1;
    t.identificacion = ruc;
    t.razonSocial = QStringLiteral("Kestrova S.A.");
    t.secuencial = secuencial;
    return t;
}

class IdentidadDocumentoTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    // The store and its authorised invoice 12, written past the operations.
    static VentaModel guardarFactura() {
        VentaModel v;
        v.numeroFactura = kNumero;
        v.cufe = kCufe;
        v.precioTotal = 10.7;
        v.fechaCreacion = QDateTime::currentDateTime();
        v.esSincronizado = true;
        v.estado = almacenado(EstadoDocumento::autorizada);
        TiendaModel tienda = tiendaCon(kRuc, kSerie);
        onStorageNow([&](DbHandle& h) {
            h.writeTxnSync([&] {
                tiendaModels(h).put(tienda);
                ventaModels(h).put(v);
            });
        });
        return v;
    }
    static VentaModel leida(int64_t id) {
        return *onStorageNow([id](DbHandle& h) { return ventaModels(h).get(id); });
    }
    static void ponerEstado(VentaModel v, EstadoDocumento estado) {
        v.estado = almacenado(estado);
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).put(v); }); });
    }
};

TEST_F(IdentidadDocumentoTest, AnOutcomeLandsOnItsDocumentHoweverItsIssuerAndNumberAreWritten) {
    const VentaModel factura = guardarFactura();
    struct Case {
        const char* name;
        std::optional<QString> ruc;  // none: an entry of a version that recorded no issuer
        QString secuencial;
        QString tipo;
        QString numero;
        QString cufe;
        bool esElMismo;
    } cases[] = {
        {"as the store writes it", kRuc, kSerie, "01", kNumero, kCufe, true},
        {"branch and point without leading zeros", kRuc, "1-2-46", "01", kNumero, kCufe, true},
        {"branch and point as the CUFE pads them", kRuc, "0001-0002-46", "01", kNumero, kCufe, true},
        {"tax number with blanks and a leading zero", " 0" + kRuc + " ", kSerie, "01", kNumero, kCufe, true},
        {"number without leading zeros", kRuc, kSerie, "01", "12", kCufe, true},
        {"no CUFE known when it was sent", kRuc, kSerie, "01", kNumero, "NA", true},
        {"an entry that recorded no issuer", std::nullopt, kSerie, "01", kNumero, kCufe, true},
        {"another branch", kRuc, "0002-002-46", "01", kNumero, kCufe, false},
        {"another point", kRuc, "0001-003-46", "01", kNumero, kCufe, false},
        {"another tax number", "8-NT-1-12345", kSerie, "01", kNumero, kCufe, false},
        {"a credit note of the number", kRuc, kSerie, "04", kNumero, kCufe, false},
        {"another number", kRuc, kSerie, "01", "0000000013", kCufe, false},
        {"another CUFE", kRuc, kSerie, "01", kNumero, "FE-OTRO-CUFE", false},
        {"an older entry of another number", std::nullopt, kSerie, "01", "13", kCufe, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ponerEstado(factura, EstadoDocumento::autorizada);
        VentaModel enviada = factura;
        enviada.cufe = c.cufe;
        enviada.tipoDocumento = c.tipo == "04" ? std::optional(c.tipo) : std::nullopt;
        IntentoModel registro = c.ruc ? AttemptJournal::de(IntentoModel::kAnulacion, c.numero, enviada,
                                                           tiendaCon(*c.ruc, c.secuencial))
                                      : AttemptJournal::de(IntentoModel::kAnulacion, c.numero, enviada);
        if (!c.ruc) registro.tipoDocumento = std::nullopt;
        const IntentoModel abierto = run(AttemptJournal::abrir(registro));
        // The identity as the journal reads it back from the file.
        const std::vector<IntentoModel> abiertos = run(AttemptJournal::sinCerrar());
        ASSERT_EQ(abiertos.size(), 1u);
        if (c.ruc) {
            // Kept in one form whatever the store wrote: the branch and point as a CUFE writes them,
            // the tax number without blanks or leading zeros.
            EXPECT_EQ(abiertos[0].sucursal.value_or("").size(), 4);
            EXPECT_EQ(abiertos[0].punto.value_or("").size(), 3);
            const QString ruc = abiertos[0].ruc.value_or("");
            EXPECT_TRUE(ruc == ruc.trimmed() && !ruc.startsWith(u'0')) << ruc.toStdString();
        }
        const IdentidadDocumento identidad = AttemptJournal::identidadDe(abiertos[0]);
        EXPECT_EQ(identidad.mismo(IdentidadDocumento::de(factura, tiendaCon(kRuc, kSerie))), c.esElMismo);

        EXPECT_EQ(run(AttemptJournal::registrarEstado(identidad, EventoDocumento::anulada, false, abierto.id,
                                                      QStringLiteral("anulada"))),
                  c.esElMismo ? AttemptJournal::Registro::escrito : AttemptJournal::Registro::ausente);
        EXPECT_EQ(leida(*factura.id).estado,
                  almacenado(c.esElMismo ? EstadoDocumento::anulada : EstadoDocumento::autorizada));
        // Either way the entry is closed: the journal keeps the outcome.
        EXPECT_TRUE(run(AttemptJournal::sinCerrar()).empty());
    }
}

// What a CUFE encodes is the same identity as the document it names: the issuer at its places (the
// tax number padded to 20, the branch to 4, the point to 3) and the number (padded to 10).
TEST_F(IdentidadDocumentoTest, ACufeNamesTheIssuerAndNumberOfItsDocument) {
    const auto cufe = [](const QString& ruc, const QString& sucursal, const QString& punto,
                         const QString& tipo, const QString& numero) {
        const QString sinDigito = "FE" + tipo + "2" + ruc.rightJustified(20, u'0') + "059" +
                                  sucursal.rightJustified(4, u'0') + "20240305" +
                                  numero.rightJustified(10, u'0') + punto.rightJustified(3, u'0') + "011" +
                                  "123456789";
        return sinDigito + Cufe::digitoDeControl(sinDigito);
    };
    VentaModel factura;
    factura.numeroFactura = kNumero;
    factura.cufe = QStringLiteral("NA");
    const IdentidadDocumento suya = IdentidadDocumento::de(factura, tiendaCon(kRuc, "1-2-46"));
    struct Case {
        const char* name;
        QString cufe;
        bool esElMismo;
    } cases[] = {
        {"its own", cufe(kRuc, "1", "2", "01", "12"), true},
        {"another branch", cufe(kRuc, "2", "2", "01", "12"), false},
        {"another point", cufe(kRuc, "1", "3", "01", "12"), false},
        {"another taxpayer", cufe("8-NT-1-12345", "1", "2", "01", "12"), false},
        {"a credit note", cufe(kRuc, "1", "2", "04", "12"), false},
        {"another number", cufe(kRuc, "1", "2", "01", "120"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<IdentidadDocumento> nombrada = IdentidadDocumento::deCufe(c.cufe);
        ASSERT_TRUE(nombrada.has_value()) << c.cufe.toStdString();
        ASSERT_TRUE(nombrada->emisor.has_value());
        EXPECT_EQ(nombrada->mismo(suya), c.esElMismo);
        EXPECT_EQ(suya.mismo(*nombrada), c.esElMismo);
    }
    EXPECT_FALSE(IdentidadDocumento::deCufe(QStringLiteral("NA")).has_value());
}

// An authorisation that came back for another store's document (its entry carried by a restore onto
// this store's backup) is neither stored here nor closed against this store's document of the same
// number: it stays open, so it is not lost, until a database of its own store is in use.
TEST_F(IdentidadDocumentoTest, AnAuthorisedEntryIsSettledOnlyAgainstADocumentOfItsOwnStore) {
    const VentaModel factura = guardarFactura();
    struct Case {
        const char* name;
        QString ruc;
        bool cerrada;
    } cases[] = {
        {"this store's, already stored", kRuc, true},
        {"another store's under the same number", QStringLiteral("8-NT-1-12345"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VentaModel enviada = factura;
        enviada.id = std::nullopt;
        enviada.cufe = QStringLiteral("NA");
        IntentoModel registro =
            AttemptJournal::de(IntentoModel::kFactura, kNumero, enviada, tiendaCon(c.ruc, kSerie));
        registro.autorizado = true;
        registro.cufe = QStringLiteral("FE-CUFE-QUE-VOLVIO");
        const IntentoModel abierto = run(AttemptJournal::abrir(registro));
        (void)run(AttemptJournal::asentar(true));

        const std::vector<VentaModel> ventas =
            onStorageNow([](DbHandle& h) { return ventaModels(h).findAll(); });
        ASSERT_EQ(ventas.size(), 1u);
        EXPECT_EQ(ventas[0].cufe, kCufe);
        EXPECT_EQ(ventas[0].estado, almacenado(EstadoDocumento::autorizada));
        const IntentoModel leido =
            *onStorageNow([&](DbHandle& h) { return intentoModels(h).get(*abierto.id); });
        EXPECT_EQ(leido.estado == IntentoModel::kCerrado, c.cerrada);
        if (!c.cerrada) {
            EXPECT_TRUE(leido.autorizado.value_or(false));
        }
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { intentoModels(h).remove(*abierto.id); }); });
    }
}

}  // namespace identidad_documento_test
