// The journal's keyed reads through a real SQLite file: each question (an open entry by id, the
// uncertain documents, the open entries of one document, the notes and cancellations of one invoice,
// the cashier's retry of a cart) yields its own entries and no others; an entry written before the
// cart's brief existed is still recognised, in a file upgraded from a version without the column;
// an entry that cannot be read is left out without hiding the others.

#include <map>

#include "model/collections.h"
#include "model/intento_model.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/numbered_documents.h"

namespace attempt_journal_reads_test {

using kestrova::test::run;

// The same shop is stored by SetUp, written into the entries and used to build the identities
// asked for. The issuer on both sides must agree, or the reads by document would find nothing.
TiendaModel tienda() {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Kestrova S.A.";
    t.identificacion = "155596713-2-2015";
    t.secuencial = "0001-002-40";
    return t;
}

// The tax rate is fixed at 0.07, which the totals of the carts below depend on.
ProductItemModel linea(int64_t id, const QString& descripcion, int64_t cantidad, double precio) {
    ProductItemModel p;
    p.id = id;
    p.descripcion = descripcion;
    p.cantidad = cantidad;
    p.precioUnitario = precio;
    p.itbms = 0.07;
    return p;
}

// A counter's cart: two coffees and a bread, or what `cambio` makes of it.
VentaModel carro(const std::function<void(VentaModel&)>& cambio = {}) {
    VentaModel v;
    v.items = {linea(101, "Café molido 500 g", 2, 4.35), linea(102, "Pan de molde", 1, 2.10)};
    v.tipoPago = QStringLiteral("02");
    // 2 x 4.35 + 2.10 = 10.80, and with 7 % tax 11.556, rounded to 11.56. A change to a line
    // doesn't recompute it, so a case that needs a matching total sets it too.
    v.precioTotal = 11.56;
    v.consumidorFinal = QStringLiteral("Ana");
    v.cufe = QStringLiteral("NA");
    // Applied last, so that a case can override whatever was set above.
    if (cambio) cambio(v);
    return v;
}

// A stored invoice, as a note or a cancellation names it.
VentaModel factura(int64_t id, int numero) {
    // Row id and document number are separate arguments because notes refer to an invoice by its
    // row and CUFE, while cancellations are entered under its number.
    VentaModel v = numbered_documents::sale(numero);
    v.id = id;
    v.estado = almacenado(EstadoDocumento::autorizada);
    return v;
}

// Pads with zeros to ten digits: 7 becomes 0000000007. A longer number would be kept whole, not
// cut.
QString numero(int n) {
    return QString::number(n).rightJustified(10, u'0');
}

// Gives every entry a label when it's stored and turns the results of a read back into labels, so
// a failed check shows which entries were wrongly found or missed. Entries go straight to the
// storage thread, which lets a test put them in whatever state it needs.
class AttemptJournalReadsTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        // This file lies outside the database and is taken in by the next opening, so one left by
        // an earlier test would add entries to this one. It goes before the shop is stored, and
        // again in TearDown.
        QFile::remove(AttemptJournal::archivoDeBorrado());
        onStorageNow([](DbHandle& h) {
            TiendaModel t = tienda();
            h.writeTxnSync([&] { tiendaModels(h).put(t); });
        });
    }

    // An entry as the roads open it, in `estado`, labelled for the checks.
    int64_t entrada(const QString& etiqueta, const QString& tipo, int n, const VentaModel& documento,
                    int64_t estado) {
        // An entry built by de carries the cart's brief; the tests that need one without it remove
        // it themselves.
        IntentoModel i = AttemptJournal::de(tipo, numero(n), documento, tienda());
        // Invoices and notes get a minimal request; cancellations and later sendings are stored
        // without one.
        if (tipo == IntentoModel::kFactura || tipo == IntentoModel::kNotaCredito)
            i.solicitud = QStringLiteral("{\"gdgen\":{}}");
        i.estado = estado;
        // put writes the new id back into the entry, which is why it's captured by reference and
        // why the id can be read right after.
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { intentoModels(h).put(i); }); });
        _etiquetas[*i.id] = etiqueta;
        return *i.id;
    }
    // Keeps the order of the read, so the comparisons check the order as well. An id that was not
    // stored through entrada makes at throw instead of passing unnoticed.
    QStringList etiquetas(const std::vector<IntentoModel>& entradas) const {
        QStringList out;
        for (const IntentoModel& i : entradas) out << _etiquetas.at(*i.id);
        return out;
    }
    // An absent entry becomes an empty list, so reads of one entry and reads of many can share a
    // table of cases.
    QStringList etiquetas(const std::optional<IntentoModel>& i) const {
        return i ? QStringList{_etiquetas.at(*i->id)} : QStringList{};
    }
    // Writes with plain SQL, past the model's own encoding, to store values the model would not
    // produce. The text in set goes into the statement as it stands and must be a complete
    // assignment.
    static void danar(int64_t id, const QString& set) {
        rawExec(QStringLiteral("UPDATE \"IntentoModel\" SET %1 WHERE id = %2").arg(set).arg(id));
    }

    // A journal of two invoices X (row 7, number 7) and Y (row 8, number 8), their notes and
    // cancellations, and the uncertain carts of the counter, each entry in the state its label says.
    void diario() {
        // Notes have numbers of their own, 24 to 28, and point to the invoice by row and CUFE.
        // Cancellations and the later sending reuse the invoice's number, 7 or 8. The reads of one
        // document and of its notes therefore follow different keys.
        VentaModel notaDeX = carro();
        notaDeX.facturaId = 7;
        notaDeX.facturaCufe = factura(7, 7).cufe;
        VentaModel notaDeXSinCufe = carro();
        notaDeXSinCufe.facturaId = 7;
        // With NA in place of a CUFE, the row id is the only link left to X, and the note must
        // still be found through it.
        notaDeXSinCufe.facturaCufe = QStringLiteral("NA");
        VentaModel notaDeY = carro();
        notaDeY.facturaId = 8;
        notaDeY.facturaCufe = factura(8, 8).cufe;
        // A note of another invoice, once stored in X's row before a restore: its CUFE decides.
        VentaModel notaDeOtraEnLaFilaDeX = notaDeY;
        // Row 7 says X but the CUFE says Y. The reads below expect it among the notes of Y and not
        // among those of X.
        notaDeOtraEnLaFilaDeX.facturaId = 7;

        // The order of these calls matters: the expected lists name the entries in the order in
        // which they are stored here. The closed ones are there to be left out.
        entrada("carro A incierto", IntentoModel::kFactura, 20, carro(), IntentoModel::kIncierto);
        entrada("carro B incierto", IntentoModel::kFactura, 21,
                carro([](VentaModel& v) { v.items[0].cantidad = 3; }), IntentoModel::kIncierto);
        entrada("carro A abierto", IntentoModel::kFactura, 22, carro(), IntentoModel::kAbierto);
        entrada("carro A cerrado", IntentoModel::kFactura, 23, carro(), IntentoModel::kCerrado);
        entrada("nota de X incierta", IntentoModel::kNotaCredito, 24, notaDeX, IntentoModel::kIncierto);
        entrada("nota de X sin CUFE abierta", IntentoModel::kNotaCredito, 25, notaDeXSinCufe,
                IntentoModel::kAbierto);
        entrada("nota de X cerrada", IntentoModel::kNotaCredito, 26, notaDeX, IntentoModel::kCerrado);
        entrada("nota de Y incierta", IntentoModel::kNotaCredito, 27, notaDeY, IntentoModel::kIncierto);
        entrada("nota de Y en la fila de X", IntentoModel::kNotaCredito, 28, notaDeOtraEnLaFilaDeX,
                IntentoModel::kIncierto);
        entrada("anulación de X abierta", IntentoModel::kAnulacion, 7, factura(7, 7), IntentoModel::kAbierto);
        entrada("anulación de X cerrada", IntentoModel::kAnulacion, 7, factura(7, 7), IntentoModel::kCerrado);
        entrada("anulación de Y abierta", IntentoModel::kAnulacion, 8, factura(8, 8), IntentoModel::kAbierto);
        entrada("envío posterior de X abierto", IntentoModel::kPosterior, 7, factura(7, 7),
                IntentoModel::kAbierto);
    }

    void TearDown() override {
        QFile::remove(AttemptJournal::archivoDeBorrado());
        DbFixture::TearDown();
    }

    // Ordered by id, so its first element is the oldest entry of the test.
    std::map<int64_t, QString> _etiquetas;
};

