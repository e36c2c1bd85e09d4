#pragma once

// Reading and driving the administration pages the way a user would: by the texts and names on
// screen, with key and mouse events.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <vector>

#include "support/test_env.h"

namespace probe {

template <class W = QWidget>
W* named(QWidget* root, const QString& name) {
    W* w = root->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << "no widget named " << name.toStdString();
    return w;
}

// The visible button showing `text` (exactly).
inline QAbstractButton* button(QWidget* root, const QString& text) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisibleTo(root)) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Types the text key by key; a character without a key of its own arrives as the text of a key.
inline void typeText(QWidget* w, const QString& text) {
    ASSERT_NE(w, nullptr);
    for (QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Whether a label showing `text` is visible on the page.
inline bool showsText(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(root)) return true;
    return false;
}

inline std::vector<QStringList> rows(QTableWidget* t) {
    std::vector<QStringList> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c) row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out.push_back(row);
    }
    return out;
}

inline QStringList headers(QTableWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
    return out;
}

// Spins until the condition holds, failing the test when it never does.
#define SPIN_UNTIL(cond) \
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return static_cast<bool>(cond); })) << #cond

}  // namespace probe
