/*
 * Checks how users and their passwords are stored, searched, replaced, refused and signed in,
 * through the asynchronous operations of Database. A typed password passes through two forms:
 * hashPassword turns it into a digest, which is what the operations receive, and the stored record
 * holds a protected form of that digest. The tests wait for an operation with run(), then look at
 * the outcome either through other operations or directly on the storage thread, where leftover
 * and duplicate records also show. Where a write may still be queued, the pending writes are
 * flushed before the direct look.
 */
#include <sqlite3.h>

#include <QFile>

#include "enum/estado_enum.h"
#include "helper/password_hash.h"
#include "helper/password_storage.h"
#include "model/collections.h"
#include "support/db_fixture.h"

namespace database_users_test {

using kestrova::test::run;

// Builds a user from the fields the tests vary; the defaults give an ordinary active one. The
// current time goes in at the call, so two calls with equal arguments can give different models.
// Tests that compare a stored user with the original therefore keep the one object.
UsuarioModel usuario(int64_t id, QString nombre, QString identificacion, std::optional<QString> correo,
                     QString perfil = "User", QString estado = "ACT") {
    return UsuarioModel{id,
                        std::move(nombre),
                        std::move(identificacion),
                        std::move(correo),
                        std::nullopt,
                        perfil,
                        estado,
                        QDateTime::currentDateTime(),
                        std::nullopt};
}

// Keeps the order of the result, so comparing with an expected list checks the sorting as well as
// the members.
std::vector<int64_t> ids(const std::vector<UsuarioModel>& users) {
    std::vector<int64_t> out;
    for (const auto& u : users) out.push_back(u.id);
    return out;
}

// Counts the records of the whole table, not those of one user, so a record left behind by a
// refused or deleted user shows up too.
int64_t passwordRecords() {
    return DbFixture::onStorageNow([](DbHandle& h) { return claveUsuarioModels(h).count(); });
}

// Reads the stored text without going through the sign-in operations, which may rewrite it. Gives
// an empty string when the user has no record. It looks at the first match only, so a duplicate
// has to be caught with passwordRecords().
QString storedClaveOf(int64_t userId) {
    auto c = DbFixture::onStorageNow(
        [&](DbHandle& h) { return claveUsuarioModels(h).where(Filter::linkTo("user", userId)).findFirst(); });
    return c ? c->claveIngreso : QString();
}

// A password record as an earlier version stored it: the bare digest.
void storeLegacyPassword(const UsuarioModel& u, const QString& digest) {
    // Written straight to the collection, because the operations of Database would protect the
    // digest on its way in.
    ClaveUsuarioModel c;
    c.user.set(u);
    c.claveIngreso = digest;
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { claveUsuarioModels(h).put(c); }); });
}

// Joins the main file and its write-ahead log. In that journal mode a fresh commit may still be
// only in the log, so a search of the main file alone could miss text that did reach the disk. A
// file that cannot be opened adds nothing.
QByteArray databaseBytes() {
    QByteArray all;
    for (const char* suffix : {"", "-wal"}) {
        QFile f(DbFixture::databaseFile() + suffix);
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

class DatabaseUsersTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        // A low iteration count keeps the many registrations and sign-ins of these tests quick.
        PasswordStorage::setIterationsForTesting(1000);
    }
    void TearDown() override {
        // The setting is static and outlives the test, so without this later tests in the same
        // program would go on with 1000 iterations.
        PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
        DbFixture::TearDown();
    }
    // Stores the user together with a first password, handing over the digest and not the typed
    // text. False means the registration was refused.
    static bool registrar(const UsuarioModel& u, const QString& password) {
        return run(Database().registrarUsuarioConClaveInicial(u, hashPassword(password)));
    }
    // Empty when the sign-in is refused, so the tests can use the result directly as a yes or no.
    static std::optional<UsuarioModel> login(const QString& correo, const QString& password) {
        return run(Database().loginUserConClave(correo, hashPassword(password)));
    }
};

// A missing search text and an empty one both mean no filter, and on an empty table both have to
// give an empty list and not an error.
TEST_F(DatabaseUsersTest, WithNoUsersNothingIsFound) {
    EXPECT_FALSE(run(Database().hayUsuarios()));
    EXPECT_TRUE(run(Database().obtenerUsersPorCampo(std::nullopt)).empty());
    EXPECT_TRUE(run(Database().obtenerUsersPorCampo(QString(""))).empty());
    EXPECT_FALSE(run(Database().obtenerSuperAdmin()));
    ASSERT_TRUE(registrar(usuario(1, "Ana", "8-1", QString("ana@x.pa")), "primera"));
    EXPECT_TRUE(run(Database().hayUsuarios()));
}

