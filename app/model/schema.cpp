/*
 * Looks up a schema's properties and links. The find functions return null for an unknown name;
 * the require functions throw.
 */
#include "model/schema.h"

const PropertyInfo* SchemaInfo::findProperty(const QString& name) const {
    for (int i = 0; i < propertyCount(); ++i)
        if (propertyAt(i).name == name) return &propertyAt(i);
    return nullptr;
}

const PropertyInfo& SchemaInfo::requireProperty(int index) const {
    // propertyAt() does the range check in the typed schemas.
    return propertyAt(index);
}

const PropertyInfo& SchemaInfo::requireProperty(const QString& name) const {
    // The reference points into the schema's own list, so declaring another property can
    // invalidate it.
    if (const PropertyInfo* p = findProperty(name)) return *p;
    throw DatabaseError("Propiedad desconocida en " + _name + ": " + name);
}

const LinkInfo* SchemaInfo::findLink(const QString& name) const {
    for (const auto& l : _links)
        if (l.name == name) return &l;
    return nullptr;
}
