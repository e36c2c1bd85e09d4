/*
 * Runs the company enrolment of SyncService against a simulated back-end and checks what it leaves
 * in the local database. A test queues an answer, sends the enrolment through run(), and then
 * reads the store and the certificate back through Database. The store row and the certificate are
 * treated as two separate writes: the cases show either one landing without the other, and the
 * returned text or outcome telling the caller how it went. Failure cases also look at the SEVERE
 * log records, because several different causes give the same plain "error".
 */
#include "service/backend/api/sync_service.h"

#include "helper/certificate_password.h"
#include "support/backend_sim_env.h"
#include "support/test_certificates.h"

namespace sync_service_test {

using namespace kestrova::test;

// Without its dashes this gives 15512024, the user id under which the certificate is expected to
// be stored.
const QString kRuc = QStringLiteral("155-1-2024");

class SyncServiceTest : public BackendTest {
  protected:
    // The values enrolment may replace differ from those in the answers, so a test can tell a kept
    // field from an overwritten one. The sequence and the printer are not part of the answer and
    // have to survive an enrolment unchanged.
    static TiendaModel store() {
        TiendaModel t;
        t.id = 1;
        t.identificacion = kRuc;
        t.secuencial = QStringLiteral("001-002-5");
        t.correo = QStringLiteral("viejo@empresa.test");
        t.tipoContribuyente = QStringLiteral("1");
        t.passwordAdmin = QStringLiteral("antigua");
        t.vimpresora = QStringLiteral("Caja 1");
        return t;
    }
    static void addStore() { run(Database().agregarTienda(store())); }
    static std::optional<TiendaModel> storedStore() { return run(Database().obtenerTienda()); }
    static std::optional<FirmaModel> storedCertificate() { return run(Database().obtenerFirma()); }

    // The tax number serves as both user name and password of the request. The fixed "001" goes
    // out as sucursal and "002" as ptoEmision.
    QString enrol(const QString& adminPassword, const QString& ruc = kRuc) {
        return run(SyncService::validateCompany(ruc, "001", "002", adminPassword));
    }

