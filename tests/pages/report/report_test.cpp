#include "pages/report/report.h"

#include <QChartView>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "controller/report_controller.h"
#include "pages/account_page_fixture.h"
#include "pages/components/card.h"
#include "pages/components/date_range_dialog.h"
#include "pages/components/list_state.h"
#include "pages/report/dibujo_por_turnos.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/stored_collections.h"
#include "support/report_sales.h"
#include "support/storage_held.h"

namespace report_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

void ventaDelTablero(QDateTime fecha, double total, int64_t estado = almacenado(EstadoDocumento::autorizada),
                     std::optional<QString> tipo = std::nullopt) {
    kestrova::test::guardarVentaDeReporte(std::move(fecha), total, estado, std::move(tipo));
}

class ReportPageTest : public AccountPageFixture {
  protected:
    Report* abrirTablero() {
        // The controller lives for the whole process: each test starts on today's window.
        reportController().rangoFechas.replaceAll(
            {QDateTime::currentDateTime().addDays(-1), QDateTime::currentDateTime()});
        reportController().resumenHoy.refresh();
        reportController().reporteAgotado.refresh();
        openRouter("/report");
        return current<Report>();
    }
    static QString tituloDe(Report* page, const QString& card) {
        auto* c = page->findChild<Card*>(card);
        return c ? c->title() : QString();
    }
    static QString textoDe(Report* page, const QString& name) {
        auto* l = page->findChild<QLabel*>(name);
        return l ? l->text() : QString();
    }
};

TEST_F(ReportPageTest, ShowsExactTakingsWithoutRefusedOrCancelledAndCreditNotesSubtracted) {
    const QDateTime now = QDateTime::currentDateTime();
    ventaDelTablero(now, 10.99);
    ventaDelTablero(now, 5.50);
    ventaDelTablero(now, 2.25, almacenado(EstadoDocumento::autorizada), VentaModel::kTipoNotaCredito);
    ventaDelTablero(now, 100, almacenado(EstadoDocumento::rechazada));
    ventaDelTablero(now, 200, almacenado(EstadoDocumento::anulada));
    Report* page = abrirTablero();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$14.24"; }))
        << tituloDe(page, "ganancias").toStdString();
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$14.24"; }));
    EXPECT_EQ(textoDe(page, "ventas:rango"), "Ventas: $16.49 (2)");
    EXPECT_EQ(textoDe(page, "notasCredito:rango"), "Notas de crédito: -$2.25 (1)");
    // The day's takings are exact, not each sale cut to whole units.
    EXPECT_TRUE(spinUntil([&] { return textoDe(page, "dia:0").contains("$14.24 · 2 Personas"); }))
        << textoDe(page, "dia:0").toStdString();

    // A new window re-reads the figures without pressing "Refrescar".
    ventaDelTablero(now.addDays(-20), 1.00);
    reportController().rangoFechas.replaceAll({now.addDays(-30), now});
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$15.24"; }));
    EXPECT_TRUE(spinUntil([&] { return textoDe(page, "dia:0").contains("$1.00 · 1 Personas"); }));
    EXPECT_TRUE(
        router->currentPage()->findChild<QPushButton*>("dateRangeButton")->text().startsWith("Filtrar: "));
}

