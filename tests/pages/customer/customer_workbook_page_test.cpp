/*
 * Takes customers out to an Excel workbook and back in through the page's buttons, and checks what
 * the user is told when a file cannot be read, stored or written. The file dialogs are answered by
 * openAnswer and saveAnswer, so these must be set before the button is pressed. Each outcome is
 * awaited as a snack bar text, then confirmed in the list or the database.
 */
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include "pages/components/side_sheet.h"
#include "pages/customer/customer_page_fixture.h"
#include "pages/customer_sheet/customer_sheet.h"

namespace customer_workbook_page_test {

using namespace customer_test;

class CustomerWorkbookPageTest : public CustomerPageTest {
  protected:
    // Made anew for each test and removed with its files when the fixture is destroyed.
    QTemporaryDir dir;
};

// One customer makes the whole round trip. It is deleted between export and import, so its return
// can only come from the workbook.
TEST_F(CustomerWorkbookPageTest, ACustomerAddedExportedDeletedAndImportedShowsAgainInTheListAndThePicker) {
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    press(page(), "agregar");
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    type("identificacion", "8-765-4321");
    type("nombre", "Comercial Chiriquí");
    type("telefono", "775-1234");
    type("correo", "ventas@chiriqui.pa");
    press(form(), "guardar");
    // The location alone is not enough: the list may still be reading when the form closes, so the
    // new row is awaited too.
    ASSERT_TRUE(
        spinUntil([&] { return router->location() == "/customer" && column(0).contains("8-765-4321"); }));

    saveAnswer = dir.filePath("clientes.xlsx");
    press(page(), "exportarExcel");
    ASSERT_TRUE(waitSnack("Clientes exportados."));
    ASSERT_TRUE(QFile::exists(*saveAnswer));

    QTest::mouseClick(qobject_cast<QToolButton*>(table()->cellWidget(0, 7)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    press(form(), "borrar");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Eliminar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(list()->state()->state(), ListState::State::empty);

    // The import opens the very file the export wrote.
    openAnswer = saveAnswer;
    press(page(), "cargarExcel");
    ASSERT_TRUE(waitSnack("Clientes cargados desde Excel."));
    ASSERT_TRUE(spinUntil([&] { return column(0) == QStringList{"8-765-4321"}; }));
    EXPECT_EQ(column(2), QStringList{"Comercial Chiriquí"});
    EXPECT_FALSE(page()->importProgress()->isVisible());

    // The sales counter's customer picker lists it too.
    auto* sheet = new CustomerSheet;
    // The guarded pointer turns null if the sheet is deleted.
    QPointer<SideSheet> side = SideSheet::open(router.get(), sheet);
    auto* picker = sheet->findChild<QTableWidget*>("clientes");
    ASSERT_TRUE(spinUntil([&] { return picker->rowCount() == 1 && !picker->isHidden(); }));
    EXPECT_EQ(picker->item(0, 0)->text(), "8-765-4321");
    side->close();
}

TEST_F(CustomerWorkbookPageTest, CancelledUnreadableAndRefusedImportsSaySoAndTheCorrectedFileImports) {
    store({cliente("Ya estaba", "8-2")});
    openAt("/customer");
    ASSERT_TRUE(listSettled());

    // A cancelled pick is the user's choice: nothing is said, and the next outcome is shown alone.
    openAnswer = std::nullopt;
    press(page(), "cargarExcel");
    saveAnswer = std::nullopt;
    press(page(), "exportarExcel");
    // Nothing is expected to appear, so there is no condition to wait for; the loop is run until
    // it settles.
    kestrova::test::settle();
    EXPECT_EQ(SnackBar::current(page()), nullptr);

    const QString roto = dir.filePath("roto.xlsx");
    QFile f(roto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the zip signature an .xlsx file has, but no archive follows, so the failure
    // comes from reading the content.
    f.write("PK\x03\x04 no es un libro");
    f.close();
    openAnswer = roto;
    press(page(), "cargarExcel");
    ASSERT_TRUE(spinUntil([&] { return snack().startsWith("No se pudo leer el archivo: "); }));

    const QString doble = dir.filePath("doble.xlsx");
    // With the titles in row 1, "Nuevo" is row 2 and "Repetido" is row 3. The latter repeats the
    // stored "8-2", so the message must name row 3, and the valid rows around it must be left out
    // as well.
    writeWithOpenpyxl(doble, nlohmann::ordered_json::parse(R"([{"name": "Sheet1", "rows": [
        ["Nombre", "Identificación", null, null, null, "Tipo Receptor"], ["Nuevo", "8-1", null, null, null, "02"],
        ["Repetido", "8-2", null, null, null, "02"], ["Tarde", "8-3", null, null, null, "02"]]}])"));
    openAnswer = doble;
    press(page(), "cargarExcel");
    ASSERT_TRUE(spinUntil([&] { return snack().contains("fila 3 de la hoja «Sheet1»"); }));
    EXPECT_TRUE(snack().startsWith("No se guardó ningún cliente.")) << snack().toStdString();
    // Nothing of the file is stored, so the corrected file imports whole.
    EXPECT_EQ(column(0), QStringList{"8-2"});
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 1u);
    // Overwrites the same path, so openAnswer still holds. Only the repeated row changes, to
    // "8-4", and the three new rows join the stored one to make four.
    writeWithOpenpyxl(doble, nlohmann::ordered_json::parse(R"([{"name": "Sheet1", "rows": [
        ["Nombre", "Identificación", null, null, null, "Tipo Receptor"], ["Nuevo", "8-1", null, null, null, "02"],
        ["Corregido", "8-4", null, null, null, "02"], ["Tarde", "8-3", null, null, null, "02"]]}])"));
    press(page(), "cargarExcel");
    ASSERT_TRUE(waitSnack("Clientes cargados desde Excel."));
    ASSERT_TRUE(spinUntil([&] { return column(0).size() == 4; }));
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 4u);

    // The parent folders do not exist, so the file cannot be created.
    saveAnswer = dir.filePath("no/hay/carpeta.xlsx");
    press(page(), "exportarExcel");
    ASSERT_TRUE(spinUntil([&] { return snack().startsWith("No se pudo guardar el archivo: "); }));
}

}  // namespace customer_workbook_page_test
