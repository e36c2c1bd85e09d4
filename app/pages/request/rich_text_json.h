#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

class QTextDocument;

// The request notes' document as JSON, and back. A document is
//   {"type": "doc", "content": [block, ...]}
// where a block is a "paragraph", a "heading" (attrs.level 1 to 6) or a "blockquote", each with its
// inline "content", or a "bulletList" / "orderedList" whose "content" holds "listItem" nodes with
// inline content. Blocks may carry attrs.textAlign ("left", "center", "right", "justify") and
// attrs.dir ("ltr", "rtl"). Inline nodes are {"type": "text", "text": ..., "marks": [...]} with the
// marks "bold", "italic", "underline", "strike", "code", "link" (attrs.href: http, https or mailto),
// "textColor" and "highlight" (attrs.color "#rrggbb").
//
// A document is drawn into the editor with text cursors only: no HTML is ever parsed and nothing is
// ever loaded from anywhere, whatever the stored JSON holds.
namespace rich_text_json {

class DocumentError : public std::runtime_error {
  public:
    explicit DocumentError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Replaces the document's content with `doc`; fails with DocumentError, leaving the document empty,
// when `doc` is not a document of the form above.
void fromJson(QTextDocument& document, const nlohmann::ordered_json& doc);
// Decodes `text` and draws it: the JSON must be an object holding a document.
void fromText(QTextDocument& document, const QString& text);

nlohmann::ordered_json toJson(const QTextDocument& document);
// toJson as compact JSON text.
QString toText(const QTextDocument& document);

// The block property that marks a quoted block.
inline constexpr int kQuoteProperty = 0x100000 + 1;  // QTextFormat::UserProperty + 1

}  // namespace rich_text_json