    // An enrolment answer as the back-end gives it, for scripted answers.
    static Json answer(const QByteArray& p12, const QString& password) {
        // tipoContribuyente is a number here although the store keeps it as text, and the location
        // comes in two parts that the store joins into one. The certificate travels as Base64 text
        // beside its own password. Tests erase or replace single members of this object to get a
        // damaged answer.
        return {{"empresa",
                 {{"correoPrincipal", "nuevo@empresa.test"},
                  {"digitoVerificador", "07"},
                  {"direccion", "Vía España"},
                  {"razonSocialempresa", "ACME, S.A."},
                  {"telefonoPrincipal", "300-0000"},
                  {"subscriptionKey", "clave-primaria;clave-secundaria"},
                  {"tipoContribuyente", 2},
                  {"ubicacionGeografica", {{"nombre", "COLÓN-COLÓN-BARRIO NORTE"}, {"secuencial", "3-1-1"}}},
                  {"codigoSeguridadQr", "QR-123"}}},
                {"coordenadas", "9.35,-79.90"},
                {"certificado",
                 {{"archivoCertificado", p12.toBase64().toStdString()}, {"clave", password.toStdString()}}}};
    }
    // The container and the answer are given the same password, so the certificate can be opened
    // with what the answer says.
    static Json goodAnswer() { return answer(makePkcs12(Pkcs12Kind::modern, "clave-p12"), "clave-p12"); }
    void answerWith(const Json& body, int status = 200) {
        // The count of 1 uses the script up with a single request, so an answer queued for one
        // case cannot serve the next one.
        sim.script(endpoint::kSynchronize, Behaviour::custom(status, QByteArray::fromStdString(body.dump())),
                   1);
    }
};

// The full success path with the simulator's own answer: what was sent, what the store and the
// certificate rows hold afterwards, and what the database files show on disk.
TEST_F(SyncServiceTest, EnrolmentStoresTheCompanyAndItsCertificate) {
    addStore();
    const QString adminPassword = sim.config().adminPassword;
    EXPECT_EQ(enrol(adminPassword), "exito");

    const RecordedRequest sent = sim.requestsTo(endpoint::kSynchronize).first();
    // Comparing the serialized text instead of picked fields also catches a member that is
    // missing, added or of another type.
    EXPECT_EQ(sent.body.toStdString(), Json({{"username", kRuc.toStdString()},
                                             {"password", kRuc.toStdString()},
                                             {"passwordAdmin", adminPassword.toStdString()},
                                             {"ptoEmision", "002"},
                                             {"sucursal", "001"}})
                                           .dump());
    // The credentials are in the body, so no Authorization header goes with this request.
    EXPECT_FALSE(sent.header("Authorization"));

    const SimConfig& config = sim.config();
    // Dereferencing the optional relies on addStore() having run at the start of the test.
    const TiendaModel t = *storedStore();
    EXPECT_EQ(t.razonSocial, config.razonSocial);
    EXPECT_EQ(t.correo, config.correo);
    EXPECT_EQ(t.digitoVerificador, config.digitoVerificador);
    EXPECT_EQ(t.direccion, config.direccion);
    EXPECT_EQ(t.telefono, config.telefono);
    // The number 2 of the answer is stored as the text "2", replacing the "1" the store began
    // with.
    EXPECT_EQ(t.tipoContribuyente, "2");
    EXPECT_EQ(t.coordenadas, config.coordenadas);
    // The name of the location and its sequence are joined with " / " into one field.
    EXPECT_EQ(t.ubicacion, QString::fromUtf8("PANAMÁ-PANAMÁ-BELLA VISTA / 8-8-7"));
    EXPECT_EQ(t.subscriptionKey, config.subscriptionKey);
    EXPECT_EQ(t.passwordAdmin, adminPassword);
    EXPECT_EQ(t.secuencial, "001-002-5");  // never touched by enrolment
    EXPECT_EQ(t.vimpresora, QString("Caja 1"));

    const FirmaModel firma = *storedCertificate();
    // The id is the tax number with its dashes removed: 155-1-2024 becomes 15512024.
    EXPECT_EQ(firma.usuarioId, int64_t(15512024));
    EXPECT_EQ(firma.code, config.codigoSeguridadQr);
    EXPECT_EQ(firma.certificado, QString::fromLatin1(sim.certificate().toBase64()));
    // The certificate's password is decrypted with the row's own iv and user id, so this fails if
    // enrolment encrypted it under another id than the one it stored.
    EXPECT_EQ(run(aesDecryptString(*firma.passwordCifrado, *firma.iv, firma.usuarioId)),
              config.certificatePassword);

    // The API key and both passwords are sealed at rest.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    // The pending writes were flushed just before. Had they still been in memory, the search below
    // would find no secret in the files and prove nothing.
    QByteArray files;
    // SQLite may hold the latest commits only in the write-ahead log, so the main file alone is
    // not enough.
    for (const char* suffix : {"", "-wal"}) {
        QFile file(databaseFile() + suffix);
        // A missing log file is simply skipped; the assertion after the loop makes sure that
        // something was read.
        if (file.open(QIODevice::ReadOnly)) files += file.readAll();
    }
    ASSERT_FALSE(files.isEmpty());
    // The subscription key is a list separated by semicolons, and its first part is searched for.
    // Looking for a part also finds it where the whole list was split up.
    for (const QString& secret :
         {config.subscriptionKey.section(u';', 0, 0), adminPassword, config.certificatePassword})
        EXPECT_FALSE(files.contains(secret.toUtf8())) << secret.toStdString();
}

// Every row starts from the same store, and the cases can share one database because none of them
// may change it. A status of 201 fails even with a complete, valid answer, so success needs
// exactly the expected status and not just one of the 2xx group.
TEST_F(SyncServiceTest, RefusalsAndFailuresStoreNothing) {
    addStore();
    const TiendaModel before = *storedStore();
    const struct {
        const char* name;
        // Queues the answer for the case. An empty function leaves the simulator to answer by
        // itself, which is how the wrong administrator password gets its refusal.
        std::function<void()> script;
        QString adminPassword;
        QString result;
        const char* severe;  // nullptr: no SEVERE record
    } cases[] = {
        {"wrong administrator password", [] {}, "equivocada",
         QString::fromUtf8("La contraseña de administrador no es correcta."), nullptr},
        {"observation",
         [&] {
             // The status is 200, yet a text under observacion is a refusal: it becomes the result
             // word for word, and nothing is logged as SEVERE.
             answerWith({{"observacion", "Empresa inactiva"}});
         },
         "x", "Empresa inactiva", nullptr},
        {"status 201", [&] { answerWith(goodAnswer(), 201); }, "x", "error", "Error registrando el usuario"},
        {"status 500",
         [&] {
             answerWith({{"message", "caído"}}, 500);
         },
         "x", "error", "Error registrando el usuario"},
        {"not JSON", [&] { sim.script(endpoint::kSynchronize, Behaviour::garbage(), 1); }, "x", "error",
         "Fallo en la validación de la empresa"},
        {"not an object", [&] { answerWith(Json::array({1})); }, "x", "error",
         "Fallo en la validación de la empresa"},
        {"observation not a text",
         [&] {
             // The member is there but is a number, so it cannot be shown as a refusal and the
             // answer counts as invalid.
             answerWith({{"observacion", 5}});
         },
         "x", "error", "Fallo en la validación de la empresa"},
        {"no answer in time",
         [&] {
             // The limit is cut to 200 ms so that the hanging request ends quickly. As this is the
             // last row, no other case runs under the short limit.
             BackendTimeouts::current().enrolment = std::chrono::milliseconds(200);
             sim.script(endpoint::kSynchronize, Behaviour::hang(), 1);
         },
         "x", "error", "Fallo en la validación de la empresa"},
    };
    for (const auto& c : cases) {
        // Records of the previous case would otherwise be counted for this one.
        logged.clear();
        c.script();
        EXPECT_EQ(enrol(c.adminPassword), c.result) << c.name;
        // The whole row is compared, so a change to any field the model compares shows up,
        // including the administrator password just sent.
        EXPECT_EQ(*storedStore(), before) << c.name;
        EXPECT_FALSE(storedCertificate()) << c.name;
        const QStringList severe = loggedAt("SEVERE");
        if (c.severe) {
            // Exactly one record has to contain the expected text, so a failure logged twice is
            // caught as well.
            EXPECT_EQ(severe.filter(c.severe).size(), 1) << c.name;
        } else {
            EXPECT_TRUE(severe.isEmpty()) << c.name;
        }
    }
}

// The two kinds of failure give different results: a container without its private key is reported
// as a rejected certificate, while a broken or incomplete answer is a plain "error". In both, no
// certificate row may appear.
TEST_F(SyncServiceTest, ACertificateThatCannotBeStoredIsNeverASuccess) {
    addStore();
    // The container opens with its password but holds no private key, so it is of no use for
    // signing.
    Json withoutKey = answer(makePkcs12(Pkcs12Kind::modernWithoutKey, "clave-p12"), "clave-p12");
    answerWith(withoutKey);
    EXPECT_EQ(enrol("x"), SyncService::kCertificadoRechazado);
    EXPECT_FALSE(storedCertificate());
    EXPECT_EQ(storedStore()->razonSocial, "ACME, S.A.");  // the store update still ran
    EXPECT_EQ(loggedAt("SEVERE").filter("Fallo en la validación de la empresa").size(), 1);

    Json notBase64 = goodAnswer();
    // Spaces and asterisks are outside the Base64 alphabet, so a lenient decoder that drops them
    // would still yield bytes. The answer has to be refused instead.
    notBase64["certificado"]["archivoCertificado"] = "esto no es base64 ***";
    Json noCertificate = goodAnswer();
    noCertificate.erase("certificado");
    // The certificate row also stores the QR security code, so without it the certificate is not
    // stored, even though the container itself is good.
    Json noCode = goodAnswer();
    noCode["empresa"].erase("codigoSeguridadQr");
    // No earlier step of this test stored a certificate, so finding one after any of these bodies
    // means that this body was accepted.
    for (const Json& body : {notBase64, noCertificate, noCode}) {
        answerWith(body);
        EXPECT_EQ(enrol("x"), "error") << body.dump();
        EXPECT_FALSE(storedCertificate()) << body.dump();
    }
}

// Missing fields are not all treated alike: the e-mail keeps its old value, while the taxpayer
// type and the coordinates become empty. The certificate part is left intact, so the enrolment as
// a whole still succeeds.
TEST_F(SyncServiceTest, StoreFieldsTheAnswerLeavesOut) {
    addStore();
    Json partial = goodAnswer();
    partial["empresa"].erase("correoPrincipal");
    partial["empresa"].erase("tipoContribuyente");
    partial["empresa"]["ubicacionGeografica"].erase("secuencial");
    partial.erase("coordenadas");
    answerWith(partial);
    EXPECT_EQ(enrol(""), "exito");
    const TiendaModel t = *storedStore();
    EXPECT_EQ(t.correo, "viejo@empresa.test");  // kept
    EXPECT_EQ(t.tipoContribuyente, "");         // emptied
    // With the sequence missing, the separator stays and nothing follows it.
    EXPECT_EQ(t.ubicacion, QString::fromUtf8("COLÓN-COLÓN-BARRIO NORTE / "));
    EXPECT_EQ(t.coordenadas, "");
    EXPECT_EQ(t.passwordAdmin, QString("antigua"));  // an empty password keeps the stored one
    EXPECT_EQ(t.subscriptionKey, "clave-primaria;clave-secundaria");
    EXPECT_EQ(t.razonSocial, "ACME, S.A.");

    // A store update that fails writes nothing, while the certificate is still stored.
    const TiendaModel before = *storedStore();
    Json noLocation = goodAnswer();
    noLocation["empresa"].erase("ubicacionGeografica");
    // Each body carries its own code, so the certificate read back below is known to come from
    // this answer and not from the one before.
    noLocation["empresa"]["codigoSeguridadQr"] = "QR-sin-ubicacion";
    Json badKind = goodAnswer();
    // The e-mail is optional, but when present it has to be a text; a number makes the whole store
    // update fail.
    badKind["empresa"]["correoPrincipal"] = 5;
    badKind["empresa"]["codigoSeguridadQr"] = "QR-correo-numero";
    for (const Json& body : {noLocation, badKind}) {
        answerWith(body);
        EXPECT_EQ(enrol("nueva"), "error") << body.dump();
        // The new administrator password was sent along with the answer's fields, and it must not
        // be kept either when the update fails.
        EXPECT_EQ(*storedStore(), before) << body.dump();
        EXPECT_EQ(storedCertificate()->code,
                  QString::fromStdString(body["empresa"]["codigoSeguridadQr"].get<std::string>()));
    }
}

// The missing store does not turn the result into an error, and enrolment does not create a store
// row on its own. The id follows the tax number passed in: 8-123-456 becomes 8123456.
TEST_F(SyncServiceTest, WithoutAStoreOnlyTheCertificateIsStoredUnderTheTaxNumbersDigits) {
    answerWith(goodAnswer());
    EXPECT_EQ(enrol("x", "8-123-456"), "exito");
    EXPECT_FALSE(storedStore());
    // Asserted before the lines below dereference the optional.
    ASSERT_TRUE(storedCertificate());
    EXPECT_EQ(storedCertificate()->usuarioId, int64_t(8123456));
    EXPECT_EQ(storedCertificate()->code, QString("QR-123"));
}

// The enrolment's outcome names what came of its writes: the committed record, the store missing,
// or the database's reason when it refused the store's write (nothing of the store changed).
TEST_F(SyncServiceTest, TheEnrolmentsOutcomeCarriesTheWrittenStoreOrWhyItWasNotWritten) {
    using R = InscripcionDeEmpresa::Resultado;
    // conTienda decides whether a store exists before the enrolment. detalle stays empty unless
    // the database gave a reason, and then it carries that reason after a Spanish lead-in.
    const struct {
        const char* name;
        bool conTienda;
        const char* refusal;  // SQL that makes the database refuse the store's write; nullptr: none
        R esperado;
        QString detalle;
    } cases[] = {
        {"written", true, nullptr, R::exito, {}},
        {"no store", false, nullptr, R::sinTienda, {}},
        {"refused by the database", true,
         "CREATE TRIGGER refuse_update BEFORE UPDATE ON \"TiendaModel\" "
         "BEGIN SELECT RAISE(ABORT, 'rechazo de prueba'); END;",
         R::fallida, "La base de datos rechazó el cambio: rechazo de prueba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh environment by hand, as the store, the certificate and the trigger
        // of one row would otherwise be there for the next. The framework's own SetUp before the
        // test and TearDown after it keep the calls paired.
        TearDown();
        SetUp();
        if (c.conTienda) addStore();
        // The trigger fires on updates only. It is created after the store was inserted and stops
        // just the enrolment's write, with the text the outcome has to repeat.
        if (c.refusal) rawExec(QString::fromLatin1(c.refusal));
        // Stays empty in the row without a store, so the comparison at the end then checks that
        // none was created.
        const std::optional<TiendaModel> before = storedStore();
        answerWith(goodAnswer());
        const InscripcionDeEmpresa r = run(SyncService::inscribirEmpresa(kRuc, "001", "002", "nueva"));
        EXPECT_EQ(r.resultado, c.esperado);
        EXPECT_EQ(r.detalle, c.detalle);
        if (c.esperado == R::exito) {
            // Asserted first because the record is dereferenced two lines further down.
            ASSERT_TRUE(r.tienda);
            EXPECT_EQ(r.tienda, storedStore()) << "the record given is the one committed";
            EXPECT_EQ(r.tienda->razonSocial, "ACME, S.A.");
        } else {
            EXPECT_FALSE(r.tienda);
            EXPECT_EQ(storedStore(), before);
        }
    }
}

}  // namespace sync_service_test