// Matching has to fold accented letters too: "josé" finds "JOSÉ Luis", which SQLite's built-in
// LIKE would not, as it ignores case for ASCII letters only.
TEST_F(DatabaseUsersTest, SearchMatchesNameOrIdentificationAnywhereIgnoringCase) {
    // Stored out of id order: results come in ascending id order all the same.
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(30, "Pedro", "8-777-JOS", QString("p@x.pa")))));
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(10, "María José", "8-1", QString("m@x.pa")))));
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(usuario(20, "JOSÉ Luis", "8-2", QString("j@x.pa")))));
    // The percent sign in this identification is there for the "%" case below: taken as a wildcard
    // it would return the four users, taken literally it returns only 40.
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(usuario(40, "Ana", "9-50%", QString("a@x.pa")))));

    // The expected ids are in result order. For "jos", users 10 and 20 match by name and 30 by
    // identification, while 40 has it in neither.
    const std::pair<std::optional<QString>, std::vector<int64_t>> cases[] = {
        {std::nullopt, {10, 20, 30, 40}},
        {QString(""), {10, 20, 30, 40}},
        {QString("josé"), {10, 20}},
        {QString("jos"), {10, 20, 30}},  // "8-777-JOS" by its identification
        {QString("777"), {30}},
        {QString("%"), {40}},  // taken literally
        {QString("nadie"), {}},
    };
    for (const auto& [texto, expected] : cases)
        EXPECT_EQ(ids(run(Database().obtenerUsersPorCampo(texto))), expected)
            << texto.value_or("<none>").toStdString();
    EXPECT_EQ(run(Database().obtenerUserPorId(20))->nombre, "JOSÉ Luis");
    EXPECT_FALSE(run(Database().obtenerUserPorId(99)));
}

TEST_F(DatabaseUsersTest, AUniqueKeyHeldByAnotherUserIsRefusedAndTheOtherStaysIntact) {
    const UsuarioModel ana = usuario(1, "Ana", "8-1", QString("ana@x.pa"));
    ASSERT_TRUE(registrar(ana, "clave-de-ana"));
    // A case shares exactly one unique value with Ana and has its own id, so the refusal can only
    // come from the column it names.
    struct Case {
        const char* what;
        UsuarioModel clash;
    };
    const Case cases[] = {
        {"identificacion", usuario(2, "Otra", "8-1", QString("otra@x.pa"))},
        {"correo", usuario(3, "Otra", "8-3", QString("ana@x.pa"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both ways of registering are tried, without and with a first password, since either
        // could let the clash through or overwrite Ana's row.
        EXPECT_FALSE(run(Database().registrarUsuarioConClave(c.clash)));
        EXPECT_FALSE(registrar(c.clash, "clave-nueva"));
        EXPECT_FALSE(run(Database().obtenerUserPorId(c.clash.id)));
        EXPECT_EQ(run(Database().obtenerUserPorId(1)), ana);
        EXPECT_EQ(passwordRecords(), 1);  // the refused user got no password either
        EXPECT_TRUE(login("ana@x.pa", "clave-de-ana"));
    }
    // An edit that would take another's key is refused to its caller; the stored user stays as he was.
    ASSERT_TRUE(registrar(usuario(4, "Beto", "8-4", QString("beto@x.pa")), "clave-de-beto"));
    // The failure line is reached only when the edit goes through without an exception. Catching
    // DatabaseError by type lets the test ask which column clashed, which a plain false could not
    // tell.
    try {
        run(Database().actualizarUserConfirmado(usuario(4, "Beto", "8-1", QString("beto@x.pa"))));
        ADD_FAILURE() << "the edit was not refused";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.uniqueColumn(), "identificacion");
    }
    EXPECT_EQ(run(Database().obtenerUserPorId(4))->identificacion, "8-4");
}

TEST_F(DatabaseUsersTest, RegisteringTheSameIdAgainReplacesTheUser) {
    ASSERT_TRUE(registrar(usuario(1, "Ana", "8-1", QString("ana@x.pa")), "primera"));
    // The identification and email are the ones already held by id 1 itself, so they must not
    // count as a clash with another user.
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(1, "Ana María", "8-1", QString("ana@x.pa")))));
    EXPECT_EQ(run(Database().obtenerUserPorId(1))->nombre, "Ana María");
    // Again with a first password: he gets that password, not a second record behind the first.
    ASSERT_TRUE(registrar(usuario(1, "Ana María", "8-1", QString("ana@x.pa")), "segunda"));
    // Sign-in alone would not reveal a stale second record, so the count is checked as well.
    EXPECT_EQ(passwordRecords(), 1);
    EXPECT_FALSE(login("ana@x.pa", "primera"));
    EXPECT_TRUE(login("ana@x.pa", "segunda"));
    EXPECT_EQ(ids(run(Database().obtenerUsersPorCampo(std::nullopt))), std::vector<int64_t>{1});
}

