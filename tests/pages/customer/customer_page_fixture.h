#pragma once

// The customers page and form through the real router, on a fresh database with a store, against
// the back-end simulator, with the file dialogs answered by the test.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "controller/cliente_controller.h"
#include "controller/selling/selling_controller.h"
#include "controller/store_backend_fixture.h"
#include "helper/password_storage.h"
#include "pages/components/dialog.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/list_state.h"
#include "pages/components/paginator.h"
#include "pages/components/snack_bar.h"
#include "pages/customer/customer.h"
#include "pages/customer/customer_form.h"
#include "pages/customer/customer_list.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "service/backend/service_locator.h"
#include "support/workbook_files.h"

namespace customer_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace kestrova::test;

using store_backend::cliente;

class CustomerPageTest : public StoreBackendTest {
  protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        PasswordStorage::setIterationsForTesting(1000);
        if (!serviceLocator().isRegistered<SellingController>())
            serviceLocator().registerLazySingleton<SellingController>(
                [] { return std::make_unique<SellingController>(); });
        BackendTimeouts::current().lookup = std::chrono::milliseconds(3000);
        // No search and the first page: the controller outlives each test, and a page an earlier test
        // turned to would be the page this one opens at.
        clienteController().buscar(std::nullopt);
        clienteController().clienteSeleccionado.set(std::nullopt);
        FileDialogs::setForTesting([this](const QString&) { return openAnswer; },
                                   [this](const QString&) { return saveAnswer; });
    }
    void TearDown() override {
        router.reset();
        while (Dialog* d = Dialog::current()) d->finish({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FileDialogs::setForTesting({}, {});
        PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
        // A new customer's sending outlives its form: it ends, and its write commits, on this test's
        // database. Then the list's last read ends too.
        spinUntil([] { return clienteController().enviosEnCurso.value() == 0; });
        onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
        spinUntil(
            [] {
                return !clienteController().paginaClientes.isLoading() &&
                       !clienteController().clientes.isLoading();
            },
            std::chrono::seconds(2));
        StoreBackendTest::TearDown();
    }

    void store(const std::vector<ClienteModel>& clientes) {
        run(Database().agregarClientesLista(clientes));
        clienteController().paginaClientes.refresh();
    }

    void openAt(const QString& location) {
        router = std::make_unique<AppRouter>(appRoutes(), location);
        router->resize(1280, 720);
        router->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(router.get()));
    }
    Customer* page() const { return qobject_cast<Customer*>(router->pageAt(0)); }
    CustomerList* list() const { return page()->list(); }
    CustomerForm* form() const { return qobject_cast<CustomerForm*>(router->currentPage()); }
    QTableWidget* table() const { return list()->table(); }

    // Waits until the list shows its rows (or its empty text) for the latest run.
    bool listSettled() const {
        return spinUntil([this] {
            return !clienteController().paginaClientes.isLoading() &&
                   (list()->state()->state() == ListState::State::content ||
                    list()->state()->state() == ListState::State::empty);
        });
    }
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r) out << table()->item(r, c)->text();
        return out;
    }
    QString pageLabel() const {
        Paginator* p = list()->paginator();
        return p && p->label() ? p->label()->text() : QString();
    }
    // Clicks "next" once the button is there to be clicked: laid out, shown and enabled.
    void clickNext() {
        const auto next = [this]() -> QAbstractButton* {
            Paginator* p = list()->paginator();
            return p ? p->nextButton() : nullptr;
        };
        ASSERT_TRUE(spinUntil([&] {
            QAbstractButton* b = next();
            return b && b->isVisible() && b->isEnabled() && !b->size().isEmpty();
        }));
        QTest::mouseClick(next(), Qt::LeftButton);
    }

    QString snack() const {
        SnackBar* s = SnackBar::current(router.get());
        return s ? s->text() : QString();
    }
    bool waitSnack(const QString& text) const {
        return spinUntil([&] { return snack() == text; });
    }

    template <typename W = QWidget>
    W* on(QWidget* root, const char* name) const {
        W* w = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(const char* field, const QString& text) {
        QLineEdit* edit = on<QLineEdit>(form(), field);
        edit->clear();
        // QTest types ASCII keys only; other texts arrive as one edit.
        bool ascii = true;
        for (QChar ch : text) ascii &= ch.unicode() < 128;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }
    void press(QWidget* root, const char* name) {
        QTest::mouseClick(on<QAbstractButton>(root, name), Qt::LeftButton);
    }
    bool lookupsDone() const {
        return spinUntil(
            [this] { return form() && !form()->paisesCargando() && !form()->ubicacionesCargando(); });
    }

    std::unique_ptr<AppRouter> router;
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
};

}  // namespace customer_test
