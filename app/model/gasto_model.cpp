/*
 * Describes how an expense is stored and converts it to and from JSON. toJson and fromJson use the
 * same five keys, so a key renamed in one must be renamed in the other.
 */
#include "model/gasto_model.h"

#include "model/json_fields.h"

const CollectionSchema<GastoModel>& GastoModel::schema() {
    static const CollectionSchema<GastoModel> s = [] {
        CollectionSchema<GastoModel> s("GastoModel", -1802705677968523957);
        s.id(&GastoModel::id)
            .property("cantidad", &GastoModel::cantidad)
            .property("esSincronizado", &GastoModel::esSincronizado, true)
            .property("hechoEn", &GastoModel::hechoEn)
            .property("nota", &GastoModel::nota)
            .property("titulo", &GastoModel::titulo);
        return s;
    }();
    return s;
}

ordered_json GastoModel::toJson() const {
    // nlohmann makes an object of this list because each entry is a pair that starts with a
    // string.
    return ordered_json{{"id", id},
                        {"titulo", titulo},
                        {"nota", nota},
                        {"cantidad", cantidad},
                        {"hechoEn", isoDateTimeJson(hechoEn)}};
}

GastoModel GastoModel::fromJson(const ordered_json& json) {
    using namespace json_fields;
    // The synchronisation flag is not read, so the result keeps its default, true.
    GastoModel g;
    g.id = requiredField<int64_t>(json, "id");
    g.titulo = requiredField<QString>(json, "titulo");
    g.nota = optionalField<QString>(json, "nota");
    g.cantidad = requiredField<int64_t>(json, "cantidad");
    g.hechoEn = optionalDateTimeField(json, "hechoEn");
    return g;
}