TEST_F(ReportPageTest, WhatIsNotSettledWithTheServiceIsNamedApartOnTheCards) {
    const QDateTime now = QDateTime::currentDateTime();
    ventaDelTablero(now, 10.00);
    ventaDelTablero(now, 2.50, almacenado(EstadoDocumento::anulacionPorConfirmar));
    ventaDelTablero(now, 1.25, almacenado(EstadoDocumento::porVerificar));
    // Sends the journal holds without a known outcome: not counted, named apart.
    for (const auto& [tipo, total] :
         {std::pair{IntentoModel::kFactura, 4.00}, std::pair{IntentoModel::kNotaCredito, 1.07},
          std::pair{IntentoModel::kNotaCredito, 2.00}}) {
        IntentoModel i;
        i.tipo = tipo;
        i.numero = QStringLiteral("0000000099");
        i.total = total;
        i.estado = IntentoModel::kIncierto;
        i.abiertoEn = now;
        run(AttemptJournal::abrir(i));
    }
    Report* page = abrirTablero();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$13.75"; }))
        << tituloDe(page, "ganancias").toStdString();
    EXPECT_EQ(textoDe(page, "ventas:rango"), "Ventas: $13.75 (3)");
    EXPECT_EQ(textoDe(page, "porAsentar:rango"),
              "Por asentar, incluido arriba: $3.75 (1 por verificar, 1 con anulación por confirmar)");
    EXPECT_EQ(textoDe(page, "inciertos:rango"),
              "Sin respuesta del servicio, no incluido arriba: 1 facturas por $4.00, 2 notas de crédito por "
              "-$3.07. Asiéntelos en «Documentos por asentar».");
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$13.75"; }));
    EXPECT_EQ(textoDe(page, "inciertos:hoy"), textoDe(page, "inciertos:rango"));
    // Nothing unsettled: no such lines.
    onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            intentoModels(h).clear();
            ventaModels(h).clear();
        });
    });
    ventaDelTablero(now, 10.00);
    reportController().rangoFechas.replaceAll({now.addDays(-2), now});
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$10.00"; }));
    EXPECT_FALSE(page->findChild<QLabel*>("porAsentar:rango"));
    EXPECT_FALSE(page->findChild<QLabel*>("inciertos:rango"));
}

// A new window reads every card again; each keeps the figures it shows until the new ones are
// drawn, instead of falling back to its progress.
TEST_F(ReportPageTest, ANewWindowKeepsTheFiguresShownUntilItsOwnAreDrawn) {
    const QDateTime now = QDateTime::currentDateTime();
    ventaDelTablero(now, 10.00);
    Report* page = abrirTablero();
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$10.00"; }));
    auto* estado = page->findChild<Card*>("ganancias")->findChild<ListState*>();
    {
        // The new window's reads wait behind this, so none answers before the card is looked at.
        kestrova::test::StorageHeld ocupado;
        reportController().rangoFechas.replaceAll({now.addDays(-40), now.addDays(-35)});
        ASSERT_TRUE(reportController().resumen.isLoading());
        EXPECT_EQ(estado->state(), ListState::State::content);
        EXPECT_EQ(tituloDe(page, "ganancias"), "$10.00");
    }
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$0.00"; }));
    EXPECT_EQ(estado->state(), ListState::State::content);
}

TEST_F(ReportPageTest, AFailedQueryShowsItsErrorNotAZero) {
    Report* page = abrirTablero();
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$0.00"; }));
    onStorageNow([](DbHandle& h) { h.close(false); });
    reportController().rangoFechas.replaceAll(
        {QDateTime::currentDateTime().addDays(-3), QDateTime::currentDateTime()});
    auto* estado = page->findChild<Card*>("ganancias")->findChild<ListState*>();
    ASSERT_TRUE(spinUntil([&] { return estado->state() == ListState::State::error; }));
    EXPECT_TRUE(estado->errorText().startsWith("Error: ")) << estado->errorText().toStdString();
    EXPECT_FALSE(estado->content()->isVisible());
}

TEST_F(ReportPageTest, ShownAgainItShowsWhatWasSoldMeanwhile) {
    Report* page = abrirTablero();
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$0.00"; }));
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$0.00"; }));

    // A page put above it, a sale made meanwhile, and back: no "Refrescar" pressed.
    router->push("/login");
    ventaDelTablero(QDateTime::currentDateTime(), 4.40);
    router->pop();
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$4.40"; }))
        << tituloDe(page, "ganancias").toStdString();
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$4.40"; }));
    EXPECT_EQ(page->titleButton(Report::refreshText)->text(), Report::refreshText);

    // Left for the counter and opened again from the drawer: a new page, the new sale on it.
    router->go("/selling");
    ventaDelTablero(QDateTime::currentDateTime(), 1.10);
    router->go("/report");
    page = current<Report>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ganancias") == "$5.50"; }))
        << tituloDe(page, "ganancias").toStdString();
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$5.50"; }));
}

