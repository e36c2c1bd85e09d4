#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/api/api_json_reader.h"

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
        api_json::requireObject(json, "página");
        PageResponse page;
        const auto found = json.find("content");
        if (found != json.end() && !found->is_null()) {
            if (!found->is_array()) {
                throw nlohmann::ordered_json::type_error::create(
                    302, std::string("\"content\" debe ser una lista, pero es ") + found->type_name(),
                    nullptr);
            }
            for (const nlohmann::ordered_json& element : *found) {
                api_json::requireObject(element, "content");
                page.content.push_back(reader(element));
            }
        }
        for (const char* key : {"number", "size", "totalElements", "totalPages"})
            api_json::checkInteger(json, key);
        api_json::checkBoolean(json, "first");
        page.last = api_json::boolean(json, "last").value_or(true);
        api_json::checkBoolean(json, "empty");
        return page;
    }
};
