/*
 * Checks the schema of FirmaModel against a table in property order, the state of a new object,
 * and the rule by which isValid accepts certificado and code. The tests need no database. The
 * schema test also looks in collectionSchemas() to see that the model is registered there.
 */
#include "model/firma_model.h"

#include <gtest/gtest.h>

#include "model/collections.h"

namespace firma_model_test {

TEST(FirmaModel, SchemaMatchesTheStoredCollection) {
    const auto& s = FirmaModel::schema();
    EXPECT_EQ(s.name(), "FirmaModel");
    EXPECT_EQ(s.schemaId(), 3114476212021768645);
    struct Expected {
        const char* name;
        StoredType type;
    };
    // The position in this list is the expected property index, so the entries must stay in schema
    // order.
    const std::vector<Expected> properties = {
        {"certificado", StoredType::String},
        {"code", StoredType::String},
        {"estado", StoredType::String},
        {"fechaCreacion", StoredType::DateTime},
        {"iv", StoredType::String},
        {"nombreArchivo", StoredType::String},
        {"passwordCifrado", StoredType::String},
        {"usuarioId", StoredType::Long},
    };
    // ASSERT ends the test when the counts differ. The loop below runs up to propertyCount() and
    // would read past the end of the list if the schema had more properties.
    ASSERT_EQ(s.propertyCount(), int(properties.size()));
    for (int i = 0; i < s.propertyCount(); ++i) {
        EXPECT_EQ(s.propertyAt(i).name, properties[i].name) << i;
        EXPECT_EQ(s.propertyAt(i).index, i);
        EXPECT_EQ(s.propertyAt(i).type, properties[i].type) << properties[i].name;
        // Only the creation time is never none.
        EXPECT_EQ(s.propertyAt(i).nullable, i != 3) << properties[i].name;
    }
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    EXPECT_TRUE(s.embeddedSchemas().empty());
    EXPECT_FALSE(s.idNullable());

    const auto& all = collectionSchemas();
    // The search compares addresses, so an equal copy of the schema would not count. The list has
    // to hold the very object that schema() returns.
    EXPECT_NE(std::find(all.begin(), all.end(), &s), all.end());
}

TEST(FirmaModel, StartsToBeNumberedAtTheCurrentTime) {
    // Read before the object is built, so that its creation time must fall between this reading
    // and the one taken afterwards.
    const QDateTime before = QDateTime::currentDateTime();
    const FirmaModel f;
    EXPECT_EQ(f.id, kAutoIncrement);
    EXPECT_GE(f.fechaCreacion, before);
    EXPECT_LE(f.fechaCreacion, QDateTime::currentDateTime());
    EXPECT_FALSE(f.certificado || f.passwordCifrado || f.iv || f.usuarioId || f.code || f.nombreArchivo ||
                 f.estado);
}

TEST(FirmaModel, IsValidWithCertificateAndCodeBeyondWhiteSpace) {
    struct Case {
        std::optional<QString> certificado;
        std::optional<QString> code;
        bool valid;
    };
    // Both fields need something other than white space. " MIIK\n" with "\tx " is valid as it
    // stands, while an empty string, " \t\n" or no value in either field makes the object invalid.
    const std::vector<Case> cases = {
        {QString("MIIK"), QString("abc"), true}, {QString(" MIIK\n"), QString("\tx "), true},
        {std::nullopt, QString("abc"), false},   {QString("MIIK"), std::nullopt, false},
        {QString(""), QString("abc"), false},    {QString("MIIK"), QString(" \t\n"), false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        FirmaModel f;
        f.certificado = c.certificado;
        f.code = c.code;
        EXPECT_EQ(f.isValid(), c.valid) << c.certificado.value_or("(none)").toStdString() << " / "
                                        << c.code.value_or("(none)").toStdString();
    }
}

}  // namespace firma_model_test