// Runs every read against the same journal, so that each entry which doesn't belong to one
// question is a possible wrong answer to it.
TEST_F(AttemptJournalReadsTest, EachKeyedReadYieldsTheEntriesAskedForAndNoOthers) {
    diario();
    // Finds the id behind a label. An unknown label fails the test and gives -1 so that the
    // remaining cases can still run.
    const auto id = [&](const QString& etiqueta) {
        for (const auto& [k, v] : _etiquetas)
            if (v == etiqueta) return k;
        ADD_FAILURE() << etiqueta.toStdString();
        return int64_t(-1);
    };
    IdentidadDocumento x = IdentidadDocumento::de(factura(7, 7), tienda());
    IdentidadDocumento xSinCeros = x;
    // The same document with its number written as 7 instead of 0000000007; both spellings must
    // find the same entries.
    xSinCeros.numero = QStringLiteral("7");
    IdentidadDocumento xDeOtroPunto = x;
    // The number alone doesn't identify a document: number 7 issued at point 99 is another one,
    // and must find nothing.
    xDeOtroPunto.emisor->punto = 99;
    // The reads are held as functions and run in the loop, so that a failure is reported under its
    // own question.
    const struct {
        const char* pregunta;
        std::function<QStringList()> leer;
        QStringList esperadas;
    } casos[] = {
        {"the uncertain entry by id",
         [&] { return etiquetas(run(AttemptJournal::abierto(id("carro B incierto")))); },
         {"carro B incierto"}},
        {"the open entry by id",
         [&] { return etiquetas(run(AttemptJournal::abierto(id("carro A abierto")))); },
         {"carro A abierto"}},
        {"a closed entry by id",
         [&] { return etiquetas(run(AttemptJournal::abierto(id("carro A cerrado")))); },
         {}},
        {"an id the journal lacks", [&] { return etiquetas(run(AttemptJournal::abierto(9999))); }, {}},
        {"the uncertain invoices and notes",
         [&] { return etiquetas(run(AttemptJournal::inciertos())); },
         {"carro A incierto", "carro B incierto", "nota de X incierta", "nota de Y incierta",
          "nota de Y en la fila de X"}},
        {"the open entries of invoice X",
         [&] { return etiquetas(run(AttemptJournal::abiertosDe(x))); },
         {"anulación de X abierta", "envío posterior de X abierto"}},
        {"the same, its number without zeros",
         [&] { return etiquetas(run(AttemptJournal::abiertosDe(xSinCeros))); },
         {"anulación de X abierta", "envío posterior de X abierto"}},
        {"the same number at another point",
         [&] { return etiquetas(run(AttemptJournal::abiertosDe(xDeOtroPunto))); },
         {}},
        {"the notes and cancellations of X",
         [&] { return etiquetas(run(AttemptJournal::notasYAnulacionesDe(factura(7, 7)))); },
         {"nota de X incierta", "nota de X sin CUFE abierta", "anulación de X abierta"}},
        {"the notes and cancellations of Y",
         [&] { return etiquetas(run(AttemptJournal::notasYAnulacionesDe(factura(8, 8)))); },
         {"nota de Y incierta", "nota de Y en la fila de X", "anulación de Y abierta"}},
        {"the cashier's retry of cart A",
         [&] { return etiquetas(run(AttemptJournal::porConfirmarDe(carro()))); },
         {"carro A incierto"}},
        {"the cashier's retry of cart B",
         [&] {
             // The same change of quantity that diario made for cart B. Cart A differs from it
             // only in that quantity and must not be returned.
             return etiquetas(
                 run(AttemptJournal::porConfirmarDe(carro([](VentaModel& v) { v.items[0].cantidad = 3; }))));
         },
         {"carro B incierto"}},
        {"cart A a cent dearer is another sale",
         [&] {
             return etiquetas(run(AttemptJournal::porConfirmarDe(carro([](VentaModel& v) {
                 v.items[1].precioUnitario = 2.11;
                 // 2 x 4.35 + 2.11 = 10.81, with tax 11.5667, so the total moves to 11.57 along
                 // with the price, as it would for a real cart.
                 v.precioTotal = 11.57;
             }))));
         },
         {}},
        {"cart A for another customer is another sale",
         [&] {
             return etiquetas(run(
                 AttemptJournal::porConfirmarDe(carro([](VentaModel& v) { v.consumidorFinal = "Luis"; }))));
         },
         {}},
        {"cart A with its lines the other way round is another sale",
         [&] {
             // Products, quantities and total are unchanged here; the order of the lines alone
             // makes it another sale.
             return etiquetas(run(AttemptJournal::porConfirmarDe(
                 carro([](VentaModel& v) { std::swap(v.items[0], v.items[1]); }))));
         },
         {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pregunta);
        EXPECT_EQ(c.leer(), c.esperadas);
    }
}

// A close writes only its own columns: the entry reads back as it was opened but for its state,
// outcome, close time and stored sale, a later close without a sale keeps the one it had, and the
// keyed reads by state follow it.
TEST_F(AttemptJournalReadsTest, AClosedEntryKeepsAllElseAndASecondCloseKeepsItsSale) {
    VentaModel nota = carro();
    nota.facturaId = 7;
    nota.facturaCufe = factura(7, 7).cufe;
    const int64_t id =
        entrada("nota incierta", IntentoModel::kNotaCredito, 30, nota, IntentoModel::kIncierto);
    // Reads the row directly by id, since the journal's own read by id yields nothing once the
    // entry is closed.
    const auto leida = [id] { return onStorageNow([id](DbHandle& h) { return intentoModels(h).get(id); }); };
    const IntentoModel abierta = *leida();
    ASSERT_EQ(etiquetas(run(AttemptJournal::inciertos())), QStringList{"nota incierta"});

    // A second of slack, so that a difference in precision between the clock and the stored time
    // can't fail the check.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    onStorageNow([id](DbHandle& h) {
        // cerrarEn is called inside the caller's write transaction, so the close can be committed
        // together with other changes.
        h.writeTxnSync([&] { AttemptJournal::cerrarEn(h, id, IntentoModel::kCerrado, "guardada", 55); });
    });
    // Starts from the entry as it was read before the close, and only the four fields that may
    // change are set. The comparison of whole entries then catches a close that touches another
    // one.
    IntentoModel esperada = abierta;
    const IntentoModel cerrada = *leida();
    ASSERT_TRUE(cerrada.cerradoEn);
    EXPECT_GE(*cerrada.cerradoEn, antes);
    esperada.estado = IntentoModel::kCerrado;
    esperada.resultado = QStringLiteral("guardada");
    esperada.ventaId = 55;
    // Copied from the result because the exact moment can't be known beforehand; its lower limit
    // was checked above.
    esperada.cerradoEn = cerrada.cerradoEn;
    EXPECT_EQ(cerrada, esperada);
    EXPECT_TRUE(run(AttemptJournal::inciertos()).empty());
    EXPECT_FALSE(run(AttemptJournal::abierto(id)));

    onStorageNow([id](DbHandle& h) {
        // No sale is passed this time, and the 55 of the first close must survive. The new state
        // is uncertain, so the entry also has to come back among the uncertain ones.
        h.writeTxnSync([&] { AttemptJournal::cerrarEn(h, id, IntentoModel::kIncierto, "otra vez"); });
    });
    const IntentoModel otraVez = *leida();
    EXPECT_EQ(otraVez.ventaId, 55);
    EXPECT_EQ(otraVez.resultado, QStringLiteral("otra vez"));
    EXPECT_EQ(etiquetas(run(AttemptJournal::inciertos())), QStringList{"nota incierta"});

    // An entry the journal lacks: nothing is written, nothing fails.
    onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] { AttemptJournal::cerrarEn(h, 9999, IntentoModel::kCerrado, "nada"); });
    });
    // Still one entry: closing id 9999 must not have inserted a row.
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return intentoModels(h).count(); }), 1);
}

