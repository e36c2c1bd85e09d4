// The screens that show what is not settled with the service, offscreen, over the real road: the
// notices of what a start settled (shown before the counter is used, kept until seen, across
// restarts) and the list that sends an uncertain entry again. The simulator over loopback, a real
// SQLite file reopened as a new run would.

#include "pages/asientos/asientos_page.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "app_initializer.h"
#include "invoice/issuing_fixture.h"
#include "pages/asientos/avisos_dialog.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/issued_number_record.h"

namespace asientos_page_test {

using namespace issuing_test;
using R = DocumentIssuer::Resultado;
using Paso = AttemptJournal::Paso;

class AsientosPageTest : public JournalCutFixture {
  protected:
    // A new run of the application on the same file: its start-up.
    static void iniciarDeNuevo() {
        AttemptJournal::failPointForTesting() = nullptr;
        AppInitializer::resetForTesting();
        Database::resetForTesting();
        AttemptJournal::nuevoProcesoForTesting();
        run(AppInitializer::init());
    }
    // The notices dialog the window opens at start; null when it opened none.
    static AvisosDialog* dialogoAlIniciar(QWidget& ventana) {
        if (!run(AvisosDialog::mostrarSiHay(QPointer<QWidget>(&ventana)))) return nullptr;
        return ventana.findChild<AvisosDialog*>();
    }
    static QStringList textos(QWidget* w) {
        QStringList out;
        for (const QLabel* l : w->findChildren<QLabel*>(QStringLiteral("texto"))) out << l->text();
        return out;
    }
    static void iniciarComoAdministrador() {
        UsuarioModel admin = selling_test::vendedor();
        admin.id = 9;
        admin.correo = QStringLiteral("jefa@x.pa");
        admin.identificacion = QStringLiteral("8-9-99");
        admin.perfil = QStringLiteral("Super Admin");
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(admin)));
        AuthModel sesion;
        sesion.id = 2;
        sesion.user.value = admin;
        authController().setSesion(sesion);
    }
    static AsientosPage* abrirLista(QWidget& ventana) {
        // The page reads its list once it is shown; a second read started beside it could draw
        // over the rows a test is working with.
        auto* page = new AsientosPage(&ventana);
        const auto leida = std::make_shared<bool>(false);
        QObject::connect(page, &AsientosPage::recargada, page, [leida] { *leida = true; });
        page->show();
        EXPECT_TRUE(spinUntil([leida] { return *leida; }));
        return page;
    }
};

