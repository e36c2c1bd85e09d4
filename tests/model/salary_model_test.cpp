/*
 * Checks the two record types of a salary: the stored schemas of SalaryModel and of ItemSalary,
 * the line type embedded in it, then the JSON text of a filled record and its way back. The schema
 * tables list properties by sorted name, while the JSON has a key order of its own.
 */
#include "model/salary_model.h"

#include <gtest/gtest.h>

#include "support/schema_table.h"

namespace salary_model_test {

using namespace kestrova::test;

TEST(SalaryModelTest, SchemasMatchTheirTables) {
    const auto& s = SalaryModel::schema();
    EXPECT_EQ(s.name(), "SalaryModel");
    EXPECT_EQ(s.schemaId(), -1778308182849573843);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    EXPECT_EQ(s.embeddedSchemas(), std::vector<QString>{"ItemSalary"});
    // items and deductions share a type but not their absent form: items is not nullable and falls
    // back to an empty list, deductions to none.
    expectProperties(s, {
                            {"createdAt", StoredType::DateTime, true, minLong()},
                            {"deductions", StoredType::ObjectList, true, none()},
                            {"isSynced", StoredType::Bool, false, storedTrue()},
                            {"items", StoredType::ObjectList, false, emptyList()},
                            {"management", StoredType::String, true, none()},
                            {"note", StoredType::String, true, none()},
                            {"periode", StoredType::String, false, emptyText()},
                            {"status", StoredType::String, false, emptyText()},
                            {"total", StoredType::Long, true, minLong()},
                            {"userId", StoredType::Long, false, minLong()},
                        });

    const auto& line = ItemSalary::schema();
    EXPECT_EQ(line.name(), "ItemSalary");
    EXPECT_EQ(line.schemaId(), -1418454305533877246);
    expectProperties(line, {
                               {"amount", StoredType::String, true, none()},
                               {"description", StoredType::String, true, none()},
                               {"id", StoredType::Long, true, minLong()},
                           });
}

TEST(SalaryModelTest, JsonFormsInTheirKeyOrderWithoutTheFlag) {
    SalaryModel s;
    s.id = 21;
    s.userId = 4;
    s.status = "Draf";
    s.periode = "Marzo 2024";
    // The second line is left at its defaults, to show that unset fields keep their keys with
    // null.
    s.items = {ItemSalary{1, QString("Sueldo"), QString("600")}, ItemSalary{}};
    EXPECT_EQ(
        s.toJson().dump(),
        R"({"id":21,"userId":4,"status":"Draf","periode":"Marzo 2024",)"
        R"("items":[{"id":1,"description":"Sueldo","amount":"600"},{"id":null,"description":null,"amount":null}],)"
        R"("deductions":null,"total":null,"note":null,"management":null,"createdAt":null})");
    // An empty list must stay apart from none: deductions now gives [] where it gave null above.
    s.deductions = std::vector<ItemSalary>{};
    s.total = 600;
    EXPECT_EQ(s.toJson()["deductions"].dump(), "[]");
    // s leaves isSynced as constructed, so its absence from the JSON costs nothing here.
    EXPECT_EQ(SalaryModel::fromJson(s.toJson()), s);
}

}  // namespace salary_model_test
