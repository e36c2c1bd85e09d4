/*
 * Tests the helper that keeps request notes and accounts in a hosted PostgreSQL database. Calls go
 * through SupabaseHelper, and the outcome is checked both with its own listing and with plain SQL
 * sent around it. Installation settings, the signed-in user and the number of hash iterations are
 * shared by the process, so tests set them before the calls that depend on them. Tests without a
 * server check that bad settings and failed connections give Spanish messages; the others need a
 * test server named by environment variables, and the last one stops its server midway.
 */
#include "service/backend/supabase_helper.h"

#include <QProcess>
#include <QTemporaryDir>

#include "helper/password_hash.h"
#include "helper/password_storage.h"
#include "support/hosted_db_env.h"
#include "support/test_env.h"
#include "utils/id_generator.h"
#include "utils/logger.h"

namespace supabase_helper_test {

using kestrova::test::run;
using nlohmann::ordered_json;

// A fixed day in local time, so that results do not depend on when the test runs. The milliseconds
// are there to show that storage keeps them.
QDateTime at(int hour, int minute, int msec = 0) {
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute, 0, msec), Qt::LocalTime);
}

// Goes through the model's own JSON, so the map has the form the application passes to
// addRequest(). A test that needs an invalid map changes a member of the result afterwards.
ordered_json newNote(int64_t id, const QString& note, const QString& status = "Draf",
                     std::optional<QDateTime> createdAt = at(9, 0)) {
    RequestModel r;
    r.id = id;
    r.note = note;
    r.status = status;
    r.createdAt = createdAt;
    return r.toJson();
}

// Turns the end of a task into text that can be compared. An exception of another type gets a
// prefix, and a success gives "(no error)", so neither can be mistaken for the expected message.
std::string errorOf(QCoro::Task<void> task) {
    try {
        run(std::move(task));
    } catch (const HostedDbError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(not a HostedDbError) ") + e.what();
    }
    return "(no error)";
}

// Listing returns notes, so its task does not fit errorOf(). Any other type of exception is not
// caught here and fails the test directly.
std::string listingErrorOf() {
    try {
        run(SupabaseHelper().getRequests());
    } catch (const HostedDbError& e) {
        return e.what();
    }
    return "(no error)";
}

// Replaces the provider for the whole process, and the choice lasts until the next call. The
// lambda holds its own copy of the name; an empty optional stands for nobody signed in.
void signIn(std::optional<QString> user) {
    SupabaseHelper::setCurrentUserProvider([user] { return user; });
}

