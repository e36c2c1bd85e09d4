#include "service/storage/sqlite_contains.h"

#include <gtest/gtest.h>

#include <QString>

namespace sqlite_contains_test {

// The index's folded text, made from UTF-8 without a statement, must be the fold a search gives its
// needle: a record whose text the two fold apart is never found.
QString indexFold(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QString::fromUtf8(foldedUtf8ForSearch(utf8.constData(), utf8.size()));
}

TEST(FoldedUtf8ForSearch, EveryLatin1CharacterAloneAndBesideAnotherFoldsAsASearchFolds) {
    // Pairs too: a character that combined with its neighbour once its accent is dropped would fold
    // differently in a text than alone.
    QStringList differ;
    for (char16_t a = 1; a < 256; ++a) {
        const QString alone(QChar{a});
        if (indexFold(alone) != foldedForSearch(alone)) differ << alone;
        for (char16_t b = 1; b < 256; ++b) {
            const QString pair = QString(QChar{a}) + QChar{b};
            if (indexFold(pair) != foldedForSearch(pair)) differ << pair;
        }
    }
    EXPECT_TRUE(differ.isEmpty()) << differ.size() << " differ, first: " << differ.value(0).toStdString();
}

TEST(FoldedUtf8ForSearch, TextsOfEveryKindFoldAsASearchFolds) {
    const struct {
        const char* what;
        QString text;
        QString folded;  // empty: only compared with foldedForSearch
    } cases[] = {
        {"plain ASCII", "Arroz BLANCO 1 kg", "arroz blanco 1 kg"},
        {"Spanish accents and eñe", QString::fromUtf8("Azúcar Coclé PEÑA Jabón"), "azucar cocle pena jabon"},
        {"sharp s and signs of Latin-1", QString::fromUtf8("Straße ¼ µg ×2 ÆØÅ"), {}},
        {"an accent written as a mark of its own", QString::fromUtf8("Cafe\u0301 n\u0303"), "cafe n"},
        {"Greek and Cyrillic", QString::fromUtf8("ΣΟΦΊΑ Ёлка"), {}},
        {"a letter beyond Latin-1 after Latin-1 ones", QString::fromUtf8("Ñandú Ǆemal"), {}},
        {"a character outside the BMP", QString::fromUtf8("Té 𝐀 🍞"), {}},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indexFold(c.text), foldedForSearch(c.text));
        if (!c.folded.isEmpty()) {
            EXPECT_EQ(indexFold(c.text), c.folded);
        }
    }
}

TEST(FoldedUtf8ForSearch, BytesThatAreNotUtf8FoldAsTheirDecodedText) {
    // A lead byte of Latin-1 without its second byte, and one cut off at the end.
    for (const QByteArray& bytes : {QByteArray("caf\xC3"
                                               "e"),
                                    QByteArray("caf\xC3"), QByteArray("\xC2\xC2")}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(QString::fromUtf8(foldedUtf8ForSearch(bytes.constData(), bytes.size())),
                  foldedForSearch(QString::fromUtf8(bytes)));
    }
}

}  // namespace sqlite_contains_test
