/*
 * Maps a request note to and from JSON under the same five keys in both directions. Only the id is
 * required on reading; the other fields are read as optional and the note can come back without
 * them.
 */
#include "model/request_model.h"

#include "model/json_fields.h"

nlohmann::ordered_json RequestModel::toJson() const {
    return nlohmann::ordered_json{{"id", id},
                                  {"title", title},
                                  {"note", note},
                                  {"status", status},
                                  {"created_at", isoDateTimeJson(createdAt)}};
}

RequestModel RequestModel::fromJson(const nlohmann::ordered_json& json) {
    using namespace json_fields;
    RequestModel r;
    r.id = requiredField<int64_t>(json, "id");
    r.title = optionalField<QString>(json, "title");
    r.note = optionalField<QString>(json, "note");
    r.status = optionalField<QString>(json, "status");
    r.createdAt = optionalDateTimeField(json, "created_at");
    return r;
}
