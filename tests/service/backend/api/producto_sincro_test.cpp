/*
 * Exercises ProductoSincro between a local database and a simulated back-end: procesarProducto
 * sends one product, refrescarDesdeApi brings in the listing. The shop is stored during set-up,
 * since its tax number is the company key in both directions. Send tests store a product as
 * unsent, script the answer and compare the result text with the stored flag. Refresh tests seed
 * the simulator and check the saved, skipped and total counts, then the local rows, because a
 * refresh adds products but must leave held or deleted ones alone.
 */
#include "service/backend/api/producto_sincro.h"

#include "service/backend/api/backend_exception.h"
#include "support/backend_sim_env.h"
#include "utils/id_generator.h"

namespace producto_sincro_test {

using namespace kestrova::test;

const QString kRuc = QStringLiteral("155-1-2024");

class ProductoSincroTest : public BackendTest {
  protected:
    // The base set-up has to run first, as it prepares the environment the database call relies
    // on.
    void SetUp() override {
        BackendTest::SetUp();
        run(Database().agregarTienda(companyStore(kRuc, QStringLiteral("001-001-1"))));
    }

    // A product stored while offline, so not yet sent.
    static ProductoModel storedProduct(const QString& codigo) {
        ProductoModel p;
        p.id = nextClockId();
        p.descripcion = QStringLiteral("Producto ") + codigo;
        p.codigoPrincipal = codigo;
        p.precioUnitario = 2.5;
        p.estado = QStringLiteral("ACT");
        p.kardex = true;
        // Offline for the insert alone: a product added while connected is stored as already
        // synchronised, and the send tests could not tell whether the send had set the flag.
        isDeviceConnected().set(false);
        run(Database().agregarProducto(p));
        isDeviceConnected().set(true);
        p.esSincronizado = false;
        return p;
    }

    // The product must still be stored, since the result is dereferenced unchecked.
    static bool flagOf(const ProductoModel& p) {
        return run(Database().obtenerProductoPorId(*p.id))->esSincronizado;
    }

