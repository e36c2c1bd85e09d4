/*
 * Describes how a presence entry is stored and converts it to and from JSON. Both directions use
 * the same keys and leave out isSynced, so an entry read from JSON has the default true even if it
 * was written from one holding false.
 */
#include "model/presence_model.h"

#include "model/json_fields.h"

const CollectionSchema<PresenceModel>& PresenceModel::schema() {
    static const CollectionSchema<PresenceModel> s = [] {
        CollectionSchema<PresenceModel> s("PresenceModel", 1286598181216372651);
        s.id(&PresenceModel::id)
            .property("createdAt", &PresenceModel::createdAt)
            .property("isSynced", &PresenceModel::isSynced, true)
            .property("lat", &PresenceModel::lat)
            .property("long", &PresenceModel::long_)
            .property("note", &PresenceModel::note)
            .property("path", &PresenceModel::path)
            .property("status", &PresenceModel::status)
            .property("user", &PresenceModel::user);
        return s;
    }();
    return s;
}

ordered_json PresenceModel::toJson() const {
    using json_fields::orNull;
    // orNull tests whether a coordinate is there, not its value: none becomes null, while 0.0 is
    // written as 0.0 and read back as a value.
    return ordered_json{{"id", id},           {"user", user},
                        {"status", status},   {"note", note},
                        {"path", path},       {"long", orNull(long_)},
                        {"lat", orNull(lat)}, {"createdAt", isoDateTimeJson(createdAt)}};
}

PresenceModel PresenceModel::fromJson(const ordered_json& json) {
    using namespace json_fields;
    PresenceModel p;
    p.id = requiredField<int64_t>(json, "id");
    p.user = requiredField<int64_t>(json, "user");
    p.status = requiredField<QString>(json, "status");
    p.note = optionalField<QString>(json, "note");
    p.path = optionalField<QString>(json, "path");
    // read's whole-number check does not apply to double, so 9 is read as 9.0, while the text "9"
    // fails with a type_error.
    p.long_ = optionalField<double>(json, "long");
    p.lat = optionalField<double>(json, "lat");
    p.createdAt = requiredDateTimeField(json, "createdAt");
    return p;
}
