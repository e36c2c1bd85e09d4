/*
 * Drives sign-in, sign-out and session reads through the Database facade, then inspects the stored
 * rows on the storage side with onStorageNow. A user is normally stored with registered, wrapped
 * by sessionOf and passed to loginUser, which returns the session with its id and the id of the
 * login log it opened. logoutUser closes that one log but removes the stored sessions as a whole,
 * so the tests check logs and sessions separately. Where a test updates or deletes a user after
 * sign-in, it flushes pending writes before reading back.
 */
#include "model/collections.h"
#include "support/db_fixture.h"

namespace database_sessions_test {

using kestrova::test::run;

UsuarioModel usuario(int64_t id, QString nombre, QString estado = "ACT") {
    return UsuarioModel{id,
                        nombre,
                        "8-" + QString::number(id),
                        nombre.toLower() + "@x.pa",
                        std::nullopt,
                        "User",
                        estado,
                        QDateTime::currentDateTime(),
                        std::nullopt};
}

UsuarioModel registered(int64_t id, QString nombre, QString estado = "ACT") {
    UsuarioModel u = usuario(id, nombre, estado);
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // The user is returned as it was sent, which lets tests compare it whole with what a log or
    // session links to.
    EXPECT_TRUE(run(Database().registrarUsuarioConClave(u)));
    return u;
}

// Leaves the id and userLogId at their defaults; loginUser fills both in the copy it returns, so
// tests go on with that copy and not with this one.
AuthModel sessionOf(const UsuarioModel& u) {
    AuthModel s;
    s.user.set(u);
    s.createdAt = QDateTime::currentDateTime();
    return s;
}

// Tests index the result by position and take the log of the first sign-in as element 0.
std::vector<UserLogModel> allLogs() {
    return DbFixture::onStorageNow([](DbHandle& h) { return userLogModels(h).findAll(); });
}
int64_t storedSessions() {
    return DbFixture::onStorageNow([](DbHandle& h) { return authModels(h).count(); });
}

std::vector<int64_t> logUsers(const std::vector<UserLogModel>& logs) {
    std::vector<int64_t> out;
    // A log with no user target becomes -1, which matches no id used here, so such a log would
    // show up in a comparison instead of being dropped.
    for (const auto& l : logs) out.push_back(l.user.targetId.value_or(-1));
    return out;
}

class DatabaseSessionsTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
};

TEST_F(DatabaseSessionsTest, SigningInStoresOneSessionAndOneOpenLogForTheUser) {
    const UsuarioModel ana = registered(1, "Ana");
    const AuthModel s = run(Database().loginUser(sessionOf(ana)));

    EXPECT_NE(s.id, kAutoIncrement);
    // An ASSERT, since stored[0] further down needs a row to exist.
    ASSERT_EQ(storedSessions(), 1);
    const auto logs = allLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(s.userLogId, logs[0].id);
    EXPECT_EQ(logs[0].user.targetId, 1);
    EXPECT_EQ(logs[0].user.value, ana);
    EXPECT_FALSE(logs[0].fechaLogOut);
    // The log's sign-in time is compared within two seconds in either direction, so the two times
    // need not come from the same clock reading.
    EXPECT_LE(qAbs(logs[0].fechaLogin.msecsTo(s.createdAt)), 2000);

    const auto stored = onStorageNow([](DbHandle& h) { return authModels(h).findAll(); });
    EXPECT_EQ(stored[0].user.targetId, 1);
    EXPECT_EQ(stored[0].userLogId, logs[0].id);
    // The log is found through the session's userLogId. A default session carries none and gets an
    // empty result instead of an error.
    EXPECT_EQ(run(Database().obtenerUserLogPorId(s))->id, logs[0].id);
    EXPECT_FALSE(run(Database().obtenerUserLogPorId(AuthModel{})));
}

TEST_F(DatabaseSessionsTest, ADeactivatedOrUnknownUserCannotSignIn) {
    const UsuarioModel des = registered(1, "Inactivo", "DES");
    EXPECT_THROW(run(Database().loginUser(sessionOf(des))), std::runtime_error);
    // "des " must count as "DES", so the state is compared without regard to case or the trailing
    // space.
    EXPECT_THROW(run(Database().loginUser(sessionOf(registered(2, "Inactivo 2", "des ")))),
                 std::runtime_error);
    // This user was built but never registered. std::invalid_argument does not derive from
    // std::runtime_error, so these checks tell an unknown or absent user apart from a deactivated
    // one.
    EXPECT_THROW(run(Database().loginUser(sessionOf(usuario(9, "Nadie")))), std::invalid_argument);
    EXPECT_THROW(run(Database().loginUser(AuthModel{})), std::invalid_argument);
    // A refused sign-in leaves no trace: after four attempts there is neither a session nor a log.
    EXPECT_EQ(storedSessions(), 0);
    EXPECT_TRUE(allLogs().empty());
}

TEST_F(DatabaseSessionsTest, SigningOutClosesThatLogAndEndsEverySession) {
    const UsuarioModel ana = registered(1, "Ana");
    const AuthModel first = run(Database().loginUser(sessionOf(ana)));
    run(Database().logoutUser(first));
    // Kept so that the second sign-out can be shown to leave the closing time of the first log as
    // it was.
    const QDateTime firstClosed = *allLogs()[0].fechaLogOut;

    const AuthModel second = run(Database().loginUser(sessionOf(ana)));
    run(Database().logoutUser(second));

    const auto logs = allLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].fechaLogOut, firstClosed);
    ASSERT_TRUE(logs[1].fechaLogOut);
    EXPECT_LE(qAbs(logs[1].fechaLogOut->msecsTo(QDateTime::currentDateTime())), 5000);
    EXPECT_EQ(logs[1].user.targetId, 1);
    EXPECT_EQ(storedSessions(), 0);
    // With no session kept, the current session is none.
    EXPECT_FALSE(run(Database().authUser()));
}