    // Price and description differ from those of storedProduct (3 against 2.5, "Remoto" against
    // "Producto ..."), so a refresh that overwrote a held product would show.
    static Json registration(const QString& codigo) {
        return {{"codigoPrincipal", codigo.toStdString()}, {"descripcion", "Remoto"}, {"precioUnitario", 3}};
    }
};

TEST_F(ProductoSincroTest, SendingSetsTheFlagFromTheOutcome) {
    // P-2 exists at the back-end beforehand, so sending it is answered with a 409, which still
    // sets the flag.
    sim.addProduct(kRuc, registration("P-2"));
    const struct {
        const char* name;
        const char* codigo;
        std::optional<Behaviour> behaviour;
        const char* result;
        bool flag;
    } cases[] = {
        {"registered", "P-1", std::nullopt, "sincronizado", true},
        {"already at the back-end", "P-2", std::nullopt, "ya existía (409)", true},
        {"refused", "P-3", Behaviour::refuse(nullptr, "Datos del producto no válidos"),
         "Datos del producto no válidos", false},
    };
    for (const auto& c : cases) {
        const ProductoModel producto = storedProduct(c.codigo);
        if (c.behaviour) sim.script(endpoint::kRegistroProducto, *c.behaviour, 1);
        EXPECT_EQ(run(ProductoSincro::procesarProducto(producto)), QString::fromUtf8(c.result)) << c.name;
        EXPECT_EQ(flagOf(producto), c.flag) << c.name;
    }
    // The comparison is on the text, so it fixes the order of the keys too. Stock, state and
    // kardex are absent: they are not part of what is sent.
    EXPECT_EQ(
        sim.requestsTo(endpoint::kRegistroProducto).first().json().dump(),
        R"({"descripcion":"Producto P-1","idEmpresa":"155-1-2024","precioUnitario":2.5,"codigoPrincipal":"P-1"})");
    // Unlike customers, products are named in the log by their code.
    EXPECT_EQ(loggedAt("INFO").filter("Producto P-1 sincronizado correctamente").size(), 1);
    EXPECT_EQ(
        loggedAt("INFO").filter(QString::fromUtf8("Producto P-2 ya existía en el servidor (409)")).size(), 1);
    EXPECT_EQ(loggedAt("WARNING").filter("Fallo al sincronizar producto P-3").size(), 1);

    // A login that fails is a failure like no connection: recorded, never thrown.
    AdminAuthService::resetForTesting();
    // The login fails before any registration is sent, and the text of that exception becomes the
    // result.
    sim.script(endpoint::kLogin, Behaviour::errorStatus(500, nullptr), 1);
    const ProductoModel offline = storedProduct("P-4");
    EXPECT_EQ(run(ProductoSincro::procesarProducto(offline)),
              QString::fromUtf8(
                  "AdminAuthException(statusCode: 500, message: Login administrativo falló (HTTP 500)., "
                  "details: null)"));
    EXPECT_FALSE(flagOf(offline));
}

TEST_F(ProductoSincroTest, RefreshReadsEveryPageAndSkipsBlankAndHeldCodes) {
    storedProduct("R-0");  // already held locally
    // R-0 to R-100, then a blank code, a missing code and a second R-5: 104 entries, so pages of
    // 100 and 4.
    for (int i = 0; i < 101; ++i) sim.addProduct(kRuc, registration(QStringLiteral("R-%1").arg(i)));
    sim.addProductRaw(kRuc, {{"idProducto", 900}, {"codigoPrincipal", "  "}});
    sim.addProductRaw(kRuc, {{"idProducto", 901}});
    sim.addProduct(kRuc, registration("R-5"));  // listed twice in one refresh

    const RefrescoResultado r = run(ProductoSincro::refrescarDesdeApi());
    // Saved, skipped, total. Skipped are the held R-0, the blank code, the missing code and the
    // second R-5.
    EXPECT_EQ(r, (RefrescoResultado{100, 4, 104}));
    EXPECT_EQ(sim.requestsTo(endpoint::kListarProductos).size(), 2);
    // Pages count from 0, so the second and last request asks for page 1.
    EXPECT_EQ(
        sim.requestsTo(endpoint::kListarProductos).last().target,
        QByteArray("/auth/admin/productos/155-1-2024?page=1&size=100&sort=idProducto%2Cdesc&todos=true"));

    const std::vector<ProductoModel> local = run(Database().obtenerProductos());
    // The 100 products saved plus R-0, which was already held.
    EXPECT_EQ(local.size(), 101u);
    const auto fetched = std::find_if(local.begin(), local.end(),
                                      [](const ProductoModel& p) { return p.codigoPrincipal == "R-9"; });
    ASSERT_NE(fetched, local.end());
    EXPECT_EQ(fetched->precioUnitario, 3.0);
    // The listing says nothing of stock, so a fetched product starts at zero.
    EXPECT_EQ(fetched->cantidadProducto, 0);
    EXPECT_TRUE(fetched->esSincronizado);  // inserted while online

    // The scripted 502 has an HTML body; unlike a failed send, which comes back as text, a failed
    // refresh reaches the caller as an exception.
    EXPECT_THROW(
        {
            sim.script(endpoint::kListarProductos, Behaviour::html502(), 1);
            run(ProductoSincro::refrescarDesdeApi());
        },
        AdminApiException);
}

// The back-end carries no ITBMS rate, discount or stock: a refresh never takes them from a product held
// here, and one it brings in has no rate at all (never a guessed 0 %), so it cannot be sold until it has
// one.
TEST_F(ProductoSincroTest, ARefreshKeepsTheLocalFiscalFieldsAndGuessesNoRate) {
    ProductoModel held = storedProduct("F-1");
    held.itbms = 0.15;
    held.descuentoUnitario = 0.5;
    held.cantidadProducto = 12;
    // storedProduct sets this to true; turning it off gives the row a value that a refresh filling
    // in defaults would be likely to disturb.
    held.kardex = false;
    run(Database().actualizarProducto(held, SyncFlag::asGiven));
    // Read back rather than taken from `held`, so the comparison after the refresh covers the
    // whole stored row and nothing that the update itself changed.
    const ProductoModel before = *run(Database().obtenerProductoPorId(*held.id));
    sim.addProduct(kRuc, registration("F-1"));
    sim.addProduct(kRuc, registration("F-2"));

    // F-2 is saved and the held F-1 is skipped.
    EXPECT_EQ(run(ProductoSincro::refrescarDesdeApi()), (RefrescoResultado{1, 1, 2}));
    EXPECT_EQ(*run(Database().obtenerProductoPorId(*held.id)), before);
    const std::vector<ProductoModel> local = run(Database().obtenerProductos(QStringLiteral("F-2")));
    ASSERT_EQ(local.size(), 1u);
    // No value, as distinct from a rate of zero, which would be a valid rate and let the product
    // be sold.
    EXPECT_EQ(local[0].itbms, std::nullopt);
    EXPECT_EQ(local[0].descuentoUnitario, 0.0);
}

// The back-end keeps listing a product deleted here: the refresh passes over it, also after a restart.
TEST_F(ProductoSincroTest, ADeletedProductStaysDeletedThroughARefresh) {
    for (const char* codigo : {"D-1", "D-2", "D-3"}) sim.addProduct(kRuc, registration(codigo));
    EXPECT_EQ(run(ProductoSincro::refrescarDesdeApi()), (RefrescoResultado{3, 0, 3}));
    // Looks through the products the application would list, so a deleted one gives no value.
    const auto porCodigo = [](const QString& codigo) -> std::optional<ProductoModel> {
        for (const ProductoModel& p : run(Database().obtenerProductos()))
            if (p.codigoPrincipal == codigo) return p;
        return std::nullopt;
    };
    run(Database().eliminarProducto(*porCodigo("D-2")->id));
    ASSERT_FALSE(porCodigo("D-2"));

    // Emptied so that the line looked for below can come from the second refresh alone.
    logged.clear();
    // D-1 and D-3 are skipped as held, D-2 as deleted.
    EXPECT_EQ(run(ProductoSincro::refrescarDesdeApi()), (RefrescoResultado{0, 3, 3}));
    EXPECT_FALSE(porCodigo("D-2"));
    EXPECT_TRUE(logged.contains("FINE Producto D-2 omitido al refrescar: borrado en este equipo"))
        << logged.join("\n").toStdString();

    // Reopening stands for the restart: the deletion has to be remembered in the database and not
    // just in memory.
    Database::resetForTesting();
    sim.addProduct(kRuc, registration("D-4"));
    // D-4 is new and saved, which shows that the refresh still brings products in while it passes
    // over D-2.
    EXPECT_EQ(run(ProductoSincro::refrescarDesdeApi()), (RefrescoResultado{1, 3, 4}));
    EXPECT_FALSE(porCodigo("D-2"));
    EXPECT_TRUE(porCodigo("D-4"));
}

TEST_F(ProductoSincroTest, TheTaxNumberIsOneSegmentOfTheListingPath) {
    TiendaModel tienda = *run(Database().obtenerTienda());
    // A space and a slash: left as they are, the slash would split the number into two path
    // segments.
    tienda.identificacion = QStringLiteral("8 1/2");
    run(Database().agregarTienda(tienda));
    sim.addProduct(QStringLiteral("8 1/2"), registration("S-1"));
    // One product saved means the simulator turned the encoded segment back into the tax number it
    // was seeded under.
    EXPECT_EQ(run(ProductoSincro::refrescarDesdeApi()), (RefrescoResultado{1, 0, 1}));
    // The question mark is part of the check, since it shows that the path ends right after the
    // number.
    EXPECT_TRUE(sim.requestsTo(endpoint::kListarProductos)
                    .first()
                    .target.startsWith("/auth/admin/productos/8%201%2F2?"));
}

// The back-end's answer may come after the product changed here: a sale's stock, an edit and a delete
// made meanwhile all stand, and only an unchanged product takes the flag the send earned.
TEST_F(ProductoSincroTest, ALateAnswerKeepsWhatChangedMeanwhile) {
    enum class Meanwhile { sale, edit, deletion };
    const struct {
        const char* name;
        Meanwhile change;
    } cases[] = {
        {"a sale", Meanwhile::sale}, {"an edit", Meanwhile::edit}, {"a delete", Meanwhile::deletion}};
    // Numbers the products L-0 to L-2 and, once raised, is the count of registration requests
    // expected so far.
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProductoModel p = storedProduct(QStringLiteral("L-%1").arg(sent));
        p.cantidadProducto = 10;
        // Gives the product its stock before the send without marking it as synchronised, so a
        // flag seen later was earned by the send.
        run(Database().actualizarProducto(p, SyncFlag::keepUnsent));
        // Holds the answer back so that the change below is made while the send is under way.
        sim.script(endpoint::kRegistroProducto, Behaviour::normal().after(300), 1);
        bool done = false;
        // The product and the pointer are parameters, not captures, because the lambda object is
        // gone after this statement while the coroutine still runs.
        auto sending = [](ProductoModel p, bool* done) -> QCoro::Task<void> {
            co_await ProductoSincro::procesarProducto(std::move(p));
            *done = true;
        }(p, &done);
        ++sent;
        // The request has arrived and carries the old state; from here until the answer the
        // product changes locally.
        ASSERT_TRUE(spinUntil([&] { return sim.requestsTo(endpoint::kRegistroProducto).size() == sent; }));
        // A sale line is a copy of the product with the quantity sold.
        ProductoModel linea = p;
        linea.cantidad = 3;
        switch (c.change) {
            case Meanwhile::sale:
                run(Database().descontarStock({linea}));
                break;
            case Meanwhile::edit: {
                ProductoModel editado = p;
                editado.descripcion = QStringLiteral("Editado");
                run(Database().actualizarProducto(editado, SyncFlag::keepUnsent));
                break;
            }
            case Meanwhile::deletion:
                run(Database().eliminarProducto(*p.id));
                break;
        }
        ASSERT_TRUE(spinUntil([&] { return done; }));
        const std::optional<ProductoModel> stored = run(Database().obtenerProductoPorId(*p.id));
        switch (c.change) {
            case Meanwhile::sale:
                ASSERT_TRUE(stored);
                // 10 in stock less the 3 sold: the answer must not write back the 10 from the copy
                // that was sent.
                EXPECT_EQ(stored->cantidadProducto, 7);
                // Stock is not part of the registration, so a sale does not make the product one
                // that has to be sent again.
                EXPECT_TRUE(stored->esSincronizado);
                break;
            case Meanwhile::edit:
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->descripcion, "Editado");
                EXPECT_FALSE(stored->esSincronizado) << "the edit has still to be sent";
                break;
            case Meanwhile::deletion:
                // The successful answer must not bring the deleted row back.
                EXPECT_FALSE(stored);
                break;
        }
    }
}

}  // namespace producto_sincro_test
