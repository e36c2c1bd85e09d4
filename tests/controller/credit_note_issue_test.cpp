// What the credit-note editor is told of an outcome its page tests do not reach, against the simulator.

#include "controller/credit_note_issue.h"

#include "invoice/issuing_fixture.h"

namespace credit_note_issue_test {

using namespace issuing_test;

class CreditNoteIssueTest : public IssuingFixture {
  protected:
    static std::vector<ProductItemModel> unCafe() {
        return {lineaVendida(103, "Café en grano", 12.5, 1, 0.0)};
    }
};

// A number the service held already: the number and the sequence it moved to stand in the middle of
// one text, and the editor stays open for the next press.
TEST_F(CreditNoteIssueTest, ANumberTheServiceHeldNamesItAndTheSequenceAndLeavesTheEditorOpen) {
    const VentaModel invoice = factura();
    yaAutorizado(QStringLiteral("0000000046"));
    const NotaCreditoTerminada t = run(emitirNotaDeCredito(selling_test::vendedor(), unCafe(), invoice));
    ASSERT_EQ(t.avisos.size(), 1u);
    EXPECT_EQ(t.avisos[0].forma, Aviso::Forma::barra);
    EXPECT_EQ(t.avisos[0].tono, Aviso::Tono::error);
    EXPECT_EQ(t.avisos[0].texto, QStringLiteral("El número 0000000046 ya estaba usado en el servicio; el "
                                                "secuencial pasó a %1. Presione Continuar de nuevo.")
                                     .arg(secuencial()));
    EXPECT_FALSE(t.cierra);
}

}  // namespace credit_note_issue_test
