/*
 * Gives salary slips and their lines a storage schema and a JSON form. A slip's JSON nests the
 * JSON of each line, through two list helpers shared by earnings and deductions. The storage path
 * is separate: the slip's schema takes in the line schema as an embedded one, so a new field needs
 * adding to both forms.
 */
#include "model/salary_model.h"

#include "model/json_fields.h"

namespace {

ordered_json linesJson(const std::vector<ItemSalary>& lines) {
    // Starting from an explicit array makes an empty list come out as []; a default-constructed
    // value would come out as null.
    ordered_json out = ordered_json::array();
    for (const ItemSalary& line : lines) out.push_back(line.toJson());
    return out;
}

std::vector<ItemSalary> linesFromJson(const ordered_json& json) {
    std::vector<ItemSalary> out;
    // A JSON null has nothing to iterate, so it yields an empty list here.
    for (const ordered_json& line : json) out.push_back(ItemSalary::fromJson(line));
    return out;
}

}  // namespace

const EmbeddedSchema<ItemSalary>& ItemSalary::schema() {
    static const EmbeddedSchema<ItemSalary> s = [] {
        EmbeddedSchema<ItemSalary> s("ItemSalary", -1418454305533877246);
        s.property("amount", &ItemSalary::amount)
            .property("description", &ItemSalary::description)
            .property("id", &ItemSalary::id);
        return s;
    }();
    return s;
}

ordered_json ItemSalary::toJson() const {
    return ordered_json{{"id", json_fields::orNull(id)}, {"description", description}, {"amount", amount}};
}

ItemSalary ItemSalary::fromJson(const ordered_json& json) {
    using namespace json_fields;
    ItemSalary line;
    line.id = optionalField<int64_t>(json, "id");
    line.description = optionalField<QString>(json, "description");
    line.amount = optionalField<QString>(json, "amount");
    return line;
}

const CollectionSchema<SalaryModel>& SalaryModel::schema() {
    static const CollectionSchema<SalaryModel> s = [] {
        CollectionSchema<SalaryModel> s("SalaryModel", -1778308182849573843);
        // Declaring `items` or `deductions` calls ItemSalary::schema() and records its name once
        // for both. The `true` given for `isSynced` is what a stored slip lacking that property
        // reads as.
        s.id(&SalaryModel::id)
            .property("createdAt", &SalaryModel::createdAt)
            .property("deductions", &SalaryModel::deductions)
            .property("isSynced", &SalaryModel::isSynced, true)
            .property("items", &SalaryModel::items)
            .property("management", &SalaryModel::management)
            .property("note", &SalaryModel::note)
            .property("periode", &SalaryModel::periode)
            .property("status", &SalaryModel::status)
            .property("total", &SalaryModel::total)
            .property("userId", &SalaryModel::userId);
        return s;
    }();
    return s;
}

ordered_json SalaryModel::toJson() const {
    using json_fields::orNull;
    // `isSynced` is not written, so a slip that goes through toJson() and fromJson() comes back
    // with its default, true.
    return ordered_json{{"id", id},
                        {"userId", userId},
                        {"status", status},
                        {"periode", periode},
                        {"items", linesJson(items)},
                        {"deductions", deductions ? linesJson(*deductions) : ordered_json(nullptr)},
                        {"total", orNull(total)},
                        {"note", note},
                        {"management", management},
                        {"createdAt", isoDateTimeJson(createdAt)}};
}

SalaryModel SalaryModel::fromJson(const ordered_json& json) {
    using namespace json_fields;
    SalaryModel s;
    s.id = requiredField<int64_t>(json, "id");
    s.userId = requiredField<int64_t>(json, "userId");
    s.status = requiredField<QString>(json, "status");
    s.periode = requiredField<QString>(json, "periode");
    // at() throws when "items" is missing, unlike the lookup of "deductions" below.
    s.items = linesFromJson(json.at("items"));
    const auto deductions = json.find("deductions");
    // A missing key and a null both leave the deductions unset, while [] gives a present but empty
    // list.
    if (deductions != json.end() && !deductions->is_null()) s.deductions = linesFromJson(*deductions);
    s.total = optionalField<int64_t>(json, "total");
    s.note = optionalField<QString>(json, "note");
    s.management = optionalField<QString>(json, "management");
    s.createdAt = optionalDateTimeField(json, "createdAt");
    return s;
}