// Each case makes one change to the cart and says whether it becomes another sale. A brief that is
// too strict would miss a cashier's retry and one that is too loose would take a new sale for an
// old attempt.
TEST_F(AttemptJournalReadsTest, TheCartsBriefChangesWithWhatMakesItAnotherSaleAndOnlyWithThat) {
    const QString base = AttemptJournal::huellaDeVenta(carro());
    const struct {
        const char* cambio;
        std::function<void(VentaModel&)> hacer;
        bool otraVenta;
    } casos[] = {
        {"a quantity", [](VentaModel& v) { v.items[0].cantidad = 1; }, true},
        {"a price by a cent", [](VentaModel& v) { v.items[0].precioUnitario = 4.36; }, true},
        {"a discount", [](VentaModel& v) { v.items[0].descuentoUnitario = 0.10; }, true},
        {"a rate", [](VentaModel& v) { v.items[0].itbms = 0.10; }, true},
        {"a product", [](VentaModel& v) { v.items[0].id = 103; }, true},
        {"a description", [](VentaModel& v) { v.items[0].descripcion = "Café en grano"; }, true},
        {"no description at all", [](VentaModel& v) { v.items[0].descripcion = std::nullopt; }, true},
        {"a line more", [](VentaModel& v) { v.items.push_back(v.items[1]); }, true},
        {"the payment type", [](VentaModel& v) { v.tipoPago = "01"; }, true},
        {"the customer", [](VentaModel& v) { v.cliente = 4; }, true},
        {"the receiver's name", [](VentaModel& v) { v.consumidorFinal = std::nullopt; }, true},
        {"the total", [](VentaModel& v) { v.precioTotal = 11.55; }, true},
        {"a price below the cent", [](VentaModel& v) { v.items[0].precioUnitario = 4.3500001; }, false},
        {"its number and CUFE",
         [](VentaModel& v) {
             // Number and CUFE belong to the attempt and not to the cart, so a retry under another
             // number must still be recognised.
             v.numeroFactura = numero(40);
             v.cufe = "FE0120000155596713-2-2015-0000";
         },
         false},
        {"when it was rung",
         [](VentaModel& v) { v.fechaCreacion = QDateTime::currentDateTime().addDays(-1); }, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cambio);
        const VentaModel otro = carro(c.hacer);
        // The brief and the direct comparison of documents must give the same answer, since
        // entries without a brief are recognised by their document. A price of 4.3500001 is still
        // 435 cents for both.
        EXPECT_EQ(AttemptJournal::huellaDeVenta(otro) != base, c.otraVenta);
        EXPECT_EQ(!AttemptJournal::mismaVenta(otro, carro()), c.otraVenta);
    }
}