TEST(SupabaseHelperSettingsTest, WithoutAUsableConnectionEveryCallFailsWithASpanishMessage) {
    signIn(QString("maria"));
    // The settings are the text of an installation file, and the message is only the beginning of
    // the expected error.
    struct Case {
        const char* what;
        QByteArray settings;
        const char* message;
    };
    // The profile matters: production without settings stops at the missing host, while the
    // sandbox gets past the host and stops at the missing user. The last two rows name a host and
    // fail on a value that cannot be used.
    const Case cases[] = {
        {"nothing configured", "[general]\nprofile=production\n",
         "La base de datos alojada no está configurada: falta hosteddb/host"},
        {"sandbox without a user", "[general]\nprofile=sandbox\n",
         "La base de datos alojada no está configurada: falta hosteddb/user"},
        {"unknown TLS mode",
         "[general]\nprofile=production\n[hosteddb]\nhost=db\ndatabase=d\nuser=u\nsslmode=maybe\n",
         "La configuración de instalación hosteddb/sslmode debe ser uno de"},
        {"port that is not a number",
         "[general]\nprofile=production\n[hosteddb]\nhost=db\nport=54x2\ndatabase=d\nuser=u\n",
         "La configuración de la base de datos alojada no es válida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::useInstallationSettings(c.settings);
        // A search with rfind limited to position 0 succeeds only when the error begins with the
        // message.
        EXPECT_EQ(listingErrorOf().rfind(c.message, 0), 0u) << listingErrorOf();
        // Every writing method has to fail in the same way as the listing, before it looks at its
        // arguments.
        for (const std::string& error : {errorOf(SupabaseHelper().addRequest(newNote(1, "{}"))),
                                         errorOf(SupabaseHelper().renameRequest(1, "T")),
                                         errorOf(SupabaseHelper().updateRequest(1, "{}", "Hold")),
                                         errorOf(SupabaseHelper().removeRequest(1))}) {
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        }
    }
}

// What the log receives while it lives.
struct LogCapture {
    // Has to be declared before the id: members are initialised in this order, and the
    // subscription made for the id already refers to this list.
    QStringList lines;
    int id =
        Logger::subscribe([this](const LogRecord& r) { lines << r.message + " | " + r.error.value_or(""); });
    // The subscribed callback holds a pointer to this object, so it must be gone before the object
    // is.
    ~LogCapture() { Logger::unsubscribe(id); }
};

// libpq's and the server's own texts (English, naming the socket) never reach the user; the log
// keeps them for whoever looks into it.
TEST(SupabaseHelperSettingsTest, AFailedConnectionIsSaidInSpanishAndItsDetailIsLogged) {
    // An existing but empty folder. libpq takes a host that begins with a slash as the folder of a
    // Unix socket, so the connection fails at once without any network.
    QTemporaryDir noServer;
    struct Case {
        const char* what;
        QByteArray settings;
        const char* message;
    };
    std::vector<Case> cases{
        {"a socket folder with no server",
         "[general]\nprofile=production\n[hosteddb]\nhost=" + noServer.path().toUtf8() +
             "\ndatabase=d\nuser=u\npassword=p\n",
         "No se pudo conectar con la base de datos alojada: el servidor no está en marcha o no acepta "
         "conexiones."},
    };
    // The second case needs a real server to turn the password down, so it is added only when one
    // is available.
    if (const auto server = kestrova::test::testPgServer()) {
        cases.push_back(
            {"a wrong password",
             QStringLiteral("[general]\nprofile=production\n[hosteddb]\nhost=%1\nport=%2\n"
                            "database=%3\nuser=%4\npassword=not-%5\n")
                 .arg(server->host)
                 .arg(server->port)
                 .arg(server->database, server->user, server->password)
                 .toUtf8(),
             "No se pudo conectar con la base de datos alojada: el servidor no aceptó el usuario o la "
             "contraseña de la configuración de instalación."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kestrova::test::useInstallationSettings(c.settings);
        // A new capture for each case, so the record counted below belongs to this connection
        // attempt.
        const LogCapture log;
        EXPECT_EQ(errorOf(SupabaseHelper().ping()), c.message);
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].startsWith("Base de datos alojada: no se pudo conectar | "))
            << log.lines[0].toStdString();
        // The detail is libpq's, the password is not in it.
        EXPECT_GT(log.lines[0].size(), 50);
        // The wrong password begins with "not-", so finding this in the log would show that the
        // password was written out.
        EXPECT_FALSE(log.lines[0].contains("not-")) << log.lines[0].toStdString();
    }
}

class SupabaseHelperTest : public ::testing::Test {
  protected:
    // Gives each test a database without the helper's tables, the matching settings and a
    // signed-in user. The server is required before anything else because the lines after it
    // dereference it.
    void SetUp() override {
        _server = kestrova::test::testPgServer();
        KESTROVA_REQUIRE_PG_SERVER(_server, "KESTROVA_TEST_PG_PORT");
        _database = kestrova::test::ownDatabase(*_server);
        // Dropping the tables also makes the helper create them again in every test. An empty list
        // is what pgQuery() gives for a statement that returns no rows.
        ASSERT_EQ(sql("DROP TABLE IF EXISTS request_notes"), QStringList{});
        ASSERT_EQ(sql("DROP TABLE IF EXISTS accounts"), QStringList{});
        kestrova::test::useHostedDb(*_server, _database);
        signIn(QString("maria"));
        // The slow hash is slow by design; fewer rounds keep the sign-up tests quick. TearDown()
        // puts the real number back.
        PasswordStorage::setIterationsForTesting(1000);
    }
    // The signed-in user and the iteration count belong to the process and not to the fixture, so
    // they would otherwise carry over into later tests.
    void TearDown() override {
        signIn(std::nullopt);
        PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
    }

    // Goes straight to the database and past the helper, so a check does not depend on the code it
    // is checking. Values come back as text, such as "t" for true.
    QStringList sql(const char* statement, const std::vector<QByteArray>& params = {}) const {
        return kestrova::test::pgQuery(*_server, _database, statement, params);
    }
    static std::vector<int64_t> ids(const std::vector<RequestModel>& notes) {
        std::vector<int64_t> out;
        for (const auto& n : notes) out.push_back(n.id);
        return out;
    }

    // Stays empty when no test server is configured.
    std::optional<kestrova::test::PgServer> _server;
    QString _database;
};

TEST_F(SupabaseHelperTest, CreatesItsTableAndListsNothingAtFirst) {
    EXPECT_TRUE(run(SupabaseHelper().getRequests()).empty());
    // to_regclass gives null for a table that does not exist, so this asks whether the first
    // listing created it.
    EXPECT_EQ(sql("SELECT to_regclass('request_notes') IS NOT NULL"), QStringList{"t"});
    EXPECT_TRUE(run(SupabaseHelper().getRequests()).empty());  // the table is there: nothing is made again
}

TEST_F(SupabaseHelperTest, NotesAreAddedListedInOrderUpdatedAndRemoved) {
    // The notes are added as 3000, 1000 and 2000, so the ascending order of the listing cannot
    // come from the order of insertion.
    run(SupabaseHelper().addRequest(newNote(3000, R"({"root":3})", "Hold", at(11, 0, 250))));
    run(SupabaseHelper().addRequest(newNote(1000, R"({"root":1})", "Draf", std::nullopt)));
    run(SupabaseHelper().addRequest(newNote(2000, R"({"root":2})", "Process")));

    auto notes = run(SupabaseHelper().getRequests());
    EXPECT_EQ(ids(notes), (std::vector<int64_t>{1000, 2000, 3000}));
    // The title is empty because a new note was given none, and the 250 milliseconds have to come
    // back unchanged.
    RequestModel third{3000, std::nullopt, QString(R"({"root":3})"), QString("Hold"), at(11, 0, 250)};
    EXPECT_EQ(notes[2], third);
    // Two QDateTime values are equal when they name the same moment, even in different time zones,
    // so the local time needs a check of its own.
    EXPECT_EQ(notes[2].createdAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(notes[0].createdAt, std::nullopt);

    // A rename and a save change the note in place; neither removes it.
    run(SupabaseHelper().renameRequest(3000, QString::fromUtf8("Pedido de café")));
    run(SupabaseHelper().updateRequest(3000, R"({"root":"editado"})", "Finish"));
    notes = run(SupabaseHelper().getRequests());
    EXPECT_EQ(ids(notes), (std::vector<int64_t>{1000, 2000, 3000}));
    // The expected note takes the title from the rename and the text and status from the save, so
    // the comparison fails if one call undid the other.
    third.title = QString::fromUtf8("Pedido de café");
    third.note = R"({"root":"editado"})";
    third.status = "Finish";
    EXPECT_EQ(notes[2], third);

    run(SupabaseHelper().removeRequest(2000));
    EXPECT_EQ(ids(run(SupabaseHelper().getRequests())), (std::vector<int64_t>{1000, 3000}));
}

TEST_F(SupabaseHelperTest, TextsWithQuotesSemicolonsAndSqlAreStoredAsText) {
    const QString note = QString::fromUtf8(R"({"text":"Robert'); DROP TABLE request_notes; -- \"ñ\""})");
    // Contains a $1 as well, which must not be taken for a parameter of the statement. This text
    // goes through an update, while the note's text goes through an insert.
    const QString title = "'; DELETE FROM request_notes WHERE '1'='1' OR \"x\"=\"x\"; SELECT $1;";
    run(SupabaseHelper().addRequest(newNote(1, note)));
    // A second row that would be lost if the DELETE inside the title were ever run.
    run(SupabaseHelper().addRequest(newNote(2, "otra")));
    run(SupabaseHelper().renameRequest(1, title));

    const auto notes = run(SupabaseHelper().getRequests());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].note, note);
    EXPECT_EQ(notes[0].title, title);
    EXPECT_EQ(notes[1].note, QString("otra"));
}

TEST_F(SupabaseHelperTest, TheAuthorIsTheSignedInUserNeverTheCallersMap) {
    ordered_json note = newNote(5, "{}");
    // The caller's map names another author, which has to be ignored in favour of the signed-in
    // user.
    note["usuario"] = "intruso";
    run(SupabaseHelper().addRequest(note));
    // Read directly from the table, since the author is what the database must hold whatever the
    // listing returns.
    EXPECT_EQ(sql("SELECT usuario FROM request_notes WHERE id = $1", {"5"}), QStringList{"maria"});

    signIn(std::nullopt);
    ordered_json anonymous = newNote(6, "{}");
    anonymous["usuario"] = "maria";
    EXPECT_EQ(errorOf(SupabaseHelper().addRequest(anonymous)),
              "Inicie sesión para guardar una nota de solicitud.");
    // A name made of blanks counts as nobody signed in.
    signIn(QString("  "));
    EXPECT_EQ(errorOf(SupabaseHelper().addRequest(newNote(6, "{}"))),
              "Inicie sesión para guardar una nota de solicitud.");
    // Only the first note is there, so neither refused attempt with id 6 was stored.
    EXPECT_EQ(ids(run(SupabaseHelper().getRequests())), std::vector<int64_t>{5});
}

TEST_F(SupabaseHelperTest, BadRequestsAreRefusedClearlyAndChangeNothing) {
    // The one note that has to come through all the refused calls unchanged.
    run(SupabaseHelper().addRequest(newNote(1, "original", "Hold")));
    struct Case {
        const char* what;
        std::string error;
        const char* message;
    };
    ordered_json badDate = newNote(2, "{}");
    badDate["created_at"] = "ayer";
    ordered_json badId = newNote(2, "{}");
    // The digits are right but the value is a text, and it is not converted into a number.
    badId["id"] = "2";
    // All the calls run while this array is being filled, one after the other, and the messages
    // are compared only afterwards. The rows reuse id 2 because none of them may store it. Status
    // names are matched by case, so "draf" is refused although "Draf" is valid, and the limit is
    // tested with one character too many: 1000000 + 1.
    const Case cases[] = {
        {"an id already stored", errorOf(SupabaseHelper().addRequest(newNote(1, "reemplazo"))),
         "Ya existe una nota de solicitud con el id 1."},
        {"a status of no list", errorOf(SupabaseHelper().addRequest(newNote(2, "{}", "Closed"))),
         "El estado \"Closed\" no es válido"},
        {"a date that is no date", errorOf(SupabaseHelper().addRequest(badDate)),
         "La nota de solicitud no es válida"},
        {"an id that is no number", errorOf(SupabaseHelper().addRequest(badId)),
         "La nota de solicitud no es válida"},
        {"not a map", errorOf(SupabaseHelper().addRequest(ordered_json::array())),
         "La nota de solicitud no es válida"},
        {"a NUL inside the note",
         errorOf(SupabaseHelper().addRequest(newNote(2, QString("a") + QChar(0) + "b"))),
         "El campo note de la nota de solicitud contiene un carácter nulo."},
        {"a blank title", errorOf(SupabaseHelper().renameRequest(1, " \t")),
         "El título de la nota de solicitud no puede estar vacío."},
        {"a save with a bad status", errorOf(SupabaseHelper().updateRequest(1, "x", "draf")),
         "El estado \"draf\" no es válido"},
        {"a rename of a missing note", errorOf(SupabaseHelper().renameRequest(9, "T")),
         "No existe la nota de solicitud 9."},
        {"a save of a missing note", errorOf(SupabaseHelper().updateRequest(9, "x", "Hold")),
         "No existe la nota de solicitud 9."},
        {"a removal of a missing note", errorOf(SupabaseHelper().removeRequest(9)),
         "No existe la nota de solicitud 9."},
        {"a note over the cap",
         errorOf(SupabaseHelper().addRequest(newNote(2, QString(SupabaseHelper::kMaxNoteChars + 1, u'x')))),
         "La nota es demasiado grande para guardarla (1000001 caracteres; máximo 1000000)."},
        {"a save over the cap",
         errorOf(SupabaseHelper().updateRequest(1, QString(SupabaseHelper::kMaxNoteChars + 1, u'x'), "Hold")),
         "La nota es demasiado grande"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.rfind(c.message, 0), 0u) << c.what << ": " << c.error;

    const auto notes = run(SupabaseHelper().getRequests());
    // A single note means that none of the attempts with id 2 got in. Its old text shows that the
    // duplicate id did not overwrite it either.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].note, QString("original"));
    EXPECT_EQ(notes[0].status, QString("Hold"));
    EXPECT_EQ(notes[0].title, std::nullopt);
}

TEST_F(SupabaseHelperTest, ARefusedStatementNamesTheServersReason) {
    // The first listing creates the table, which has to exist before a constraint can be added to
    // it.
    run(SupabaseHelper().getRequests());
    ASSERT_EQ(sql("ALTER TABLE request_notes ADD CONSTRAINT short_note CHECK (length(note) < 5)"),
              QStringList{});
    // The text has 15 characters and the constraint allows fewer than 5. The helper's own checks
    // let it pass, so the refusal comes from the server.
    const std::string error = errorOf(SupabaseHelper().addRequest(newNote(1, "demasiado largo")));
    EXPECT_EQ(error.rfind("La base de datos alojada rechazó la operación: ", 0), 0u) << error;
    EXPECT_NE(error.find("short_note"), std::string::npos) << error;
}

// An account keeps only a salted slow hash; a taken e-mail, in any case, and weak passwords are refused.
TEST_F(SupabaseHelperTest, SignUpStoresASaltedHashAndRefusesTakenEmailsAndWeakPasswords) {
    // The blanks around the address are removed before it is stored.
    run(SupabaseHelper().signUp(" ana@tienda.pa ", "Cafe-2024"));
    const QStringList emails = sql("SELECT email FROM accounts");
    EXPECT_EQ(emails, QStringList{"ana@tienda.pa"});
    const QStringList stored = sql("SELECT password_hash FROM accounts");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].contains("Cafe-2024"));
    // The plain digest must not be stored either, as it is the same for everyone who has that
    // password.
    EXPECT_FALSE(stored[0].contains(hashPassword("Cafe-2024")));
    EXPECT_TRUE(stored[0].startsWith("pbkdf2-sha256$")) << stored[0].toStdString();
    // verify() is given the digest of the password and not the password itself, so the salted hash
    // was made over that digest.
    EXPECT_TRUE(PasswordStorage::verify(stored[0], hashPassword("Cafe-2024")));
    EXPECT_FALSE(PasswordStorage::verify(stored[0], hashPassword("cafe-2024")));

    // Two accounts with one password still get different salts.
    run(SupabaseHelper().signUp("beto@tienda.pa", "Cafe-2024"));
    const QStringList hashes = sql("SELECT password_hash FROM accounts ORDER BY id");
    ASSERT_EQ(hashes.size(), 2);
    EXPECT_NE(hashes[0], hashes[1]);

    struct Case {
        const char* email;
        const char* password;
        const char* message;
    };
    // Each weak password breaks a single rule: "Ab1" has letters and digits but only 3 characters,
    // and "caro12345" is long and mixed enough but contains the name before the @. A taken address
    // is recognised in any case, while the message repeats it as it was typed.
    const Case cases[] = {
        {"ana@tienda.pa", "Otra-clave-9", "Ya existe una cuenta con el correo ana@tienda.pa."},
        {"ANA@Tienda.PA", "Otra-clave-9", "Ya existe una cuenta con el correo ANA@Tienda.PA."},
        {"caro@tienda.pa", "Ab1", "La contraseña es débil: debe tener al menos 8 caracteres."},
        {"caro@tienda.pa", "abcdefghij", "La contraseña es débil: debe tener letras y números."},
        {"caro@tienda.pa", "1234567890", "La contraseña es débil: debe tener letras y números."},
        {"caro@tienda.pa", "caro12345", "La contraseña es débil: no puede contener el nombre del correo."},
        {"caro", "Cafe-2024", "El correo \"caro\" no es válido."},
        {"caro@tienda", "Cafe-2024", "El correo \"caro@tienda\" no es válido."},
        {"ca ro@tienda.pa", "Cafe-2024", "El correo \"ca ro@tienda.pa\" no es válido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(errorOf(SupabaseHelper().signUp(c.email, c.password)), c.message);
    }
    // Still the two accounts made above, so no refused sign-up left a row.
    EXPECT_EQ(sql("SELECT count(*) FROM accounts"), QStringList{"2"});
}

TEST_F(SupabaseHelperTest, TheServerAddressNamesNoPasswordAndThePingReachesIt) {
    const std::optional<QString> address = run(SupabaseHelper::serverAddressAside());
    ASSERT_TRUE(address);
    // The address has the form user@host:port/database.
    EXPECT_EQ(*address,
              QString("%1@%2:%3/%4").arg(_server->user, _server->host).arg(_server->port).arg(_database));
    EXPECT_FALSE(address->contains(_server->password));
    run(SupabaseHelper().ping());
    // Without a host there is no address to show, and the result is empty instead of an error.
    kestrova::test::useInstallationSettings("[general]\nprofile=production\n");
    EXPECT_EQ(run(SupabaseHelper::serverAddressAside()), std::nullopt);
}

// The spare server, which this test stops while it runs.
TEST(SupabaseHelperServerTest, AServerStoppedMidRunGivesAClearErrorAndNoCrash) {
    // A server of its own, because stopping the common one would break the other tests.
    const auto spare = kestrova::test::testPgServer("KESTROVA_TEST_PG_SPARE_PORT");
    // The command that stops the spare server comes from the environment, as it depends on how
    // that server was started.
    const QString stop = qEnvironmentVariable("KESTROVA_TEST_PG_SPARE_STOP");
    KESTROVA_REQUIRE_PG_SERVER(spare && !stop.isEmpty(),
                               "KESTROVA_TEST_PG_SPARE_PORT or KESTROVA_TEST_PG_SPARE_STOP");
    kestrova::test::useHostedDb(*spare, spare->database);
    signIn(QString("maria"));
    // The tables of the spare server are not dropped here, so a fixed id could already be taken by
    // an earlier run. An id from the clock avoids that.
    run(SupabaseHelper().addRequest(newNote(nextClockIdMillis(), "antes")));
    ASSERT_FALSE(run(SupabaseHelper().getRequests()).empty());

    // An exit code of 0 is required, because with the server still running the calls below would
    // not fail.
    ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", stop}), 0);

    const std::string prefix = "No se pudo conectar con la base de datos alojada: ";
    const std::string listing = listingErrorOf();
    EXPECT_EQ(listing.rfind(prefix, 0), 0u) << listing;
    // A line break would suggest that the server's or libpq's own text, which can span several
    // lines, was passed on to the user.
    EXPECT_EQ(listing.find('\n'), std::string::npos) << listing;
    // Id 1 was never added, but the connection fails first, so the message is about the server and
    // not about a missing note.
    for (const std::string& error :
         {errorOf(SupabaseHelper().addRequest(newNote(2, "después"))),
          errorOf(SupabaseHelper().renameRequest(1, "T")), errorOf(SupabaseHelper().removeRequest(1))}) {
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    }
    // There is no fixture here to sign the user out afterwards.
    signIn(std::nullopt);
}

}  // namespace supabase_helper_test
