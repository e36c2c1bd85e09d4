/*
 * Checks the conversion between rich-text JSON and a QTextDocument in both directions. A full
 * document is loaded and written back, first as parsed JSON and then as text, and must come out
 * equal each time. Two further tests feed text to the same loader: one holds markup and links, the
 * other inputs that must throw and leave nothing behind.
 */
#include "pages/request/rich_text_json.h"

#include <gtest/gtest.h>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "support/test_env.h"

namespace rich_text_json_test {

using nlohmann::ordered_json;

// One sample for the whole round trip: both list kinds, a quote, a heading, aligned and
// right-to-left paragraphs, and text with one or several marks. Key order counts too, since
// ordered_json compares objects member by member in sequence.
const char* kFullDocument = R"({"type":"doc","content":[
  {"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Pedido"}]},
  {"type":"paragraph","attrs":{"textAlign":"center"},"content":[
    {"type":"text","text":"Hola ","marks":[{"type":"bold"},{"type":"italic"}]},
    {"type":"text","text":"mundo","marks":[{"type":"link","attrs":{"href":"https://kestrova.pa/x"}}]},
    {"type":"text","text":" rojo","marks":[{"type":"textColor","attrs":{"color":"#dc2626"}},{"type":"highlight","attrs":{"color":"#ffff00"}}]},
    {"type":"text","text":" y ","marks":[{"type":"underline"},{"type":"strike"},{"type":"code"}]}]},
  {"type":"blockquote","content":[{"type":"text","text":"Cita"}]},
  {"type":"bulletList","content":[
    {"type":"listItem","content":[{"type":"text","text":"uno"}]},
    {"type":"listItem","content":[{"type":"text","text":"dos"}]}]},
  {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"text","text":"primero"}]}]},
  {"type":"paragraph","attrs":{"textAlign":"right","dir":"rtl"},"content":[{"type":"text","text":"שלום"}]}
]})";

TEST(RichTextJsonTest, ADocumentComesBackAsItWent) {
    QTextDocument document;
    const ordered_json in = ordered_json::parse(kFullDocument);
    rich_text_json::fromJson(document, in);
    EXPECT_EQ(rich_text_json::toJson(document), in) << rich_text_json::toJson(document).dump(1);
    // Each list item is a block of its own, so the six top-level nodes give seven: heading,
    // paragraph, quote, two bullets, one numbered item and the last paragraph.
    EXPECT_EQ(document.blockCount(), 7);
    EXPECT_EQ(document.begin().blockFormat().headingLevel(), 2);

    // And again through its text form.
    QTextDocument again;
    rich_text_json::fromText(again, rich_text_json::toText(document));
    EXPECT_EQ(rich_text_json::toJson(again), in);
}

// Whatever a stored note holds, it is drawn as text: no markup is read and nothing can be fetched.
TEST(RichTextJsonTest, MarkupStaysTextAndOnlyWebAndMailLinksAreKept) {
    QTextDocument document;
    // The literal needs the delimiter J because the script link contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    rich_text_json::fromText(document, R"J({"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"text","text":"<img src=\"http://evil.example/x.png\"><b>no</b>"},
        {"type":"text","text":" clic","marks":[{"type":"link","attrs":{"href":"javascript:alert(1)"}}]},
        {"type":"text","text":" correo","marks":[{"type":"link","attrs":{"href":"mailto:ana@x.pa"}}]}]}]})J");
    // The tags come out as characters, and the word whose link is refused keeps its text.
    EXPECT_EQ(document.toPlainText(), R"(<img src="http://evil.example/x.png"><b>no</b> clic correo)");
    bool image = false;
    QStringList links;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        image |= it.fragment().charFormat().isImageFormat();
        if (it.fragment().charFormat().isAnchor()) links << it.fragment().charFormat().anchorHref();
    }
    EXPECT_FALSE(image);
    EXPECT_EQ(links, QStringList{"mailto:ana@x.pa"});
}

TEST(RichTextJsonTest, WhatIsNoDocumentIsRefusedAndLeavesTheEditorEmpty) {
    // The inputs run from text that does not parse, through a wrong root, to a single wrong detail
    // deep in an otherwise valid tree.
    const char* cases[] = {
        "",
        "no es json",
        "[]",
        R"("texto")",
        R"({})",
        R"({"type":"page","content":[]})",
        R"({"type":"doc","content":{}})",
        R"({"type":"doc","content":[{"type":"table"}]})",
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":9},"content":[]}]})",
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text"}]}]})",
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"blink"}]}]}]})",
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"textColor","attrs":{"color":"red"}}]}]}]})",
        R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"paragraph"}]}]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QTextDocument document;
        // Text is put in first, so an empty document afterwards shows that the refused load
        // cleared it and not that it began empty.
        document.setPlainText("antes");
        EXPECT_THROW(rich_text_json::fromText(document, QString::fromUtf8(text)),
                     rich_text_json::DocumentError);
        EXPECT_TRUE(document.isEmpty());
    }
}

}  // namespace rich_text_json_test