TEST_F(AsientosPageTest, AKillAfterAuthorisationIsShownAtTheNextStartUntilMarkedSeen) {
    const int64_t numero = siguiente();
    const int64_t stockAntes = run(Database().obtenerProductoPorId(101))->cantidadProducto;
    cortarEn(Paso::respondido);
    ASSERT_EQ(run(emitirFactura({cafe()})).resultado, R::error);
    iniciarDeNuevo();

    // The sale is stored once, its stock lowered once, and the window says so before anything else.
    QWidget ventana;
    ventana.show();
    AvisosDialog* dialogo = dialogoAlIniciar(ventana);
    ASSERT_TRUE(dialogo);
    EXPECT_TRUE(dialogo->isModal());
    QStringList dicho = textos(dialogo);
    ASSERT_EQ(dicho.size(), 1) << dicho.join('\n').toStdString();
    const QString n = QString::number(numero).rightJustified(10, u'0');
    EXPECT_TRUE(dicho[0].contains("La factura " + n + " fue autorizada y quedó guardada al reanudar."))
        << dicho[0].toStdString();
    EXPECT_TRUE(dicho[0].contains("no cobre ese carrito de nuevo")) << dicho[0].toStdString();
    EXPECT_EQ(run(Database().obtenerProductoPorId(101))->cantidadProducto, stockAntes - 1);

    // Closed unseen: shown again at the next start, and listed meanwhile.
    dialogo->findChild<QPushButton*>("masTarde")->click();
    ASSERT_TRUE(spinUntil([&] { return !ventana.findChild<AvisosDialog*>(); }));
    iniciarDeNuevo();
    iniciarComoAdministrador();
    AsientosPage* lista = abrirLista(ventana);
    ASSERT_TRUE(lista->findChild<QWidget*>("seccion:avisos"));
    dialogo = dialogoAlIniciar(ventana);
    ASSERT_TRUE(dialogo);
    EXPECT_EQ(textos(dialogo), dicho);

    // Marked seen: gone from the list, and no later start shows it.
    const QList<QPushButton*> vistos = dialogo->findChildren<QPushButton*>(QRegularExpression("^visto:"));
    ASSERT_EQ(vistos.size(), 1);
    QPushButton* visto = vistos.front();
    visto->click();
    ASSERT_TRUE(spinUntil([&] { return !ventana.findChild<AvisosDialog*>(); }));
    run(lista->recargar());
    EXPECT_FALSE(lista->findChild<QWidget*>("seccion:avisos"));
    iniciarDeNuevo();
    EXPECT_FALSE(dialogoAlIniciar(ventana));

    // The service holds that one invoice; the next sale takes the next number.
    EXPECT_EQ(sim.authorisedDocuments().size(), 1);
    const auto next = run(emitirFactura({cafe()}));
    ASSERT_EQ(next.resultado, R::autorizada) << next.texto.toStdString();
    EXPECT_EQ(next.numero.toLongLong(), numero + 1);
}

TEST_F(AsientosPageTest, AnUncertainNoteIsSentAgainFromTheListAndLeavesIt) {
    const VentaModel invoice = factura();
    cortarEn(Paso::registrado);
    ASSERT_EQ(emitirNota(invoice, {cafe(1)}).resultado, R::error);
    iniciarDeNuevo();
    const std::vector<IntentoModel> inciertos = run(AttemptJournal::sinCerrar());
    ASSERT_EQ(inciertos.size(), 1u);
    const int64_t id = *inciertos[0].id;

    QWidget ventana;
    ventana.show();
    // A cashier's profile may not: nothing is sent.
    AsientosPage* lista = abrirLista(ventana);
    QPushButton* reenviar = lista->findChild<QPushButton*>(QStringLiteral("reenviar:%1").arg(id));
    ASSERT_TRUE(reenviar);
    sim.clearRequests();
    reenviar->click();
    ASSERT_TRUE(spinUntil([&] { return !lista->ultimoResultado().isEmpty(); }));
    EXPECT_EQ(lista->ultimoResultado(), "Su perfil no permite asentar documentos.");
    EXPECT_TRUE(sim.requestsTo(endpoint::kAutorizar).isEmpty());

    iniciarComoAdministrador();
    run(lista->recargar());
    reenviar = lista->findChild<QPushButton*>(QStringLiteral("reenviar:%1").arg(id));
    ASSERT_TRUE(reenviar);
    reenviar->click();
    ASSERT_TRUE(spinUntil([&] { return lista->ultimoResultado().contains("quedó autorizada y guardada"); }))
        << lista->ultimoResultado().toStdString();
    ASSERT_TRUE(
        spinUntil([&] { return !lista->findChild<QWidget*>(QStringLiteral("incierto:%1").arg(id)); }));
    EXPECT_EQ(sim.requestsTo(endpoint::kAutorizar).size(), 1);
    EXPECT_TRUE(run(AttemptJournal::sinCerrar()).empty());
}

// The entry the list sent again, by its number; nothing goes to the service.
QStringList& enviadas() {
    static QStringList numeros;
    return numeros;
}
QCoro::Task<ReenvioIncierto::ResultadoReenvio> anotarEnvio(IntentoModel intento) {
    enviadas() << intento.numero;
    co_return ReenvioIncierto::ResultadoReenvio{ReenvioIncierto::Resultado::sigueIncierta,
                                                QStringLiteral("sin respuesta")};
}