// A missing email is null, and SQLite treats nulls as distinct in a unique index, so the second
// user does not clash with the first.
TEST_F(DatabaseUsersTest, UsersWithoutEmailMayBeSeveral) {
    EXPECT_TRUE(run(Database().registrarUsuarioConClave(usuario(1, "A", "8-1", std::nullopt))));
    EXPECT_TRUE(run(Database().registrarUsuarioConClave(usuario(2, "B", "8-2", std::nullopt))));
}

// Id 5 is the lowest but its profile differs in case, so it is passed over. Of the two exact
// matches, 10 wins over 20 although it was stored later: first means lowest id, not first
// registered.
TEST_F(DatabaseUsersTest, TheSuperAdminIsTheFirstWithExactlyThatProfile) {
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(20, "B", "8-20", QString("b@x"), "Super Admin"))));
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(5, "C", "8-5", QString("c@x"), "super admin"))));
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(10, "A", "8-10", QString("a@x"), "Super Admin"))));
    EXPECT_EQ(run(Database().obtenerSuperAdmin())->id, 10);
}

TEST_F(DatabaseUsersTest, ADeletedUserAndHisPasswordAreNoLongerFound) {
    const UsuarioModel ana = usuario(1, "Ana", "8-1", QString("ana@x.pa"));
    ASSERT_TRUE(registrar(ana, "clave"));
    run(Database().borrarUser(1));
    // Lets queued writes finish, so the checks below do not run ahead of the deletion.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_FALSE(run(Database().obtenerUserPorId(1)));
    EXPECT_FALSE(run(Database().obtenerClaveUsuario(ana)));
    EXPECT_EQ(passwordRecords(), 1);  // left in place, unreachable
    EXPECT_FALSE(login("ana@x.pa", "clave"));
}

TEST_F(DatabaseUsersTest, PropertiesAbsentFromAStoredUserReadAsTheirAbsentValues) {
    handle();  // the tables exist
    // Names just two columns, leaving the rest unset, as in a row whose writer did not know them.
    // Optional fields then have to read as empty, plain texts as "", and the creation date as the
    // epoch.
    rawExec("INSERT INTO UsuarioModel (id, identificacion) VALUES (7, '8-7')");
    const auto u = run(Database().obtenerUserPorId(7));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->esSincronizado, std::nullopt);
    EXPECT_EQ(u->fechaCreacion.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(u->correo, std::nullopt);
    EXPECT_EQ(u->telefono, std::nullopt);
    EXPECT_EQ(u->nombre, "");
    EXPECT_EQ(u->perfil, "");
}

TEST_F(DatabaseUsersTest, TheFirstPasswordIsStoredProtectedWithTheUserInOneWrite) {
    const UsuarioModel ana = usuario(1, "Ana", "8-1", QString("ana@x.pa"));
    ASSERT_TRUE(registrar(ana, "primera"));
    const auto clave = run(Database().obtenerClaveUsuario(ana));
    ASSERT_TRUE(clave);
    EXPECT_EQ(clave->user.targetId, 1);
    EXPECT_TRUE(PasswordStorage::isProtected(clave->claveIngreso));
    // Looks at the raw bytes as well as the record, because the digest could have been written in
    // passing and still be on disk after the protected form replaced it.
    EXPECT_FALSE(databaseBytes().contains(hashPassword("primera").toLatin1()));
    // Absolute difference in milliseconds: the date may lie up to five seconds from now, which
    // leaves room for a slow machine.
    EXPECT_LE(qAbs(clave->fechaCreacion.msecsTo(QDateTime::currentDateTime())), 5000);
    EXPECT_FALSE(clave->fechaModificacion);

    // A password refused as a first password leaves no user behind either.
    const UsuarioModel beto = usuario(2, "Beto", "8-2", QString("beto@x.pa"));
    // Three refusals follow, for different reasons: the digest of the user's own identification, a
    // text that is no digest at all, and the digest of an empty password. The last needs its own
    // check because an empty text still has a well-formed digest.
    EXPECT_FALSE(registrar(beto, "8-2"));  // his own identification
    EXPECT_FALSE(run(Database().registrarUsuarioConClaveInicial(beto, "texto-en-claro")));
    EXPECT_FALSE(run(Database().registrarUsuarioConClaveInicial(beto, hashPassword(""))));  // empty field
    EXPECT_FALSE(run(Database().obtenerUserPorId(2)));
    // Still only Ana's record: the refusals stored neither a user nor a password for Beto.
    EXPECT_EQ(passwordRecords(), 1);
}

