#include "pages/selling/keyboard_wedge_listener.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "support/test_env.h"

namespace {

using namespace std::chrono_literals;

// Releases one key carrying `text`, as the scanner types it.
void release(QWidget* target, Qt::Key key, const QString& text) {
    QTest::sendKeyEvent(QTest::Press, target, key, text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, target, key, text, Qt::NoModifier);
}

void type(QWidget* target, const QString& text) {
    for (QChar ch : text) release(target, Qt::Key_unknown, QString(ch));
}

void enter(QWidget* target) {
    release(target, Qt::Key_Return, QStringLiteral("\r"));
}

class KeyboardWedgeListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new QWidget(window.get());
        auto* viewLayout = new QVBoxLayout(view);
        field = new QLineEdit(view);
        viewLayout->addWidget(field);
        // Takes the focus but no key: released keys climb from it to the window.
        plain = new QWidget(view);
        plain->setFocusPolicy(Qt::StrongFocus);
        viewLayout->addWidget(plain);
        layout->addWidget(view);
        other = new QLineEdit(window.get());
        layout->addWidget(other);
        window->show();
        field->setFocus();
        listener = new KeyboardWedgeListener(view, 80ms);
        spy = std::make_unique<QSignalSpy>(listener, &KeyboardWedgeListener::codeScanned);
    }

    QStringList codes() const {
        QStringList out;
        for (const QList<QVariant>& args : *spy) out << args.at(0).toString();
        return out;
    }

    std::unique_ptr<QWidget> window;
    QWidget* view = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    QWidget* plain = nullptr;
    KeyboardWedgeListener* listener = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(KeyboardWedgeListenerTest, KeysOfTheWindowWithinTheBufferTimeMakeOneCode) {
    // Keys reach the focused field, or any other focused widget of the window; a key that climbs
    // from a widget that ignores it to its parents counts once.
    type(field, QStringLiteral("AB½12"));
    other->setFocus();
    enter(other);
    plain->setFocus();
    type(plain, QStringLiteral("X9"));
    enter(plain);
    // A key sent past the focus widget is not the scanner's.
    type(field, QStringLiteral("Q"));
    enter(plain);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("AB½12"), QStringLiteral("X9"), QString()}));
}

TEST_F(KeyboardWedgeListenerTest, APauseStartsANewCode) {
    type(field, QStringLiteral("77"));
    QTest::qWait(200);
    type(field, QStringLiteral("AB"));
    enter(field);
    // Enter after a pause hands over an empty code.
    QTest::qWait(200);
    enter(field);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("AB"), QString()}));
}

TEST_F(KeyboardWedgeListenerTest, IgnoresOtherWindowsAHiddenViewAndADisabledListener) {
    QWidget elsewhere;
    auto* foreign = new QLineEdit(&elsewhere);
    elsewhere.show();
    type(foreign, QStringLiteral("ZZ"));
    enter(foreign);

    view->hide();
    type(other, QStringLiteral("YY"));
    enter(other);
    view->show();
    field->setFocus();

    listener->setEnabled(false);
    type(field, QStringLiteral("WW"));
    enter(field);
    listener->setEnabled(true);
    type(field, QStringLiteral("OK"));
    enter(field);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("OK")});
}

TEST_F(KeyboardWedgeListenerTest, OnlyReleasedKeysWithACharacterAreCollected) {
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_A, QStringLiteral("A"), Qt::NoModifier);  // no release
    release(field, Qt::Key_Shift, QString());
    type(field, QStringLiteral("B1"));
    enter(field);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("B1")});
}

}  // namespace
