/*
 * Exercises clearing, backing up and restoring the data, each run as a table of cases with its own
 * signed-in profile and obstacle, and then a restore whose file changed after its review. Every
 * case compares the returned outcome with what is left in the database and on disk. Backups, the
 * document archive and the session lie outside the test database, so the fixture and the tests
 * clean them up themselves. Failures are provoked by putting directories where a file has to be
 * written.
 */
#include "controller/data_maintenance.h"

#include <QDir>
#include <QFileInfo>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/user_passwords.h"
#include "helper/password_hash.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/estado_documento.h"

namespace data_maintenance_test {

using kestrova::test::run;

class DataMaintenanceTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        authController().setSesion(std::nullopt);
        // The backup is a separate file that a fresh database does not remove; a leftover one
        // would satisfy the existence and size checks.
        QFile::remove(Database::backupPath());
    }
    void TearDown() override {
        authController().setSesion(std::nullopt);
        // backupImposible turns the ".part" path into a directory with content, which
        // QFile::remove could not delete.
        QDir(Database::backupPath() + ".part").removeRecursively();
        QFile::remove(Database::backupPath());
        ControllerFixture::TearDown();
    }
    // A stored user, signed in, whose password is "clave".
    static void enSesion(const QString& perfil) {
        const UsuarioModel u = usuario(1, "Ana", perfil);
        ASSERT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave"))));
        ASSERT_EQ(run(iniciarSesionConClave(*u.correo, "clave")).resultado,
                  InicioDeSesion::Resultado::iniciada);
    }
    static void agregarProducto(const QString& codigo = "P1") {
        ProductoModel p;
        p.descripcion = "Producto " + codigo;
        p.codigoPrincipal = codigo;
        p.estado = "ACT";
        run(Database().agregarProducto(p));
    }
    static size_t productos() { return run(Database().obtenerProductos()).size(); }
    // An issued invoice, which a clearing archives before removing it.
    static void agregarFactura() {
        VentaModel v;
        v.numeroFactura = QStringLiteral("0000000001");
        v.cufe = QStringLiteral("CUFE-0000000001");
        v.estado = almacenado(EstadoDocumento::autorizada);
        v.precioTotal = 10.7;
        v.fechaCreacion = QDateTime::currentDateTime();
        // Written straight through the storage handle in a synchronous transaction, so the invoice
        // is stored when the helper returns.
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).put(v); }); });
    }
    static size_t ventas() {
        return onStorageNow([](DbHandle& h) { return ventaModels(h).findAll().size(); });
    }
    // Something in the way of the new copy makes the backup fail.
    static void backupImposible() { QDir().mkpath(Database::backupPath() + ".part/estorbo"); }
};

