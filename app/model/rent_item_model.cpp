/*
 * Describes how a rentable item is stored and converts it to and from JSON. The stored names and
 * the JSON keys are written out separately, so renaming one does not change the other, but toJson
 * and fromJson must agree on theirs. isSynced stays out of the JSON, and an item read from it has
 * the default true.
 */
#include "model/rent_item_model.h"

#include "model/json_fields.h"

const CollectionSchema<RentItemModel>& RentItemModel::schema() {
    static const CollectionSchema<RentItemModel> s = [] {
        CollectionSchema<RentItemModel> s("RentItemModel", 312457036859512384);
        s.id(&RentItemModel::id)
            .property("code", &RentItemModel::code)
            .property("createdAt", &RentItemModel::createdAt)
            .property("isSynced", &RentItemModel::isSynced, true)
            .property("jumlahBarang", &RentItemModel::jumlahBarang)
            .property("name", &RentItemModel::name)
            .property("note", &RentItemModel::note)
            .property("rentOneMonth", &RentItemModel::rentOneMonth)
            .property("rentOneWeek", &RentItemModel::rentOneWeek)
            .property("rentThreeDay", &RentItemModel::rentThreeDay);
        return s;
    }();
    return s;
}

ordered_json RentItemModel::toJson() const {
    return ordered_json{{"id", id},
                        {"name", name},
                        {"code", code},
                        {"note", note},
                        {"jumlahBarang", jumlahBarang},
                        {"rentThreeDay", rentThreeDay},
                        {"rentOneWeek", rentOneWeek},
                        {"rentOneMonth", rentOneMonth},
                        {"createdAt", isoDateTimeJson(createdAt)}};
}

RentItemModel RentItemModel::fromJson(const ordered_json& json) {
    using namespace json_fields;
    RentItemModel r;
    // The member's default does not stand in for a missing id: at() throws out_of_range when the
    // key is absent.
    r.id = requiredField<int64_t>(json, "id");
    r.name = requiredField<QString>(json, "name");
    r.code = requiredField<QString>(json, "code");
    r.note = optionalField<QString>(json, "note");
    r.jumlahBarang = requiredField<int64_t>(json, "jumlahBarang");
    // The three prices must be JSON integers: 15000 is read, while 15000.0 throws invalid_argument
    // instead of being converted.
    r.rentThreeDay = requiredField<int64_t>(json, "rentThreeDay");
    r.rentOneWeek = requiredField<int64_t>(json, "rentOneWeek");
    r.rentOneMonth = requiredField<int64_t>(json, "rentOneMonth");
    // An absent createdAt gives none, so JSON without that key is still accepted.
    r.createdAt = optionalDateTimeField(json, "createdAt");
    return r;
}