TEST_F(AttemptJournalReadsTest, AnEntryWithoutTheCartsBriefIsStillRecognisedByItsDocument) {
    entrada("carro B incierto", IntentoModel::kFactura, 21,
            carro([](VentaModel& v) { v.items[0].cantidad = 3; }), IntentoModel::kIncierto);
    // Stored after cart B, so the search can't succeed by simply taking the first entry that lacks
    // a brief.
    const int64_t antigua =
        entrada("carro A de antes", IntentoModel::kFactura, 20, carro(), IntentoModel::kIncierto);
    // A file of the version before the brief: the column and its index were not there.
    Database::resetForTesting();
    // The index goes first, because SQLite refuses to drop a column that an index still uses.
    // Database was reset just before, so the next call opens the altered file and upgrades it.
    rawExec("DROP INDEX \"IntentoModel_huella\"; ALTER TABLE \"IntentoModel\" DROP COLUMN \"huella\"");
    // Opened again, the column is added empty for the entries written before.
    EXPECT_FALSE(onStorageNow([antigua](DbHandle& h) { return intentoModels(h).get(antigua)->huella; }));
    // Neither old entry has a brief now, so the answer comes from comparing documents: cart A
    // finds its own entry and passes over cart B, which has a lower id.
    EXPECT_EQ(etiquetas(run(AttemptJournal::porConfirmarDe(carro()))), QStringList{"carro A de antes"});
    EXPECT_EQ(
        etiquetas(run(AttemptJournal::porConfirmarDe(carro([](VentaModel& v) { v.items[0].cantidad = 3; })))),
        QStringList{"carro B incierto"});
    // Another payment type fits neither document. The comparison must not fall back to an entry
    // that is merely similar.
    EXPECT_EQ(etiquetas(run(AttemptJournal::porConfirmarDe(carro([](VentaModel& v) { v.tipoPago = "01"; })))),
              QStringList{});
    // One written now beside it carries its brief; the older one is still the oldest of the cart.
    const int64_t nueva =
        entrada("carro A de ahora", IntentoModel::kFactura, 22, carro(), IntentoModel::kIncierto);
    EXPECT_TRUE(onStorageNow([nueva](DbHandle& h) { return intentoModels(h).get(nueva)->huella; }));
    // Both entries describe the same cart, and the one that carries the brief is the one returned.
    EXPECT_EQ(etiquetas(run(AttemptJournal::porConfirmarDe(carro()))), QStringList{"carro A de ahora"});
}