TEST_F(AsientosPageTest, ALongListIsShownASliceAtATimeAndEachRowSendsItsOwnEntry) {
    const size_t total = 2 * AsientosPage::kTramo + 20;
    std::vector<int64_t> ids;
    for (size_t k = 0; k < total; ++k) {
        IntentoModel i = AttemptJournal::de(IntentoModel::kFactura,
                                            QString::number(500 + k).rightJustified(10, u'0'), VentaModel{});
        i.estado = IntentoModel::kIncierto;
        i.proceso = QStringLiteral("una ejecución anterior");
        ids.push_back(*run(AttemptJournal::abrir(i)).id);
    }
    iniciarComoAdministrador();
    QWidget ventana;
    ventana.show();
    AsientosPage* lista = abrirLista(ventana);
    const auto filas = [&] {
        int n = 0;
        for (const QWidget* w : lista->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("incierto:"))) ++n;
        return n;
    };
    EXPECT_TRUE(spinUntil([&] { return filas() == int(AsientosPage::kTramo); })) << filas();
    for (const size_t vista : {2 * AsientosPage::kTramo, total}) {
        QPushButton* mas = lista->findChild<QPushButton*>(QStringLiteral("mas:inciertos"));
        ASSERT_TRUE(mas);
        mas->click();
        ASSERT_TRUE(spinUntil([&] { return filas() == int(vista); })) << filas();
    }
    EXPECT_TRUE(lista->findChild<QPushButton*>(QStringLiteral("mas:inciertos"))->isHidden());

    // A row of the last slice sends its own entry.
    enviadas().clear();
    ReenvioIncierto::reenvio() = anotarEnvio;
    const size_t k = total - 3;
    QPushButton* reenviar = lista->findChild<QPushButton*>(QStringLiteral("reenviar:%1").arg(ids[k]));
    ASSERT_TRUE(reenviar);
    reenviar->click();
    EXPECT_TRUE(spinUntil([&] { return lista->ultimoResultado().contains("sigue sin confirmar"); }))
        << lista->ultimoResultado().toStdString();
    ReenvioIncierto::reenvio() = nullptr;
    EXPECT_EQ(enviadas(), QStringList{QString::number(500 + k).rightJustified(10, u'0')});
}

TEST_F(AsientosPageTest, ManyNoticesAtStartAreShownASliceAtATime) {
    std::vector<AvisoFiscalModel> avisos;
    const size_t total = AsientosPage::kTramo + 7;
    for (size_t k = 0; k < total; ++k) {
        AvisoFiscalModel a;
        a.id = int64_t(k + 1);
        a.texto = QStringLiteral("La factura %1 fue autorizada y quedó guardada al reanudar.").arg(k + 1);
        avisos.push_back(std::move(a));
    }
    QWidget ventana;
    ventana.show();
    AvisosDialog dialogo(std::move(avisos), &ventana);
    const auto filas = [&] { return dialogo.findChildren<QLabel*>(QStringLiteral("texto")).size(); };
    // The first rows at once, the rest of the slice over the next turns of the event loop.
    EXPECT_EQ(filas(), qsizetype(AsientosPage::kPorVuelta));
    EXPECT_TRUE(spinUntil([&] { return filas() == qsizetype(AsientosPage::kTramo); })) << filas();
    QPushButton* mas = dialogo.findChild<QPushButton*>(QStringLiteral("mas:avisos"));
    ASSERT_TRUE(mas);
    EXPECT_FALSE(mas->isHidden());
    mas->click();
    EXPECT_TRUE(spinUntil([&] { return filas() == qsizetype(total); })) << filas();
    EXPECT_TRUE(mas->isHidden());
    // The last notice has its own row and button.
    EXPECT_TRUE(dialogo.findChild<QPushButton*>(QStringLiteral("visto:%1").arg(total)));
}

}  // namespace asientos_page_test