TEST_F(DatabaseSessionsTest, ASessionHeldWithoutItsLogIdIsStillClosedByItsStoredOne) {
    const UsuarioModel ana = registered(1, "Ana");
    const AuthModel stored = run(Database().loginUser(sessionOf(ana)));
    AuthModel held = stored;
    // The caller's copy loses the log id but keeps the session id, so logoutUser has to take the
    // log from the stored session.
    held.userLogId.reset();
    run(Database().logoutUser(held));
    EXPECT_TRUE(allLogs()[0].fechaLogOut);

    // A session whose log is gone is signed out all the same.
    const AuthModel again = run(Database().loginUser(sessionOf(ana)));
    // Deletes the log behind the session's back; the session still points at an id that no longer
    // exists, and sign-out must get past that.
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { userLogModels(h).remove(*again.userLogId); }); });
    run(Database().logoutUser(again));
    EXPECT_EQ(storedSessions(), 0);
}

TEST_F(DatabaseSessionsTest, ASessionKeptFromAnEarlierRunIsReadWithItsUser) {
    const UsuarioModel ana = registered(1, "Ana");
    const AuthModel s = run(Database().loginUser(sessionOf(ana)));
    Database::resetForTesting();  // the application closes and starts again on the same file

    const auto restored = run(Database().authUser());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id, s.id);
    EXPECT_EQ(restored->userLogId, s.userLogId);
    EXPECT_EQ(restored->user.value, ana);
}

// Whether it is restored is the sign-in's rule (AuthController): the read gives the user as he is now.
TEST_F(DatabaseSessionsTest, AStoredSessionOfADeactivatedUserIsReadWithTheUserAsStoredNow) {
    UsuarioModel ana = registered(1, "Ana");
    run(Database().loginUser(sessionOf(ana)));
    // The state changes after the sign-in because a deactivated user could not have signed in. The
    // odd case and trailing space must come back exactly as written.
    ana.estado = "Des ";
    run(Database().actualizarUserConfirmado(ana));
    // The update may still be pending; flushing it first makes the read below see the new state.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });

    const auto current = run(Database().authUser());
    ASSERT_TRUE(current && current->user.value);
    EXPECT_EQ(current->user.value->estado, "Des ");
    EXPECT_EQ(storedSessions(), 1);
}

// Ana signs in first and Beto second, with no sign-out between them. The current session is Ana's,
// and signing it out removes both sessions while Beto's log stays open.
TEST_F(DatabaseSessionsTest, OfTwoSessionsTheOlderCountsAndOneSignOutEndsBoth) {
    const UsuarioModel ana = registered(1, "Ana");
    const UsuarioModel beto = registered(2, "Beto");
    const AuthModel older = run(Database().loginUser(sessionOf(ana)));
    run(Database().loginUser(sessionOf(beto)));

    const auto current = run(Database().authUser());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, older.id);
    EXPECT_EQ(current->user.value, ana);

    run(Database().logoutUser(*current));
    const auto logs = allLogs();
    EXPECT_TRUE(logs[0].fechaLogOut);
    EXPECT_FALSE(logs[1].fechaLogOut);  // only the log of the session it was given
    EXPECT_EQ(storedSessions(), 0);
}

TEST_F(DatabaseSessionsTest, ASessionWhoseUserIsGoneIsStillTheSession) {
    const UsuarioModel ana = registered(1, "Ana");
    run(Database().loginUser(sessionOf(ana)));
    run(Database().borrarUser(1));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });

    const auto current = run(Database().authUser());
    ASSERT_TRUE(current);
    // The session outlives its user: authUser still returns it, but the link resolves to no value,
    // so callers must check user.value before using it.
    EXPECT_FALSE(current->user.value);
}

TEST_F(DatabaseSessionsTest, LoginLogsAreSearchedByTheirUsersName) {
    const UsuarioModel ana = registered(1, "Ana María");
    const UsuarioModel beto = registered(2, "Beto");
    const UsuarioModel ido = registered(3, "Ido");
    // Signs in as 1, 2, 1, 3 without signing out, so the logs follow that order and Ana has two of
    // them.
    for (const auto* u : {&ana, &beto, &ana, &ido}) run(Database().loginUser(sessionOf(*u)));
    // A log without a user is never listed.
    onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            UserLogModel orphan;
            // Stored without a target; if it were listed, logUsers would report it as -1 and the
            // comparisons below would fail.
            userLogModels(h).put(orphan);
        });
    });
    run(Database().borrarUser(3));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });

    // No text and an empty text both mean no filter. "MARÍA" finds "Ana María", so case is ignored
    // for accented letters too, and "et" matches inside "Beto". User 3 was deleted, so that log is
    // missing from the unfiltered lists as well, which give 1, 2, 1 and not 1, 2, 1, 3.
    const std::pair<std::optional<QString>, std::vector<int64_t>> cases[] = {
        {std::nullopt, {1, 2, 1}}, {QString(""), {1, 2, 1}}, {QString("MARÍA"), {1, 1}},
        {QString("et"), {2}},      {QString("ido"), {}},  // that user was deleted
    };
    for (const auto& [texto, users] : cases)
        EXPECT_EQ(logUsers(run(Database().obtenerUserLogs(texto))), users)
            << texto.value_or("<none>").toStdString();
    const auto logs = run(Database().obtenerUserLogs(std::nullopt));
    EXPECT_LT(logs[0].id, logs[1].id);  // oldest first
    EXPECT_EQ(logs[1].user.value->nombre, "Beto");
}

}  // namespace database_sessions_test