// Each kind of damage is tried on a cart, a note and, where it makes one unreadable, a
// cancellation. Every damaged entry has a sound twin stored after it, so a read that gave up at
// the first bad row would miss the twin.
TEST_F(AttemptJournalReadsTest, AnEntryThatCannotBeReadIsLeftOutAndTheOthersAreRead) {
    const struct {
        const char* dano;
        const char* set;
        bool anulacionIlegible;  // a cancellation needs no document of its own
    } casos[] = {
        {"a text where a flag belongs", "\"autorizado\" = 'sí'", true},
        {"a text where a date belongs", "\"abiertoEn\" = 'ayer'", true},
        {"a document that is not one", "\"documento\" = 'garbage'", false},
        {"a number of eleven digits", "\"numero\" = '12345678901'", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dano);
        // Called by hand to give each kind of damage an empty journal. The pairs stay balanced,
        // because the test framework makes the first SetUp and the last TearDown.
        TearDown();
        SetUp();
        // The ids of the previous round mean nothing in the new database. Left in the map, they
        // could mislabel an entry or become its first element, which is used below.
        _etiquetas.clear();
        VentaModel nota = carro();
        nota.facturaId = 7;
        nota.facturaCufe = factura(7, 7).cufe;
        // Each read meets a damaged entry before its sound twin.
        for (const char* cual : {"dañada", "sana"}) {
            const QString e = QString::fromUtf8(cual);
            const bool danada = e == QStringLiteral("dañada");
            const int64_t a =
                entrada("carro " + e, IntentoModel::kFactura, 20, carro(), IntentoModel::kIncierto);
            const int64_t n =
                entrada("nota " + e, IntentoModel::kNotaCredito, 21, nota, IntentoModel::kIncierto);
            // The entries are stored whole and damaged afterwards, so each differs from its twin
            // in the one column alone.
            if (danada) {
                danar(a, QString::fromUtf8(c.set));
                danar(n, QString::fromUtf8(c.set));
            }
            // A cancellation whose document is garbage can still be read and would turn up in the
            // lists below as a second answer. For that damage only the sound one is stored.
            if (danada && !c.anulacionIlegible) continue;
            const int64_t x =
                entrada("anulación " + e, IntentoModel::kAnulacion, 7, factura(7, 7), IntentoModel::kAbierto);
            if (danada) danar(x, QString::fromUtf8(c.set));
        }
        EXPECT_EQ(etiquetas(run(AttemptJournal::inciertos())), (QStringList{"carro sana", "nota sana"}));
        EXPECT_EQ(etiquetas(run(AttemptJournal::porConfirmarDe(carro()))), QStringList{"carro sana"});
        EXPECT_EQ(etiquetas(run(AttemptJournal::notasYAnulacionesDe(factura(7, 7)))),
                  (QStringList{"nota sana", "anulación sana"}));
        EXPECT_EQ(etiquetas(run(AttemptJournal::abiertosDe(IdentidadDocumento::de(factura(7, 7), tienda())))),
                  QStringList{"anulación sana"});
        // By id: none for the damaged one, which stops no read of another.
        const int64_t danada = _etiquetas.begin()->first;
        EXPECT_EQ(etiquetas(run(AttemptJournal::abierto(danada))), QStringList{});
        // One note counts, the sound one; its damaged twin neither adds to the result nor makes
        // the read fail.
        EXPECT_EQ(run(AttemptJournal::notasSinAsentar(factura(7, 7))).size(), 1u);
    }
}

