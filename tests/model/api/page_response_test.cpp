/*
 * Checks how one page of a back-end listing is read, with products as its elements: order kept,
 * defaults for what is missing, and the whole page refused for one wrong value.
 */
#include "model/api/page_response.h"

#include <gtest/gtest.h>

#include "model/api/producto_api_models.h"

namespace page_response_test {

using nlohmann::ordered_json;
using Page = PageResponse<ProductoApiResponse>;

// The element reader is passed in as a function, so an exception it throws for one element ends
// the reading of the page.
Page read(const char* json) {
    return Page::fromJson(ordered_json::parse(json), &ProductoApiResponse::fromJson);
}

TEST(PageResponseTest, ReadsTheElementsInOrderAndTheLastMark) {
    // Page 0 of 1 is marked as not the last: the mark is taken as sent, not worked out from the
    // page numbers.
    const Page page = read(R"({"content": [{"codigoPrincipal": "B"}, {"codigoPrincipal": "A"}], "number": 0,
                               "size": 100, "totalElements": 2, "totalPages": 1, "first": true, "last": false,
                               "empty": false})");
    ASSERT_EQ(page.content.size(), 2u);
    EXPECT_EQ(page.content[0].codigoPrincipal, QString("B"));
    EXPECT_EQ(page.content[1].codigoPrincipal, QString("A"));
    EXPECT_FALSE(page.last);
}

// Missing and null are treated alike. Since last then reads true, a caller that loads until the
// last page stops here.
TEST(PageResponseTest, MissingContentAndLastGiveAnEmptyLastPage) {
    for (const char* json : {"{}", R"({"content": null, "last": null})"}) {
        const Page page = read(json);
        EXPECT_TRUE(page.content.empty()) << json;
        EXPECT_TRUE(page.last) << json;
    }
}

TEST(PageResponseTest, OneBadElementOrFieldRejectsThePage) {
    for (const char* json :
         {R"({"content": ["texto"]})", R"({"content": [{"codigoPrincipal": "A"}, 5]})",
          R"({"content": [{"precioUnitario": "12"}]})", R"({"content": {}})",
          R"({"content": [], "last": "true"})", R"({"content": [], "totalPages": 1.5})", "[]"}) {
        EXPECT_THROW(read(json), nlohmann::json::type_error) << json;
    }
}

}  // namespace page_response_test
