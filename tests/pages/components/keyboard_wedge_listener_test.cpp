/*
 * Checks how a listener tells a barcode scanner's keystrokes from a person's typing by their
 * speed. The fixture gives the listener a 200 ms buffer time and a clock that is a plain number,
 * so no test has to sleep. The key helpers advance that clock and then send the press and release,
 * and finished codes arrive through the `codeScanned` signal, which a spy records. Tests add 300
 * ms or more between inputs to make the listener start afresh.
 */
#include "pages/components/keyboard_wedge_listener.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "support/test_env.h"

namespace keyboard_wedge_listener_test {

using namespace std::chrono_literals;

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
        // The lambda reads the `clock` member at each call, so advancing the number is all it
        // takes to make time pass for the listener.
        listener = new KeyboardWedgeListener(view, 200ms, [this] { return clock; });
        spy = std::make_unique<QSignalSpy>(listener, &KeyboardWedgeListener::codeScanned);
    }

    // One key pressed and released `gap` milliseconds after the previous key.
    void key(QWidget* target, Qt::Key k, const QString& text, qint64 gap) {
        // The clock moves before the events are sent, so the listener sees this key at its own
        // time and not at that of the previous one.
        clock += gap;
        QTest::sendKeyEvent(QTest::Press, target, k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, k, text, Qt::NoModifier);
    }
    void type(QWidget* target, const QString& text, qint64 gap) {
        // The character travels in the event's text; the key code stays unknown, so characters
        // such as ½ need no key of their own.
        for (QChar ch : text) key(target, Qt::Key_unknown, QString(ch), gap);
    }
    void enter(QWidget* target, qint64 gap) { key(target, Qt::Key_Return, QStringLiteral("\r"), gap); }
    // A scanner: ten milliseconds a key, then Enter.
    void scan(QWidget* target, const QString& code) {
        type(target, code, 10);
        enter(target, 10);
    }

    QStringList codes() const {
        QStringList out;
        for (const QList<QVariant>& args : *spy) out << args.at(0).toString();
        return out;
    }

    qint64 clock = 100000;
    std::unique_ptr<QWidget> window;
    QWidget* view = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    QWidget* plain = nullptr;
    KeyboardWedgeListener* listener = nullptr;
    // Declared last and so destroyed first, while the widgets are still there.
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(KeyboardWedgeListenerTest, OnlyABurstAtScannerSpeedIsACode) {
    struct Case {
        const char* name;
        qint64 keyGap;    // between the characters
        qint64 enterGap;  // from the last character to Enter
        bool scanned;
    };
    // Gaps of 40 ms still make a code and gaps of 60 ms do not, although both are well inside the
    // 200 ms buffer time: staying within the buffer is not enough. In the last case the characters
    // are fast enough, but Enter comes 250 ms later, after the buffer has expired.
    const Case cases[] = {
        {"a scanner", 10, 10, true},
        {"a slow scanner, on average still fast", 40, 40, true},
        {"the fastest typist", 60, 60, false},
        {"typing within the buffer time", 150, 150, false},
        {"keys slower than the buffer time", 250, 250, false},
        {"a scanned burst, then Enter after a pause", 10, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spy->clear();
        // Longer than the buffer time, so nothing left from the previous case can join this one.
        clock += 1000;
        type(field, QStringLiteral("750½1"), c.keyGap);
        enter(field, c.enterGap);
        EXPECT_EQ(codes(), c.scanned ? QStringList{QStringLiteral("750½1")} : QStringList{});
    }
}

TEST_F(KeyboardWedgeListenerTest, APauseStartsANewCodeAndALoneEnterHandsOverNothing) {
    // Never finished with Enter. The next key comes 310 ms later, past the 200 ms limit, so these
    // two digits are dropped and the code is AB, not 77AB.
    type(field, QStringLiteral("77"), 10);
    clock += 300;
    scan(field, QStringLiteral("AB"));
    clock += 300;
    // The code was already handed over, so neither this Enter nor the next has any characters to
    // send.
    enter(field, 0);
    clock += 300;
    enter(field, 10);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("AB")});
}

TEST_F(KeyboardWedgeListenerTest, KeysOfTheWindowAreCountedOnceWhereverTheFocusIs) {
    // Keys reach the focused field, or any other focused widget of the window; a key that climbs
    // from a widget that ignores it to its parents counts once.
    scan(field, QStringLiteral("AB½12"));
    // This field lies outside the view the listener was given but in the same window, and its keys
    // count too.
    other->setFocus();
    clock += 300;
    scan(other, QStringLiteral("C3"));
    plain->setFocus();
    clock += 300;
    scan(plain, QStringLiteral("X9"));
    // A key sent past the focus widget is not the scanner's.
    clock += 300;
    // The focus is on `plain`, so this character is ignored, and the Enter that follows finds
    // nothing collected.
    type(field, QStringLiteral("Q"), 10);
    enter(plain, 10);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("AB½12"), QStringLiteral("C3"), QStringLiteral("X9")}));
    // The listener reports the characters as they were typed; turning ½ into a hyphen is a
    // separate step left to `fromWedge`.
    EXPECT_EQ(KeyboardWedgeListener::fromWedge(codes().at(0)), "AB-12");
}

TEST_F(KeyboardWedgeListenerTest, ListensOnlyToItsWindowWhileShownAndEnabled) {
    QWidget elsewhere;
    auto* foreign = new QLineEdit(&elsewhere);
    elsewhere.show();
    foreign->setFocus();
    scan(foreign, QStringLiteral("ZZ"));

    EXPECT_TRUE(listener->isListening());
    // Only the view is hidden; the window and its other field stay visible, yet the scan below
    // must go unheard.
    view->hide();
    EXPECT_FALSE(listener->isListening());
    clock += 300;
    scan(other, QStringLiteral("YY"));
    view->show();
    EXPECT_TRUE(listener->isListening());
    field->setFocus();

    listener->setEnabled(false);
    EXPECT_FALSE(listener->isListening());
    clock += 300;
    scan(field, QStringLiteral("WW"));
    // Enabling again must not bring back anything typed meanwhile: only OK is expected, without
    // WW.
    listener->setEnabled(true);
    clock += 300;
    scan(field, QStringLiteral("OK"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("OK")});
}

TEST_F(KeyboardWedgeListenerTest, AScanTakesItsCharactersBackFromTheFocusedField) {
    // What the user typed stays; what the scanner typed into the field goes.
    type(field, QStringLiteral("Leche"), 150);
    clock += 500;
    scan(field, QStringLiteral("7501"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("7501")});
    EXPECT_EQ(field->text(), "Leche");

    // Typing, however quick, ends in the field and is no scan.
    clock += 500;
    field->clear();
    type(field, QStringLiteral("pan"), 90);
    enter(field, 90);
    EXPECT_EQ(field->text(), "pan");
    // Still the one signal from the scan above: at 90 ms a key the word is not a code and stays in
    // the field.
    EXPECT_EQ(spy->size(), 1);
}

TEST_F(KeyboardWedgeListenerTest, OnlyReleasedKeysWithACharacterAreCollected) {
    clock += 10;
    // A press alone collects nothing, and neither does the Shift below, which is released but
    // carries no text; hence B1 and not AB1.
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_A, QStringLiteral("A"), Qt::NoModifier);  // no release
    key(field, Qt::Key_Shift, QString(), 10);
    scan(field, QStringLiteral("B1"));
    EXPECT_EQ(codes(), QStringList{QStringLiteral("B1")});
}

}  // namespace keyboard_wedge_listener_test
