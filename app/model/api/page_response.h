#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/json_fields.h"

// One page of a back-end listing. Only "content" and "last" are kept; "number", "size",
// "totalElements", "totalPages" (integers), "first" and "empty" (booleans) are checked.
template <class T>
struct PageResponse {
    std::vector<T> content;
    bool last = true;  // a missing or null "last" counts as the last page

    using Reader = T (*)(const nlohmann::ordered_json&);

    // Each element of "content" must be an object and is read by `reader`, in list order; one bad
    // element rejects the whole page. A missing or null "content" is the empty list.
    static PageResponse fromJson(const nlohmann::ordered_json& json, Reader reader) {
        json_fields::requireObject(json, "página");
        PageResponse page;
        const auto found = json.find("content");
        if (found != json.end() && !found->is_null()) {
            if (!found->is_array()) {
                throw nlohmann::ordered_json::type_error::create(
                    302, std::string("\"content\" debe ser una lista, pero es ") + found->type_name(),
                    nullptr);
            }
            for (const nlohmann::ordered_json& element : *found) {
                json_fields::requireObject(element, "content");
                page.content.push_back(reader(element));
            }
        }
        for (const char* key : {"number", "size", "totalElements", "totalPages"})
            json_fields::checkInteger(json, key);
        json_fields::checkBoolean(json, "first");
        page.last = json_fields::boolean(json, "last").value_or(true);
        json_fields::checkBoolean(json, "empty");
        return page;
    }
};
