/*
 * Shows the history pages over rows written straight to storage and compares their tables, as
 * text, with what was stored. Each test stores its rows, shows a page, waits until its table is
 * visible and then reads headers and cells. Pages load in the background, so row counts and
 * messages are waited for rather than read once. The expected lists also fix the order, newest
 * first, and the text that stands for a missing value.
 */
#include <QLineEdit>
#include <QStackedLayout>

#include "controller/controller_fixture.h"
#include "model/respuesta_model.h"
#include "pages/admin_page_probe.h"
#include "pages/logs/api_logs.h"
#include "pages/logs/firma_page.h"
#include "pages/logs/user_logs.h"

namespace history_pages_test {

using kestrova::test::run;

// A time in March 2025 whose seconds are fixed at 9: at(1, 14, 5, 120) shows as "2025-03-01
// 14:05:09.120".
QDateTime at(int day, int hour, int minute, int msec = 0) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, 9, msec));
}

class HistoryPagesTest : public ControllerFixture {
  protected:
    static void putRespuesta(RespuestaModel r) {
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { respuestaModels(h).put(r); }); });
    }
    // The table once the page shows one, else the test fails.
    static QTableWidget* tableOf(QWidget* page) {
        auto* t = probe::named<QTableWidget>(page, "tabla");
        EXPECT_TRUE(kestrova::test::spinUntil([&] { return t->isVisibleTo(page); }));
        return t;
    }
};

TEST_F(HistoryPagesTest, ApiLogsShowNoRecordsThenTheAnswersNewestFirst) {
    ApiLogs page;
    page.show();
    SPIN_UNTIL(probe::showsText(&page, "No hay registros"));

    // Stored oldest first, the reverse of the order expected in the table, so insertion order
    // cannot pass for the right one.
    putRespuesta({kAutoIncrement, 7, at(1, 14, 5, 120), QString("400"), QString("Rechazada"), QStringList{}});
    putRespuesta({kAutoIncrement, 8, at(2, 9, 30), QString("500"), std::nullopt,
                  QStringList{"Campo inválido.", "RUC inactiva"}});
    putRespuesta({kAutoIncrement, 9, at(3, 8, 0), std::nullopt, QString("Sin detalle"), std::nullopt});
    // The rows went to storage behind the page's back; the button makes it read them.
    probe::click(probe::button(&page, "Refrescar"));

    QTableWidget* t = tableOf(&page);
    EXPECT_EQ(probe::headers(t), (QStringList{"Fecha Creación", "Codigo", "Mensaje", "Errores"}));
    // A missing code or message shows as "null", while an empty error list and a missing one both
    // show as "-". Several errors are joined with nothing between them.
    const std::vector<QStringList> expected{
        {"2025-03-03 08:00:09.000", "null", "Sin detalle", "-"},
        {"2025-03-02 09:30:09.000", "500", "null", "Campo inválido.RUC inactiva"},
        {"2025-03-01 14:05:09.120", "400", "Rechazada", "-"},
    };
    EXPECT_EQ(probe::rows(t), expected);
}

TEST_F(HistoryPagesTest, UserLogsShowOpenSessionsAndFollowTheSearch) {
    const UsuarioModel ana = usuario(1, "Ana María");
    const UsuarioModel beto = usuario(2, "Beto");
    for (const UsuarioModel& u : {ana, beto}) ASSERT_TRUE(run(Database().registrarUsuarioConClave(u)));
    AuthModel s;
    s.user.set(ana);
    // Ana's session is opened and closed before Beto's is opened and left so, which gives one row
    // with a logout time and one marked "Activo".
    const AuthModel anaSession = run(Database().loginUser(s));
    run(Database().logoutUser(anaSession));
    s.user.set(beto);
    run(Database().loginUser(s));

    UserLogs page;
    page.show();
    QTableWidget* t = tableOf(&page);
    SPIN_UNTIL(t->rowCount() == 2);
    EXPECT_EQ(probe::headers(t), (QStringList{"ID", "Usuario", "Login", "Logout"}));
    auto r = probe::rows(t);
    EXPECT_EQ(r[0][1], "Beto");  // the newer sign-in stands above
    EXPECT_EQ(r[0][3], "Activo");
    EXPECT_EQ(r[1][1], "Ana María");
    EXPECT_NE(r[1][3], "Activo");
    EXPECT_TRUE(QDateTime::fromString(r[1][3], "yyyy-MM-dd HH:mm:ss.zzz").isValid()) << r[1][3].toStdString();
    EXPECT_GT(r[0][0].toLongLong(), r[1][0].toLongLong());

    auto* buscar = probe::named<QLineEdit>(&page, "buscar");
    // Capitals find "María", so the search ignores case for the accented letter too.
    probe::typeText(buscar, "MARÍ");
    SPIN_UNTIL(t->rowCount() == 1 && t->item(0, 1)->text() == "Ana María");

    probe::typeText(buscar, "zz");
    SPIN_UNTIL(probe::showsText(&page, "No hay registros"));

    // Emptying the field brings both rows back.
    buscar->selectAll();
    QTest::keyClick(buscar, Qt::Key_Backspace);
    SPIN_UNTIL(t->isVisibleTo(&page) && t->rowCount() == 2);
}

TEST_F(HistoryPagesTest, FirmaListsTheStoredCertificatesNewestFirst) {
    FirmaModel older;
    older.nombreArchivo = "empresa-2024.p12";
    older.fechaCreacion = at(1, 10, 0);
    older.estado = "act";
    run(Database().crearFirma(older));
    FirmaModel newer;
    // No file name is set here, and its cell is expected to read "null".
    newer.fechaCreacion = at(4, 11, 15);
    newer.estado = "act";
    run(Database().crearFirma(newer));

    Firma page;
    page.show();
    QTableWidget* t = tableOf(&page);
    SPIN_UNTIL(t->rowCount() == 2);
    EXPECT_EQ(probe::headers(t), (QStringList{"Archivo", "Fecha Creación", "Estado"}));
    const std::vector<QStringList> expected{
        {"null", "2025-03-04 11:15:09.000", "act"},
        {"empresa-2024.p12", "2025-03-01 10:00:09.000", "act"},
    };
    EXPECT_EQ(probe::rows(t), expected);
}

}  // namespace history_pages_test