TEST_F(DatabaseUsersTest, SignInChecksTheExactEmailAndTheDigest) {
    ASSERT_TRUE(registrar(usuario(1, "Ana", "8-1", QString("ana@x.pa")), "clave"));
    // This user has no password record, so the sign-in with an empty password further down must
    // fail and not match a missing record with an empty one.
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(2, "Sin clave", "8-2", QString("sin@x.pa")))));
    ASSERT_TRUE(registrar(usuario(3, "Inactivo", "8-3", QString("des@x.pa"), "Admin", "DES"), "clave"));
    // A state written by hand or by an import: still deactivated.
    ASSERT_TRUE(registrar(usuario(4, "Inactivo 2", "8-4", QString("des2@x.pa"), "Admin", " des "), "clave"));
    ASSERT_TRUE(registrar(usuario(5, "Inactivo 3", "8-5", QString("des3@x.pa"), "Admin", "Des"), "clave"));

    EXPECT_EQ(login("ana@x.pa", "clave")->id, 1);
    // The email is compared as typed: a capital letter or a leading space is enough to refuse it.
    // The same holds for the password, where a trailing space gives another digest.
    EXPECT_FALSE(login("Ana@x.pa", "clave"));
    EXPECT_FALSE(login(" ana@x.pa", "clave"));
    EXPECT_FALSE(login("ana@x.pa", "clave "));
    EXPECT_FALSE(login("ana@x.pa", "otra"));
    EXPECT_FALSE(login("sin@x.pa", ""));
    EXPECT_FALSE(login("nadie@x.pa", "clave"));
    EXPECT_FALSE(login("des@x.pa", "clave"));  // a deactivated user cannot sign in
    EXPECT_FALSE(login("des2@x.pa", "clave"));
    EXPECT_FALSE(login("des3@x.pa", "clave"));

    // The same check by user id instead of email. User 2 has no record, so even the digest of an
    // empty password is refused.
    EXPECT_TRUE(run(Database().verificarClaveUsuario(1, hashPassword("clave"))));
    EXPECT_FALSE(run(Database().verificarClaveUsuario(1, hashPassword("otra"))));
    EXPECT_FALSE(run(Database().verificarClaveUsuario(2, hashPassword(""))));
}

TEST_F(DatabaseUsersTest, ALegacyDigestIsAcceptedOnceAndUpgraded) {
    const UsuarioModel ana = usuario(1, "Ana", "8-1", QString("ana@x.pa"));
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(ana)));
    const QString legacy = hashPassword("antigua");
    storeLegacyPassword(ana, legacy);

    // A wrong password leaves the record as it was.
    EXPECT_FALSE(run(Database().verificarClaveUsuario(1, hashPassword("otra"))));
    // The upgrade may happen only after a match; protecting the record on a failed attempt would
    // change it without proof of the password.
    EXPECT_EQ(storedClaveOf(1), legacy);

    EXPECT_TRUE(login("ana@x.pa", "antigua"));
    const QString upgraded = storedClaveOf(1);
    EXPECT_TRUE(PasswordStorage::isProtected(upgraded));
    // The protected form is made from the old digest, not from the typed password, so the record
    // can be converted at sign-in and still verify against the same digest.
    EXPECT_TRUE(PasswordStorage::verify(upgraded, legacy));
    // The record was rewritten in place; an added one would make the count 2.
    EXPECT_EQ(passwordRecords(), 1);
    // From then on the protected form answers, the same password still signs in.
    EXPECT_TRUE(run(Database().verificarClaveUsuario(1, legacy)));
    // A second successful check finds the record already protected and leaves its text exactly as
    // it was.
    EXPECT_EQ(storedClaveOf(1), upgraded);
    EXPECT_FALSE(run(Database().verificarClaveUsuario(1, hashPassword("otra"))));
}

