/*
 * Checks the store record TiendaModel: its stored schema, its JSON text, the rule for a valid
 * store, and the handling of its document sequence. A sequence is a text of three parts joined by
 * dashes; Secuencial::parse splits it and siguiente gives the text with the last part raised by
 * one. secuencialQuePrevalece decides which of two such texts is kept when a whole record is
 * written over a stored one.
 */
#include "model/tienda_model.h"

#include <stdexcept>

#include "model/schema_expectations.h"

namespace tienda_model_test {

// tamanoLetraBase stays unset so that the JSON shows a null, and passwordAdmin is set so that its
// absence from the JSON means something.
TiendaModel sampleStore() {
    TiendaModel t;
    t.id = 1700000000000000;
    t.razonSocial = "Kestrova S.A.";
    t.direccion = "Calle 50";
    t.telefono = "507-0000";
    t.identificacion = "155-1-2024";
    t.digitoVerificador = "07";
    t.tipoContribuyente = "2";
    t.correo = "tienda@example.com";
    t.secuencial = "001-001-41";
    t.coordenadas = "8.98,-79.52";
    t.ubicacion = "Panamá / 8-8-1";
    t.subscriptionKey = "key;second";
    t.vimpresora = "EPSON";
    t.anchoPapelMm = 80.0;
    t.margenIzqMm = 2.5;
    t.passwordAdmin = "web-admin";
    return t;
}

// Properties are listed by sorted name; the two empty braces at the end stand for no indexes and
// no links.
TEST(TiendaModelTest, SchemaIsTheStoreCollection) {
    expectSchema(TiendaModel::schema(), {"TiendaModel",
                                         7390852754077910667,
                                         false,
                                         {
                                             {"anchoPapelMm", StoredType::Double, true},
                                             {"coordenadas", StoredType::String, false},
                                             {"correo", StoredType::String, false},
                                             {"digitoVerificador", StoredType::String, false},
                                             {"direccion", StoredType::String, false},
                                             {"identificacion", StoredType::String, false},
                                             {"margenIzqMm", StoredType::Double, true},
                                             {"passwordAdmin", StoredType::String, true},
                                             {"razonSocial", StoredType::String, false},
                                             {"secuencial", StoredType::String, false},
                                             {"subscriptionKey", StoredType::String, false},
                                             {"tamanoLetraBase", StoredType::Double, true},
                                             {"telefono", StoredType::String, false},
                                             {"tipoContribuyente", StoredType::String, false},
                                             {"ubicacion", StoredType::String, false},
                                             {"vimpresora", StoredType::String, true},
                                         },
                                         {},
                                         {}});
}

TEST(TiendaModelTest, JsonKeepsItsKeyOrderWithoutIdOrAdminPassword) {
    // An unset optional number keeps its key with null, and a whole double such as 80.0 keeps its
    // decimal part.
    EXPECT_EQ(sampleStore().toJson().dump(),
              R"({"correo":"tienda@example.com","digitoVerificador":"07","direccion":"Calle 50",)"
              R"("identificacion":"155-1-2024","razonSocial":"Kestrova S.A.","secuencial":"001-001-41",)"
              R"("telefono":"507-0000","tipoContribuyente":"2","coordenadas":"8.98,-79.52",)"
              R"("ubicacion":"Panamá / 8-8-1","subscriptionKey":"key;second","vimpresora":"EPSON",)"
              R"("anchoPapelMm":80.0,"tamanoLetraBase":null,"margenIzqMm":2.5})");
}

TEST(TiendaModelTest, ValidNeedsOnlyAnIdentificationAndASequence) {
    struct Case {
        QString identificacion, secuencial;
        bool valid;
    };
    // Blanks are trimmed before the test for emptiness, so spaces and a tab count as empty while "
    // 155-1 " passes. The shape of the sequence is not looked at: "x" is enough.
    const Case cases[] = {
        {"155-1", "001-001-1", true}, {"", "001-001-1", false}, {"  \t", "001-001-1", false},
        {"155-1", "", false},         {"155-1", " ", false},    {" 155-1 ", "x", true},
    };
    for (const auto& c : cases) {
        TiendaModel t;  // every other field empty, no printer, no key
        t.identificacion = c.identificacion;
        t.secuencial = c.secuencial;
        EXPECT_EQ(t.isValid(), c.valid)
            << c.identificacion.toStdString() << " / " << c.secuencial.toStdString();
    }
}

// The first two parts are carried over as text, zeros and even an empty part included; only the
// last is read as a number. So 001-001-0000000041 gives 41, then 42, and is written back as
// 001-001-42. Blanks around the number are dropped.
TEST(TiendaModelTest, SequenceAdvancesByOneWithoutLeadingZeros) {
    const std::pair<QString, QString> cases[] = {
        {"001-001-0000000041", "001-001-42"}, {"1-1-99", "1-1-100"},
        {"001-001-9", "001-001-10"},          {"001--7", "001--8"},
        {"001-002- 45 ", "001-002-46"},
    };
    for (const auto& [before, after] : cases) EXPECT_EQ(Secuencial::parse(before).siguiente(), after);
}

TEST(TiendaModelTest, SequenceOfTheWrongShapeIsRefused) {
    // Anything but three parts raises runtime_error with a fixed message.
    for (const QString bad : {"001-001", "1-2-3-4", ""}) {
        try {
            Secuencial::parse(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Formato de secuencial inválido");
        }
    }
    // Here the three parts are present but the last is empty, not a whole number or too large for
    // 64 bits. invalid_argument derives from logic_error, so a handler for runtime_error like the
    // one above would not catch it.
    for (const QString bad : {"001-001-abc", "001-001-", "001-001-1.5", "001-001-99999999999999999999"})
        EXPECT_THROW(Secuencial::parse(bad), std::invalid_argument) << bad.toStdString();
}

// Within one branch the higher number wins, whichever side it comes from; the first two parts are
// compared as numbers, so 1-001 is the same branch as 001-001. When the branch differs, the stored
// text cannot be read or the incoming text is empty, the incoming text is taken as it is.
TEST(TiendaModelTest, AWholeRecordWriteNeverBringsTheSequenceBack) {
    struct Case {
        QString stored, incoming, kept;
    };
    const Case cases[] = {
        {"001-001-42", "001-001-41", "001-001-42"},          // stale copy of the store
        {"001-001-42", "001-001-0000000041", "001-001-42"},  // zeros make no other number
        {"001-001-42", "1-001-7", "001-001-42"},             // 001 and 1 are one branch
        {"001-001-42", "001-001-50", "001-001-50"},          // moved on deliberately
        {"001-001-42", "001-001-42", "001-001-42"},
        {"001-001-42", "002-001-1", "002-001-1"},  // another branch starts its own series
        {"001-001-42", "001-003-1", "001-003-1"},
        {"001-001-abc", "001-001-1", "001-001-1"},  // nothing to compare with
        {"001-001-42", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(secuencialQuePrevalece(c.stored, c.incoming), c.kept)
            << c.stored.toStdString() << " <- " << c.incoming.toStdString();
}

}  // namespace tienda_model_test
