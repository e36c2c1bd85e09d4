/*
 * Binds plain structs to storage: each struct lists its stored names and member pointers in a
 * static schema() function. TestRecord holds lists of TestItem, which has an embedded schema, and
 * a link to TestOwner, which is a collection of its own. A schema is built once, by a lambda that
 * fills a function-local static on the first call, so later calls return the same object and its
 * address stays valid until the program ends.
 */
#pragma once

// A small collection that uses every stored type, a nullable id, a unique index, a single link and
// an embedded list, to exercise the storage mechanism on its own.

#include <limits>

#include "model/schema.h"

struct TestItem {
    std::optional<QString> nombre;
    std::optional<double> precio;
    std::optional<int64_t> cantidad;
    int64_t orden = 0;

    static const EmbeddedSchema<TestItem>& schema() {
        static const EmbeddedSchema<TestItem> s = [] {
            EmbeddedSchema<TestItem> s("TestItem", 11);
            // orden passes -1 as a third argument while the member itself starts at 0, so a test
            // can tell the two values apart.
            s.property("nombre", &TestItem::nombre)
                .property("precio", &TestItem::precio)
                .property("cantidad", &TestItem::cantidad)
                .property("orden", &TestItem::orden, int64_t(-1));
            return s;
        }();
        return s;
    }
};

struct TestOwner {
    int64_t id = kAutoIncrement;
    QString nombre;

    static const CollectionSchema<TestOwner>& schema() {
        static const CollectionSchema<TestOwner> s = [] {
            CollectionSchema<TestOwner> s("TestOwner", 22);
            s.id(&TestOwner::id).property("nombre", &TestOwner::nombre);
            return s;
        }();
        return s;
    }
};

struct TestRecord {
    // Empty until an id is set, whereas TestOwner's plain integer starts at kAutoIncrement.
    std::optional<int64_t> id;
    int64_t entero = 0;
    std::optional<int64_t> enteroNulo;
    double decimal = 0;
    std::optional<double> decimalNulo;
    bool bandera = false;
    std::optional<bool> banderaNula;
    bool sincronizado = true;
    QDateTime fecha;
    std::optional<QDateTime> fechaNula;
    QString texto;
    std::optional<QString> textoNulo;
    std::vector<int64_t> enteros;
    std::optional<std::vector<int64_t>> enterosNulos;
    QStringList textos;
    std::optional<QStringList> textosNulos;
    std::vector<TestItem> items;
    std::optional<std::vector<TestItem>> itemsNulos;
    QString codigo;
    Link<TestOwner> owner;

    static const CollectionSchema<TestRecord>& schema() {
        static const CollectionSchema<TestRecord> s = [] {
            CollectionSchema<TestRecord> s("TestRecord", 33);
            // The stored name need not match the member: codigo is stored as "Codigo", and index()
            // has to use that same spelling.
            s.id(&TestRecord::id)
                .property("texto", &TestRecord::texto)
                .property("entero", &TestRecord::entero)
                .property("enteroNulo", &TestRecord::enteroNulo)
                .property("decimal", &TestRecord::decimal)
                .property("decimalNulo", &TestRecord::decimalNulo)
                .property("bandera", &TestRecord::bandera)
                .property("banderaNula", &TestRecord::banderaNula)
                .property("sincronizado", &TestRecord::sincronizado, true)
                .property("fecha", &TestRecord::fecha)
                .property("fechaNula", &TestRecord::fechaNula)
                .property("textoNulo", &TestRecord::textoNulo)
                .property("enteros", &TestRecord::enteros)
                .property("enterosNulos", &TestRecord::enterosNulos)
                .property("textos", &TestRecord::textos)
                .property("textosNulos", &TestRecord::textosNulos)
                .property("items", &TestRecord::items)
                .property("itemsNulos", &TestRecord::itemsNulos)
                .property("Codigo", &TestRecord::codigo)
                .index("Codigo", 44, true)
                .link("owner", 55, &TestRecord::owner);
            return s;
        }();
        return s;
    }
};

// Lists the collections only; TestItem is left out because its schema is an EmbeddedSchema and it
// is stored inside TestRecord. The pointers refer to statics, so a caller must not delete them.
inline std::vector<const SchemaInfo*> testSchemas() {
    return {&TestRecord::schema(), &TestOwner::schema()};
}