TEST_F(ReportPageTest, RefreshReadsTodayAgainAndIsDisabledWhileItRuns) {
    Report* page = abrirTablero();
    ASSERT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$0.00"; }));
    ventaDelTablero(QDateTime::currentDateTime(), 3.30);
    QPushButton* refrescar = page->titleButton(Report::refreshText);
    ASSERT_TRUE(refrescar);
    click(refrescar);
    EXPECT_EQ(refrescar->text(), Report::refreshingText);
    EXPECT_FALSE(refrescar->isEnabled());
    EXPECT_TRUE(spinUntil([&] { return tituloDe(page, "ventasHoy") == "$3.30"; }));
    EXPECT_TRUE(spinUntil([&] { return refrescar->isEnabled(); }));
    EXPECT_EQ(refrescar->text(), Report::refreshText);
}

// The page is drawn over many turns. A window changed before its cards are made shows the last
// window's figures, however far the drawing had got; a page left at any point of its drawing takes its
// pending parts with it.
TEST_F(ReportPageTest, AWindowChangedOrThePageLeftWhileItIsDrawnShowsTheLastWindowAndCrashesNothing) {
    const QDateTime now = QDateTime::currentDateTime();
    // Today's three sales fill the sales card over two turns; the last window holds one sale only.
    for (const double total : {10.00, 0.50, 0.25}) ventaDelTablero(now, total);
    ventaDelTablero(now.addDays(-20), 1.00);
    const auto venta = [](Report* page, int i) {
        return page->findChild<QWidget*>(QStringLiteral("venta:%1").arg(i));
    };
    for (const int turnos : {0, 1, 2, 4, 8, 12, 16, 24, 32}) {
        SCOPED_TRACE(turnos);
        Report* page = abrirTablero();
        ASSERT_TRUE(page);
        // Tall enough that the charts are in sight and made too.
        router->resize(800, 2400);
        ASSERT_TRUE(page->dibujoPendiente());
        for (int i = 0; i < turnos; ++i) QCoreApplication::processEvents();
        reportController().rangoFechas.replaceAll({now.addDays(-30), now.addDays(-10)});
        ASSERT_TRUE(spinUntil([&] {
            return tituloDe(page, "ganancias") == "$1.00" && !page->dibujoPendiente();
        })) << tituloDe(page, "ganancias").toStdString();
        EXPECT_TRUE(textoDe(page, "dia:0").contains("$1.00 · 1 Personas"))
            << textoDe(page, "dia:0").toStdString();
        EXPECT_TRUE(venta(page, 0));
        EXPECT_FALSE(venta(page, 1));
        EXPECT_FALSE(venta(page, 2));
        EXPECT_TRUE(spinUntil([&] { return page->findChildren<QChartView*>().size() == 2; }));

        // Opened again from elsewhere and left after as many turns.
        router->go("/selling");
        router->go("/report");
        QPointer<Report> otra = current<Report>();
        ASSERT_TRUE(otra);
        ASSERT_TRUE(otra->dibujoPendiente());
        for (int i = 0; i < turnos; ++i) QCoreApplication::processEvents();
        router->go("/selling");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(otra);
        ASSERT_TRUE(spinUntil([&] { return !dibujoDelReporte().pendiente(); }));
    }
}

// The window button reads "Filtrar: " and its days, also after the same days are picked again (the
// window does not change then).
TEST_F(ReportPageTest, TheWindowButtonKeepsItsFilterTextWhenTheSameDaysArePicked) {
    Report* page = abrirTablero();
    ASSERT_TRUE(page);
    auto* boton = page->findChild<DateRangeButton*>("dateRangeButton");
    ASSERT_TRUE(boton);
    const QString esperado = "Filtrar: " + dayRangeText(boton->range());
    EXPECT_EQ(boton->text(), esperado);
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        DateRangeDialog* picker = boton->openPicker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->choose(DateRangeDialog::acceptText));
        EXPECT_EQ(boton->text(), esperado);
    }
    DateRangeDialog* picker = boton->openPicker();
    const QDate dia = QDate::currentDate().addDays(-3);
    picker->pick(dia);
    picker->pick(dia);
    ASSERT_TRUE(picker->choose(DateRangeDialog::acceptText));
    EXPECT_EQ(boton->text(), "Filtrar: " + dayRangeText(DayRange{dia, dia}));
}

}  // namespace report_test