// Builds by hand the file that an interrupted clearing leaves, opens the database over it and
// expects the entry back in the journal, the cart still recognised and the file gone.
TEST_F(AttemptJournalReadsTest, AClearingsPendingEntryWrittenBeforeTheBriefIsTakenBackAndRecognised) {
    // The file a clearing of the version before leaves when a kill stops it: each entry's columns,
    // the cart's brief not among them.
    IntentoModel i = AttemptJournal::de(IntentoModel::kFactura, numero(20), carro(), tienda());
    i.solicitud = QStringLiteral("{\"gdgen\":{}}");
    i.estado = IntentoModel::kIncierto;
    // Removed before encoding, so that no trace of the brief reaches the file.
    i.huella = std::nullopt;
    const SchemaInfo& schema = IntentoModel::schema();
    std::vector<SqlValue> columnas = IntentoModel::schema().encode(i);
    // Link columns follow the properties, so a position below propertyCount is a property and the
    // ones after it are links. The loop below depends on that order.
    for (SqlValue& l : IntentoModel::schema().encodeLinks(i)) columnas.push_back(std::move(l));
    nlohmann::ordered_json fila = nlohmann::ordered_json::array();
    for (int p = 0; p < int(columnas.size()); ++p) {
        // The column is left out altogether, not written as null, so the row is one value shorter
        // than the present schema and the later columns move up by one.
        if (p < schema.propertyCount() && schema.propertyAt(p).name == QLatin1String("huella")) continue;
        const SqlValue& v = columnas[size_t(p)];
        // Integers are written bare, reals under the key r and texts as base64 under t, so each
        // value keeps its SQL type through JSON. Whatever is left becomes null.
        if (const int64_t* n = std::get_if<int64_t>(&v))
            fila.push_back(*n);
        else if (const double* d = std::get_if<double>(&v))
            fila.push_back({{"r", *d}});
        else if (const SqlText* t = std::get_if<SqlText>(&v))
            fila.push_back({{"t", t->utf8.toBase64().toStdString()}});
        else
            fila.push_back(nullptr);
    }
    // Closed before the file is written, so that the opening made by the read below is the one
    // that finds it.
    Database::resetForTesting();
    QDir().mkpath(QFileInfo(AttemptJournal::archivoDeBorrado()).absolutePath());
    QFile archivo(AttemptJournal::archivoDeBorrado());
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    // The file holds an array of rows, here with a single one.
    archivo.write(QByteArray::fromStdString(nlohmann::ordered_json::array({fila}).dump()));
    archivo.close();
    archivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // The next opening takes it back; the press of the same cart finds it.
    const std::optional<IntentoModel> hallada = run(AttemptJournal::porConfirmarDe(carro()));
    ASSERT_TRUE(hallada);
    EXPECT_EQ(hallada->numero, numero(20));
    // Still without a brief after being taken in, which shows that the entry was matched by its
    // document.
    EXPECT_FALSE(hallada->huella);
    // Must be gone once its entries are in the journal, or the next opening would find it again.
    EXPECT_FALSE(QFile::exists(AttemptJournal::archivoDeBorrado()));
}