TEST_F(DataMaintenanceTest, ClearingRemovesNothingUnlessEveryCheckPasses) {
    using R = BorradoDeDatos::Resultado;
    struct Caso {
        const char* nombre;
        const char* perfil;  // none: nobody signed in and no user stored (first set-up)
        QString clave;
        bool conBackup;
        bool backupFalla;
        bool archivoFalla;  // the archive of the issued documents cannot be written
        R esperado;
    };
    // The rows isolate one check each: the User profile comes with the right password, and the
    // failing backup with an administrator. "cleared without a backup" also blocks the backup
    // path, which shows that no backup is tried when none was asked for.
    const Caso casos[] = {
        {"profile User", "User", "clave", true, false, false, R::sinPermiso},
        {"wrong password", "Admin", "otra", true, false, false, R::claveIncorrecta},
        {"no password", "Admin", "", false, false, false, R::claveIncorrecta},
        {"backup failed", "Admin", "clave", true, true, false, R::backupFallido},
        {"archive failed", "Admin", "clave", false, false, true, R::archivoFallido},
        {"cleared after a backup", "Admin", "clave", true, false, false, R::borrados},
        {"cleared without a backup", "Super Admin", "clave", false, true, false, R::borrados},
        {"first set-up asks no password", nullptr, "", false, false, false, R::borrados},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Every row needs an empty database and no session. The framework has already run SetUp
        // once, so the teardown comes first.
        TearDown();
        SetUp();
        if (c.perfil) enSesion(c.perfil);
        agregarProducto();
        agregarFactura();
        if (c.backupFalla) backupImposible();
        // A directory with content at the archive's own path keeps the file from being written
        // there.
        if (c.archivoFalla) QDir().mkpath(DocumentArchive::filePath() + "/estorbo");

        const BorradoDeDatos borrado = run(borrarTodosLosDatos(c.clave, c.conBackup));
        EXPECT_EQ(borrado.resultado, c.esperado);
        const bool borrados = c.esperado == R::borrados;
        // One product and one invoice were stored above, so any refusal or failure must leave
        // exactly one of each.
        EXPECT_EQ(productos(), borrados ? 0u : 1u);
        EXPECT_EQ(ventas(), borrados ? 0u : 1u);
        // QFileInfo gives size 0 for a missing file, so this one comparison covers both a missing
        // and an empty backup.
        EXPECT_EQ(QFileInfo(Database::backupPath()).size() > 0, borrados && c.conBackup);
        // Only the two failures carry a text; refusals and success leave it empty.
        EXPECT_EQ(borrado.detalle.isEmpty(),
                  c.esperado != R::backupFallido && c.esperado != R::archivoFallido);
        if (c.esperado == R::archivoFallido) {
            EXPECT_TRUE(borrado.detalle.contains(QStringLiteral("No se borró nada")))
                << borrado.detalle.toStdString();
        }
        // The fixture does not remove this directory, and it would make the archiving of the next
        // row, "cleared after a backup", fail as well.
        QDir(DocumentArchive::filePath()).removeRecursively();
        if (borrados) {
            // As a first start leaves it: the five payment types, nobody signed in.
            EXPECT_EQ(run(Database().getTiposPago()).size(), 5u);
            EXPECT_FALSE(authController().usuarioEnSesion());
            EXPECT_FALSE(run(Database().hayUsuarios()));
        }
    }
}

TEST_F(DataMaintenanceTest, ABackupNeedsAnAdministratorAndSaysWhyItFailed) {
    using R = CopiaDeDatos::Resultado;
    const struct {
        const char* nombre;
        const char* perfil;
        bool falla;
        R esperado;
    } casos[] = {
        {"profile User", "User", false, R::sinPermiso},
        {"in the way", "Admin", true, R::fallida},
        {"written", "Admin", false, R::hecha},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Same renewal as in the clearing test: a backup written by one row must not be there for
        // the next.
        TearDown();
        SetUp();
        enSesion(c.perfil);
        if (c.falla) backupImposible();
        const CopiaDeDatos copia = run(crearBackup());
        EXPECT_EQ(copia.resultado, c.esperado);
        EXPECT_EQ(copia.detalle.isEmpty(), c.esperado != R::fallida);
        // A failed backup leaves nothing under the final name, so a file found there is a finished
        // copy.
        EXPECT_EQ(QFileInfo::exists(Database::backupPath()), c.esperado == R::hecha);
    }
}

TEST_F(DataMaintenanceTest, ARestoreNeedsAnAdministratorAndAFileAndSaysWhyItFailed) {
    using R = RestauracionDeDatos::Resultado;
    const struct {
        const char* nombre;
        const char* perfil;
        QString archivo;  // "backup" for the backup written first
        R esperado;
    } casos[] = {
        {"profile User", "User", "backup", R::sinPermiso},
        {"no file", "Admin", "", R::cancelada},
        {"no such file", "Admin", "/no/existe.sqlite", R::fallida},
        {"restored", "Admin", "backup", R::restaurada},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        TearDown();
        SetUp();
        enSesion(c.perfil);
        agregarProducto();
        // Taken between the two products, so the backup holds one and the database two. The final
        // count then tells a restore (1) from data left alone (2).
        run(Database().createBackUp());
        agregarProducto("P2");
        const QString archivo = c.archivo == "backup" ? Database::backupPath() : c.archivo;
        const RestauracionDeDatos restaurada = run(restaurarBackup(archivo));
        EXPECT_EQ(restaurada.resultado, c.esperado);
        EXPECT_EQ(restaurada.detalle.isEmpty(), c.esperado != R::fallida);
        EXPECT_EQ(productos(), c.esperado == R::restaurada ? 1u : 2u);
    }
}

