/*
 * Describes how a rental is stored and converts it to and from JSON. toJson writes each key that
 * fromJson reads, and fromJson throws at the first required field that is absent or of the wrong
 * kind, so a caller gets a complete rental or an exception. isSynced is stored but not part of the
 * JSON, so it is true after reading.
 */
#include "model/rent_model.h"

#include "model/json_fields.h"

const CollectionSchema<RentModel>& RentModel::schema() {
    // Initialising a local static is thread-safe, so two first callers still share one schema. The
    // reference returned stays valid until the program ends.
    static const CollectionSchema<RentModel> s = [] {
        CollectionSchema<RentModel> s("RentModel", 4604767406247969898);
        s.id(&RentModel::id)
            .property("amount", &RentModel::amount)
            .property("createdAt", &RentModel::createdAt)
            .property("howManyDay", &RentModel::howManyDay)
            .property("identity", &RentModel::identity)
            .property("isSynced", &RentModel::isSynced, true)
            .property("item", &RentModel::item)
            .property("name", &RentModel::name)
            .property("note", &RentModel::note)
            .property("paid", &RentModel::paid)
            .property("picture", &RentModel::picture)
            .property("pinalty", &RentModel::pinalty)
            .property("rentDate", &RentModel::rentDate)
            .property("updatedAt", &RentModel::updatedAt);
        return s;
    }();
    return s;
}

ordered_json RentModel::toJson() const {
    using json_fields::orNull;
    // item is written as a plain whole number, not as a nested record. orNull keeps a none pinalty
    // apart from 0: the first is written as null, the second as 0.
    return ordered_json{{"id", id},
                        {"name", name},
                        {"item", item},
                        {"note", note},
                        {"amount", amount},
                        {"pinalty", orNull(pinalty)},
                        {"identity", identity},
                        {"picture", picture},
                        {"paid", paid},
                        {"howManyDay", howManyDay},
                        {"rentDate", isoDateTimeJson(rentDate)},
                        {"updatedAt", isoDateTimeJson(updatedAt)},
                        {"createdAt", isoDateTimeJson(createdAt)}};
}

RentModel RentModel::fromJson(const ordered_json& json) {
    using namespace json_fields;
    RentModel r;
    r.id = requiredField<int64_t>(json, "id");
    r.name = requiredField<QString>(json, "name");
    r.item = requiredField<int64_t>(json, "item");
    r.note = optionalField<QString>(json, "note");
    r.amount = requiredField<int64_t>(json, "amount");
    r.pinalty = optionalField<int64_t>(json, "pinalty");
    // These flags must be JSON booleans. read skips its whole-number check for bool, and get then
    // refuses 1 or "true" with a type_error.
    r.identity = requiredField<bool>(json, "identity");
    r.picture = requiredField<bool>(json, "picture");
    r.paid = requiredField<bool>(json, "paid");
    r.howManyDay = requiredField<int64_t>(json, "howManyDay");
    r.rentDate = requiredDateTimeField(json, "rentDate");
    // Unlike rentDate, these two dates may be absent, which leaves them none.
    r.updatedAt = optionalDateTimeField(json, "updatedAt");
    r.createdAt = optionalDateTimeField(json, "createdAt");
    return r;
}