TEST_F(DatabaseUsersTest, ChangingAPasswordNeedsItsRecordAndANewDigest) {
    EXPECT_FALSE(run(Database().actualizarClaveUsuario(1, hashPassword("nueva"))));  // no such user
    ASSERT_TRUE(
        run(Database().registrarUsuarioConClave(usuario(2, "Sin clave", "8-2", QString("sin@x.pa")))));
    EXPECT_FALSE(run(Database().actualizarClaveUsuario(2, hashPassword("nueva"))));
    // Changing a password never creates a record: neither the unknown user nor the one without a
    // password got one.
    EXPECT_EQ(passwordRecords(), 0);

    const UsuarioModel ana = usuario(1, "Ana", "8-1", QString("ana@x.pa"));
    ASSERT_TRUE(registrar(ana, "primera"));
    // Kept to show at the end that a change of password leaves the creation date alone.
    const QDateTime creada = run(Database().obtenerClaveUsuario(ana))->fechaCreacion;
    // Never the identification (a reset types a new password), never the typed text.
    EXPECT_FALSE(run(Database().actualizarClaveUsuario(1, hashPassword("8-1"))));
    EXPECT_FALSE(run(Database().actualizarClaveUsuario(1, "nueva")));
    EXPECT_FALSE(run(Database().actualizarClaveUsuario(1, hashPassword(""))));
    EXPECT_TRUE(login("ana@x.pa", "primera"));

    // The awaited form says why, in the user's words.
    const auto why = [](int64_t id, const QString& digest) -> std::string {
        // Turns the outcome into text: the exception's message when refused, "changed" when it
        // goes through, so an unexpected success fails the comparison with a readable value.
        try {
            run(Database().cambiarClaveUsuario(id, digest));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "changed";
    };
    // Three distinct messages for three causes: id 9 was never registered, user 2 exists without a
    // password record, and user 1 has one but the new password is his identification.
    EXPECT_EQ(why(9, hashPassword("nueva")), "El usuario ya no existe.");
    EXPECT_EQ(why(2, hashPassword("nueva")), "El usuario no tiene una contraseña registrada.");
    EXPECT_EQ(why(1, hashPassword("8-1")), "La contraseña no puede ser la identificación del usuario");
    EXPECT_TRUE(login("ana@x.pa", "primera"));

    EXPECT_TRUE(run(Database().actualizarClaveUsuario(1, hashPassword("nueva"))));
    const auto clave = run(Database().obtenerClaveUsuario(ana));
    // The change updates the existing record: creation date and user link stay, and only now does
    // it get a modification date.
    EXPECT_EQ(clave->fechaCreacion, creada);
    ASSERT_TRUE(clave->fechaModificacion);
    EXPECT_LE(qAbs(clave->fechaModificacion->msecsTo(QDateTime::currentDateTime())), 5000);
    EXPECT_EQ(clave->user.targetId, 1);
    EXPECT_FALSE(login("ana@x.pa", "primera"));
    EXPECT_TRUE(login("ana@x.pa", "nueva"));
}

TEST_F(DatabaseUsersTest, APasswordAddedAfterTheUserIsStoredProtected) {
    const UsuarioModel ana = usuario(1, "Ana", "8-1", QString("ana@x.pa"));
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(ana)));

    ClaveUsuarioModel sinUsuario;
    sinUsuario.claveIngreso = hashPassword("clave");
    // The three refused records are, in order, one linked to no user, one whose password is the
    // user's identification, and one with an empty password. Here the refusal is an exception, not
    // a false result.
    EXPECT_THROW(run(Database().agregarClaveUsuario(sinUsuario)), std::invalid_argument);
    ClaveUsuarioModel identificacion;
    identificacion.user.set(ana);
    identificacion.claveIngreso = hashPassword("8-1");
    EXPECT_THROW(run(Database().agregarClaveUsuario(identificacion)), std::invalid_argument);
    ClaveUsuarioModel vacia;
    vacia.user.set(ana);
    vacia.claveIngreso = hashPassword("");
    EXPECT_THROW(run(Database().agregarClaveUsuario(vacia)), std::invalid_argument);
    // Without the flush, a write queued in spite of the exception could land after the count and
    // go unnoticed.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_EQ(passwordRecords(), 0);

    ClaveUsuarioModel clave;
    clave.user.set(ana);
    clave.claveIngreso = hashPassword("clave");
    run(Database().agregarClaveUsuario(clave));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    // The record was handed over with the bare digest, so the protection was applied by the
    // operation and not by its caller.
    EXPECT_TRUE(PasswordStorage::isProtected(storedClaveOf(1)));
    EXPECT_TRUE(login("ana@x.pa", "clave"));
}

}  // namespace database_users_test