TiendaModel tiendaDe(const QString& ruc, const QString& razonSocial) {
    TiendaModel t;
    // The id is fixed, so both stores built here share one record key.
    t.id = 1;
    t.identificacion = ruc;
    t.razonSocial = razonSocial;
    t.secuencial = "0001-001-1";
    return t;
}

// The restore reads the two stores again, not the whole review the user saw: a file replaced by
// another store's backup after its review is still refused, and the reviewed one restores with the
// review's counts.
TEST_F(DataMaintenanceTest, AFileSwappedForAnotherStoresBackupAfterItsReviewIsRefused) {
    using R = RestauracionDeDatos::Resultado;
    enSesion("Admin");
    run(Database().agregarTienda(tiendaDe("8-NT-1-12345", "Otra Tienda S.A.")));
    // The next backup goes to the same path, so this one, of the other store and without products,
    // is copied aside first.
    run(Database().createBackUp());
    const QString otra = QDir::homePath() + "/otra-tienda.sqlite";
    const QString propia = QDir::homePath() + "/propia.sqlite";
    // QFile::copy does not overwrite, so files left by an earlier run would make the copies fail.
    for (const QString& f : {otra, propia}) QFile::remove(f);
    ASSERT_TRUE(QFile::copy(Database::backupPath(), otra));
    run(Database().agregarTienda(tiendaDe("155596713-2-2015", "Kestrova S.A.")));
    agregarProducto("P1");
    run(Database().createBackUp());
    ASSERT_TRUE(QFile::copy(Database::backupPath(), propia));
    // Added after the store's own backup: the file has one product and the database two, as in the
    // restore table.
    agregarProducto("P2");

    const RevisionDeBackup revisada = run(revisarBackup(propia));
    ASSERT_EQ(revisada.resultado, RevisionDeBackup::Resultado::revisada);
    // The reviewed file needs no confirmation, so the refusal below can only come from what
    // replaced it.
    ASSERT_FALSE(revisada.revision.pideConfirmacion());

    ASSERT_TRUE(QFile::remove(propia));
    // Same path, different content: the review handed to the restore now describes a file that is
    // gone.
    ASSERT_TRUE(QFile::copy(otra, propia));
    const RestauracionDeDatos negada = run(restaurarBackup(propia, {}, revisada.revision));
    EXPECT_EQ(negada.resultado, R::fallida);
    EXPECT_TRUE(negada.detalle.contains("necesita su confirmación")) << negada.detalle.toStdString();
    EXPECT_EQ(run(Database().obtenerTienda())->razonSocial, "Kestrova S.A.");
    EXPECT_EQ(productos(), 2u);

    ASSERT_TRUE(QFile::remove(propia));
    // The backup path still holds the store's own backup, the source of the copy that was
    // reviewed, so the review fits the file again.
    ASSERT_TRUE(QFile::copy(Database::backupPath(), propia));
    const RestauracionDeDatos hecha = run(restaurarBackup(propia, {}, revisada.revision));
    EXPECT_EQ(hecha.resultado, R::restaurada) << hecha.detalle.toStdString();
    EXPECT_EQ(hecha.documentosEnArchivo, int(revisada.revision.documentosEnArchivo));
    EXPECT_EQ(productos(), 1u);
    for (const QString& f : {otra, propia}) QFile::remove(f);
}

}  // namespace data_maintenance_test
