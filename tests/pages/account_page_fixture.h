#pragma once

// The account pages on a fresh database per test, with navigation recorded instead of performed and
// the session and "users exist" values read again from that database.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <optional>
#include <vector>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/usuario_controller.h"
#include "helper/password_hash.h"
#include "pages/components/toast.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

struct ShownToast {
    QString title;
    QString description;
    bool success = false;
};

class AccountPageFixture : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        refreshControllers();
    }
    void TearDown() override {
        closeWindows();
        ControllerFixture::TearDown();
    }

    static void refreshControllers() {
        authController().setSesion(std::nullopt);
        authController().sesion.refresh();
        kestrova::test::run(authController().sesion.result());
        usuarioController().existenUsuarios.refresh();
        kestrova::test::run(usuarioController().existenUsuarios.result());
    }

    static void closeWindows() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
            w->deleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A user with his first password "clave-<nombre>", e-mail "<nombre in lower case>@x.pa".
    static UsuarioModel registrar(int64_t id, QString nombre, QString perfil = "Admin",
                                  QString estado = "ACT") {
        UsuarioModel u = usuario(id, nombre, perfil, estado);
        EXPECT_TRUE(kestrova::test::run(
            Database().registrarUsuarioConClaveInicial(u, hashPassword("clave-" + nombre))));
        return u;
    }
    static bool claveValida(int64_t userId, const QString& password) {
        return kestrova::test::run(Database().verificarClaveUsuario(userId, hashPassword(password)));
    }

    // Shows `page` as a window of its own.
    template <class Page>
    static Page* show(Page* page) {
        page->resize(800, 600);
        page->show();
        return page;
    }

    // Widgets in every window, the dialogs included.
    template <class W>
    static std::vector<W*> everywhere() {
        std::vector<W*> found;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* w = qobject_cast<W*>(top)) found.push_back(w);
            for (W* w : top->findChildren<W*>()) found.push_back(w);
        }
        return found;
    }
    // The shown button with this text, in any window; null when none is shown.
    static QPushButton* button(const QString& text) {
        for (QPushButton* b : everywhere<QPushButton>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }
    // The texts of the shown buttons of `root`, toasts left out.
    static std::vector<QString> shownButtons(QWidget* root) {
        std::vector<QString> texts;
        for (QPushButton* b : root->findChildren<QPushButton*>()) {
            bool onToast = false;
            for (QWidget* w = b; w && !onToast; w = w->parentWidget())
                onToast = qobject_cast<Toast*>(w) != nullptr;
            if (b->isVisible() && !b->text().isEmpty() && !onToast) texts.push_back(b->text());
        }
        return texts;
    }
    // Whether the widget is gone once pending deletions have run (a test body runs outside any event
    // loop, where processEvents() leaves them waiting).
    template <class W>
    static bool gone(const QPointer<W>& widget) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return widget.isNull();
    }
    static QLineEdit* field(QWidget* root, const QString& name) { return root->findChild<QLineEdit*>(name); }
    static QString label(QWidget* root, const QString& name) {
        auto* l = root->findChild<QLabel*>(name);
        return l && l->isVisible() ? l->text() : QString();
    }
    static void type(QWidget* root, const QString& name, const QString& text) {
        QLineEdit* f = field(root, name);
        ASSERT_TRUE(f) << name.toStdString();
        f->clear();
        QTest::keyClicks(f, text);
    }
    static void click(QPushButton* b) {
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void click(const QString& text) { click(button(text)); }
    // Clicks the shown button of `root` with this text.
    static void clickIn(QWidget* root, const QString& buttonText) {
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == buttonText && b->isVisible()) return click(b);
        FAIL() << "no button " << buttonText.toStdString();
    }
    // The text of the label of `root` with this name, shown or not.
    static QString text(QWidget* root, const QString& name) {
        auto* l = root->findChild<QLabel*>(name);
        return l ? l->text() : QString("<none>");
    }

    // The newest toast with this title, in any window.
    static std::optional<ShownToast> toast(const QString& title) {
        std::optional<ShownToast> found;
        for (Toast* t : everywhere<Toast>()) {
            if (t->isDismissed() || t->title() != title) continue;
            found = ShownToast{t->title(), t->description(), t->kind() == ToastKind::success};
        }
        return found;
    }
    static std::optional<ShownToast> waitForToast(const QString& title) {
        kestrova::test::spinUntil([&] { return toast(title).has_value(); }, std::chrono::seconds(10));
        return toast(title);
    }
    static int toastCount() {
        int n = 0;
        for (Toast* t : everywhere<Toast>()) n += !t->isDismissed();
        return n;
    }

    // The application's router over the route table, alone on screen, at `location`.
    AppRouter* openRouter(const QString& location = QStringLiteral("/")) {
        closeWindows();
        router = show(new AppRouter(appRoutes(), location));
        return router;
    }
    template <class Page>
    Page* current() const {
        return qobject_cast<Page*>(router->currentPage());
    }

    AppRouter* router = nullptr;
};
