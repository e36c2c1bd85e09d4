// A "por verificar" document settled by the CUFE the shop reads at the provider: the typed code is
// checked field by field against the document and the store, then the document is authorised and
// can be cancelled; against the simulator's own CUFEs and a real SQLite file.

#include "service/fiscal/cufe.h"

#include "invoice/document_canceller.h"
#include "invoice/issuing_fixture.h"
#include "service/fiscal/estado_documento.h"

namespace cufe_test {

using namespace issuing_test;
using A = DocumentCanceller::Resultado;

// The same code with one character of the tax number changed and its check digit made right again:
// a well-formed CUFE of another issuer.
QString deOtroEmisor(QString cufe) {
    cufe[24] = cufe[24] == u'9' ? u'8' : u'9';
    cufe.chop(1);
    return cufe + Cufe::digitoDeControl(cufe);
}

// The same code with the field at `desde` (`largo` digits) moved on by one and its check digit made
// right again: a well-formed CUFE of another branch or point of the same taxpayer.
QString conOtroCampo(QString cufe, int desde, int largo) {
    const int valor = cufe.mid(desde, largo).toInt() + 1;
    cufe.replace(desde, largo, QString::number(valor).rightJustified(largo, u'0'));
    cufe.chop(1);
    return cufe + Cufe::digitoDeControl(cufe);
}

QString conOtroDigito(QString cufe) {
    const int d = cufe.back().digitValue();
    cufe.back() = QChar(u'0' + (d + 1) % 10);
    return cufe;
}

class CufeTest : public IssuingFixture {
  protected:
    static VentaModel leida(int64_t id) { return *run(Database().obtenerVentaPorId(id)); }
};

TEST_F(CufeTest, ATypedCufeIsAcceptedOnlyWhenItIsTheDocumentsOwn) {
    // The service authorised it, but the shop holds it "por verificar" without its CUFE.
    const VentaModel emitida = factura();
    const QString suyo = emitida.cufe;
    ASSERT_EQ(suyo.size(), Cufe::kLargo) << suyo.toStdString();
    VentaModel documento = emitida;
    documento.estado = almacenado(EstadoDocumento::porVerificar);
    documento.cufe = QStringLiteral("NA");
    run(Database().actualizarVenta(documento));
    const VentaModel otra = factura();

    struct Case {
        const char* name;
        QString cufe;
        const char* texto;
    } refused[] = {
        {"of another number", otra.cufe, "es del documento número"},
        {"of another issuer", deOtroEmisor(suyo), "es de otro emisor"},
        {"of another branch", conOtroCampo(suyo, 28, 4), "es de la sucursal"},
        {"of another point", conOtroCampo(suyo, 50, 3), "es de la sucursal"},
        {"with a wrong check digit", conOtroDigito(suyo), "dígito de control"},
        {"cut short", suyo.left(60), "tiene 60 caracteres"},
        {"the placeholder", QStringLiteral("NA"), "tiene 2 caracteres"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> rehuso = run(registrarCufe(*documento.id, c.cufe));
        ASSERT_TRUE(rehuso.has_value());
        EXPECT_TRUE(rehuso->contains(QString::fromUtf8(c.texto))) << rehuso->toStdString();
        EXPECT_EQ(leida(*documento.id).estado, almacenado(EstadoDocumento::porVerificar));
        EXPECT_EQ(leida(*documento.id).cufe, "NA");
    }

    // The store writing its branch and point without leading zeros names the same issuer.
    const Secuencial serie = Secuencial::parse(secuencial());
    const QString comoEstaba = secuencial();
    fijarSecuencial(
        QStringLiteral("%1-%2-%3").arg(serie.sucursal.toInt()).arg(serie.punto.toInt()).arg(serie.numero));

    // Its own, as copied with blanks around it: authorised under that CUFE.
    EXPECT_EQ(run(registrarCufe(*documento.id, QStringLiteral("  ") + suyo + QStringLiteral(" "))),
              std::nullopt);
    const VentaModel asentada = leida(*documento.id);
    EXPECT_EQ(asentada.estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(asentada.cufe, suyo);
    fijarSecuencial(comoEstaba);
    // Once settled it is not changed again.
    const std::optional<QString> otraVez = run(registrarCufe(*documento.id, suyo));
    ASSERT_TRUE(otraVez.has_value());
    EXPECT_TRUE(otraVez->contains("no está por verificar")) << otraVez->toStdString();
    // The service knows it by that CUFE: the cancellation goes through.
    const auto anulacion =
        run(anularEnSesion(asentada, QStringLiteral("Factura emitida con el cliente equivocado")));
    EXPECT_EQ(anulacion.resultado, A::anulada) << anulacion.texto.toStdString();
    EXPECT_EQ(leida(*documento.id).estado, almacenado(EstadoDocumento::anulada));

    // A settled invoice can be credited: the note names it by the CUFE entered.
    VentaModel segunda = otra;
    segunda.estado = almacenado(EstadoDocumento::porVerificar);
    segunda.cufe = QStringLiteral("NA");
    run(Database().actualizarVenta(segunda));
    EXPECT_EQ(emitirNota(segunda, {lineaVendida(101, "Café molido", 10.0, 1, 0.07)}).resultado,
              DocumentIssuer::Resultado::error);
    ASSERT_EQ(run(registrarCufe(*segunda.id, otra.cufe)), std::nullopt);
    const auto nota = emitirNota(leida(*segunda.id), {lineaVendida(101, "Café molido", 10.0, 1, 0.07)});
    EXPECT_EQ(nota.resultado, DocumentIssuer::Resultado::autorizada) << nota.texto.toStdString();
    EXPECT_EQ(nota.documento->facturaCufe, otra.cufe);
}

// The CUFE is entered for a row read earlier; when a clearing or a restore has given that row id to
// another document since, the code names a document the row is not, and nothing is written to it.
TEST_F(CufeTest, ACufeTypedForADocumentWhoseRowIdIsAnotherDocumentsNowIsRefused) {
    const VentaModel a = factura();
    VentaModel b = factura();
    ASSERT_NE(a.numeroFactura, b.numeroFactura);
    run(Database().eliminarVenta(*b.id));
    b.id = a.id;
    b.estado = almacenado(EstadoDocumento::porVerificar);
    b.cufe = QStringLiteral("NA");
    run(Database().actualizarVenta(b));

    const std::optional<QString> rehuso = run(registrarCufe(*a.id, a.cufe));
    ASSERT_TRUE(rehuso.has_value());
    EXPECT_TRUE(rehuso->contains("es del documento número")) << rehuso->toStdString();
    EXPECT_EQ(leida(*a.id), b);
}

}  // namespace cufe_test