TEST_F(AttemptJournalReadsTest, ABackupWrittenBeforeTheCartsBriefIsRestoredAndItsEntryRecognised) {
    // Stored with its brief, unlike the copy of it that the restore brings back.
    entrada("carro A de antes", IntentoModel::kFactura, 20, carro(), IntentoModel::kIncierto);
    run(Database().createBackUp());
    // The column is dropped from a copy, so the backup made by createBackUp stays as it was
    // written.
    const QString copia = numbered_documents::scratchIn("journal-reads", "antes-de-la-huella.sqlite");
    // QFile::copy refuses to overwrite, so a copy left by an earlier run would make the next step
    // fail.
    QFile::remove(copia);
    ASSERT_TRUE(QFile::copy(Database::backupPath(), copia));
    // The backup as the version before the brief wrote it.
    rawExec(copia, "DROP INDEX \"IntentoModel_huella\"; ALTER TABLE \"IntentoModel\" DROP COLUMN \"huella\"");
    // Refused before for the missing column; taken now, its entry read without the brief.
    ASSERT_TRUE(run(Database().restoreDB(copia)));
    const std::optional<IntentoModel> hallada = run(AttemptJournal::porConfirmarDe(carro()));
    ASSERT_TRUE(hallada);
    EXPECT_EQ(hallada->numero, numero(20));
    // The entry in the live database had a brief before the restore. Its absence proves that this
    // one came out of the copy.
    EXPECT_FALSE(hallada->huella);
    // Both files lie outside the database file itself, so the test removes them on its own.
    QFile::remove(copia);
    QFile::remove(Database::backupPath());
}

}  // namespace attempt_journal_reads_test
