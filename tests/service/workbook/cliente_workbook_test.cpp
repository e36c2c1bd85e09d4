/*
 * Takes clients out to a workbook and back in, and checks which workbooks are refused. The first
 * test stores clients, exports them, deletes them and imports the same workbook; the other tests
 * write a sheet with openpyxl and import that. Each judges the WorkbookOutcome together with what
 * clientesGuardados() reads back afterwards, because an import stores either all its rows or none.
 * Row numbers in the refusals count the header as row 1.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "service/workbook/cliente_workbook.h"
#include "support/db_fixture.h"
#include "support/workbook_files.h"
#include "utils/online_flag.h"

namespace cliente_workbook_test {

using kestrova::test::run;
using kestrova::test::writeWithOpenpyxl;
using json = nlohmann::ordered_json;
using Kind = WorkbookOutcome::Kind;

std::vector<ClienteModel> clientesGuardados() {
    return run(Database().obtenerClientes());
}

class ClienteWorkbookTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ClienteModel::schema()}; }
    QString path(const QString& name) const { return _dir.filePath(name); }
    // gtest builds a new fixture for each test, so every test has a directory of its own, deleted
    // with its workbooks when the fixture goes.
    QTemporaryDir _dir;
};

// A round trip keeps the texts of a client but not its id, state, geographic id or creation date:
// those are set anew or left empty by the import.
TEST_F(ClienteWorkbookTest, ExportedWorkbookImportsBackActiveWithNewIds) {
    ClienteModel completo;
    completo.nombre = "Constructora Istmo, S.A.";
    completo.identificacion = "155-1-2024";
    completo.telefono = "0222-2222";
    completo.direccion = "Calle 50";
    // Text that a spreadsheet could take for a formula; the comparison at the end demands it back
    // character for character.
    completo.correo = "=cmd|' /C calc'!A0";
    completo.tipoReceptor = "01";
    completo.tipoContribuyente = "2";
    completo.ubicacionSecuencial = "Panamá-Panamá-Bella Vista / 8-8-7";
    completo.pais = "PA";
    completo.dv = "07";
    // DES and not ACT, so that the ACT found after the import can only be the import's own choice.
    // The 87 below serves the same way: it must come back as nullopt.
    completo.estado = "DES";
    completo.idUbicacionGeografica = 87;
    // Leaves the optional fields unset, so the comparison also shows that an empty cell comes back
    // as nullopt and not as an empty text.
    ClienteModel minimo;
    minimo.nombre = "Ana";
    minimo.identificacion = "8-1-1";
    minimo.tipoReceptor = "02";
    minimo.estado = "ACT";
    run(Database().agregarClientesLista({completo, minimo}));
    const QString file = path("clientes.xlsx");
    ASSERT_EQ(run(ClienteWorkbook::exportFile(file)).message, "Clientes exportados.");
    // Read back before the deletion, since it supplies both the ids to delete and the values to
    // compare with.
    const std::vector<ClienteModel> before = clientesGuardados();

    for (const ClienteModel& c : before) run(Database().borrarCliente(*c.id));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    const WorkbookOutcome imported = run(ClienteWorkbook::importFile(file));
    ASSERT_EQ(imported.kind, Kind::done) << imported.message.toStdString();
    EXPECT_EQ(imported.message, "Clientes cargados desde Excel.");

    std::vector<ClienteModel> after = clientesGuardados();
    ASSERT_EQ(after.size(), 2u);
    // Clients are paired by position, which relies on both reads giving them in the same order.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(after[i].id, before[i].id);
        EXPECT_EQ(after[i].estado, "ACT");
        EXPECT_EQ(after[i].idUbicacionGeografica, std::nullopt);
        EXPECT_TRUE(after[i].fechaCreacion.has_value());
        // Starts from the client as exported and replaces just the fields the import may change.
        // esSincronizado is copied from the result, so its value is not checked here.
        ClienteModel expected = before[i];
        expected.id = after[i].id;
        expected.estado = "ACT";
        expected.idUbicacionGeografica = std::nullopt;
        expected.fechaCreacion = after[i].fechaCreacion;
        expected.esSincronizado = after[i].esSincronizado;
        EXPECT_EQ(after[i], expected) << i;
    }
}

// The header must hold the three required names, but their order does not matter: values are taken
// by position, with the receiver type in the sixth column even though its header stands first.
TEST_F(ClienteWorkbookTest, ThreeRequiredColumnsInAnyOrderAndNumberCells) {
    writeWithOpenpyxl(path("otro.xlsx"), json::parse(R"([{"name": "Clientes", "rows": [
        ["Tipo Receptor", "Nombre", "Identificación"],
        ["BANANA S.A.", 8001, "01", 2222222, null, "02"],
        [null, null, null],
        ["Sin más", "E-8-9", "99", null, null, "01"]
    ]}])"));
    ASSERT_EQ(run(ClienteWorkbook::importFile(path("otro.xlsx"))).kind, Kind::done);
    const std::vector<ClienteModel> stored = clientesGuardados();
    // Three rows follow the header, and the one whose cells are all null is skipped without being
    // refused.
    ASSERT_EQ(stored.size(), 2u);
    // Column A is the name whatever header stands above it.
    EXPECT_EQ(stored[0].nombre, "BANANA S.A.");
    // The cell holds the number 8001 and becomes text without decimals, while the text cell "01"
    // beside it keeps its zero.
    EXPECT_EQ(stored[0].identificacion, "8001");
    EXPECT_EQ(stored[0].telefono, QString("01"));
    EXPECT_EQ(stored[0].direccion, QString("2222222"));
    EXPECT_EQ(stored[0].tipoReceptor, "02");
    EXPECT_EQ(stored[1].nombre, "Sin más");
    EXPECT_EQ(stored[1].correo, std::nullopt);
    EXPECT_EQ(stored[1].pais, std::nullopt);
    EXPECT_EQ(stored[1].dv, std::nullopt);
    EXPECT_EQ(stored[1].estado, "ACT");
}

TEST_F(ClienteWorkbookTest, MissingHeaderOrARepeatedIdentificationStoresNothingAndTheRowIsNamed) {
    // "Identificacion" lacks its accent, which is enough for the header not to match.
    writeWithOpenpyxl(
        path("sin.xlsx"),
        json::parse(
            R"([{"name": "S", "rows": [["Nombre", "Identificacion", "Tipo Receptor"], ["a", "1", "02"]]}])"));
    const WorkbookOutcome wrong = run(ClienteWorkbook::importFile(path("sin.xlsx")));
    EXPECT_EQ(wrong.message, "El archivo no tiene las columnas correctas.");
    EXPECT_TRUE(clientesGuardados().empty());

    // The identification repeats inside the workbook itself, with no client stored before. Ana is
    // row 2, Beto row 3, and Otra Ana, the one refused, row 4.
    writeWithOpenpyxl(path("doble.xlsx"), json::parse(R"([{"name": "Lista", "rows": [
        ["Nombre", "Identificación", "Teléfono", "Dirección", "Correo", "Tipo Receptor"],
        ["Ana", "8-1-1", null, null, null, "02"],
        ["Beto", "8-1-2", null, null, null, "02"],
        ["Otra Ana", "8-1-1", null, null, null, "02"],
        ["Carla", "8-1-3", null, null, null, "02"]
    ]}])"));
    const WorkbookOutcome refused = run(ClienteWorkbook::importFile(path("doble.xlsx")));
    EXPECT_EQ(refused.kind, Kind::refused);
    EXPECT_TRUE(
        refused.message.contains("fila 4 de la hoja «Lista»: ya existe un cliente con esa identificación"))
        << refused.message.toStdString();
    EXPECT_TRUE(refused.message.startsWith("No se guardó ningún cliente.")) << refused.message.toStdString();
    EXPECT_TRUE(clientesGuardados().empty());
}

// A row the invoice could not name its receiver by is refused and named like any other bad row; the
// rows beside it are not stored either.
TEST_F(ClienteWorkbookTest, ARowMissingARequiredFieldIsRefusedAndNamed) {
    // Row 3 has a telephone, so it is not a blank row to skip, and it lacks two fields that must
    // be named together. In row 4 an identification of spaces counts as none.
    writeWithOpenpyxl(path("faltan.xlsx"), json::parse(R"([{"name": "Hoja1", "rows": [
        ["Nombre", "Identificación", "Teléfono", "Dirección", "Correo", "Tipo Receptor"],
        ["Ana", "8-1-1", null, null, null, "02"],
        ["Sin identificación", null, "6000-0000", null, null, null],
        ["Beto", "   ", null, null, null, "02"],
        [null, "8-1-4", null, null, null, "02"],
        ["Carla", "8-1-3", null, null, null, "01"]
    ]}])"));
    const WorkbookOutcome refused = run(ClienteWorkbook::importFile(path("faltan.xlsx")));
    EXPECT_EQ(refused.kind, Kind::refused);
    EXPECT_TRUE(refused.message.startsWith("No se guardó ningún cliente.")) << refused.message.toStdString();
    for (const char* named :
         {"fila 3 de la hoja «Hoja1»: faltan «Identificación», «Tipo Receptor»",
          "fila 4 de la hoja «Hoja1»: falta «Identificación»", "fila 5 de la hoja «Hoja1»: falta «Nombre»"})
        EXPECT_TRUE(refused.message.contains(QString::fromUtf8(named))) << named << "\n"
                                                                        << refused.message.toStdString();
    // Row 2 is good and must not be blamed; the space after the number keeps the search from
    // matching a longer number such as 20.
    EXPECT_FALSE(refused.message.contains("fila 2 ")) << refused.message.toStdString();
    EXPECT_TRUE(clientesGuardados().empty());
}

}  // namespace cliente_workbook_test
