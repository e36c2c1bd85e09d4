/*
 * Converts a note between its JSON text and a QTextDocument, in both directions. Reading goes from
 * fromText() through parsing to fromJson(), which walks the nodes, sets up a text block for each
 * paragraph, heading, quote or list item and lets writeInline() add the marked text. A structure
 * it does not accept ends in fail(), and the document is then left empty rather than half filled.
 * Writing goes from toText() through toJson(), which turns the formats set by the reading side or
 * the editor back into nodes, marks and attrs. Both sides must agree on names and properties.
 */
#include "pages/request/rich_text_json.h"

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

namespace rich_text_json {

namespace {

using ordered_json = nlohmann::ordered_json;

// Never returns, which lets functions that end in it, such as alignmentOf(), have no return there.
// The prefix is added here, so callers pass just the reason.
[[noreturn]] void fail(const QString& what) {
    throw DocumentError(QStringLiteral("El documento de la nota no es válido: ") + what);
}

QString textOf(const ordered_json& node, const char* key) {
    const auto found = node.find(key);
    if (found == node.end() || !found->is_string()) fail(QStringLiteral("falta el texto \"%1\".").arg(key));
    return QString::fromStdString(found->get<std::string>());
}

// A missing list counts as empty, but a null or other value fails. The result refers into node or
// to the static empty array, so it is valid as long as node lives.
const ordered_json& arrayOf(const ordered_json& node, const char* key) {
    static const ordered_json empty = ordered_json::array();
    const auto found = node.find(key);
    if (found == node.end()) return empty;
    if (!found->is_array()) fail(QStringLiteral("\"%1\" no es una lista.").arg(key));
    return *found;
}

// Unlike arrayOf(), null is accepted here and counts as no attributes.
const ordered_json& attrsOf(const ordered_json& node) {
    static const ordered_json none = ordered_json::object();
    const auto found = node.find("attrs");
    if (found == node.end() || found->is_null()) return none;
    if (!found->is_object()) fail(QStringLiteral("\"attrs\" no es un mapa."));
    return *found;
}

// Short forms and names, #fff or red, are refused; marksOf() writes six digits, as QColor::name()
// gives them.
QColor colourOf(const ordered_json& attrs) {
    const auto found = attrs.find("color");
    if (found == attrs.end() || !found->is_string()) fail(QStringLiteral("un color sin valor."));
    const QString text = QString::fromStdString(found->get<std::string>());
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!hex.match(text).hasMatch()) fail(QStringLiteral("el color \"%1\" no es #rrggbb.").arg(text));
    return QColor(text);
}

// An address without a scheme, such as page.html, is refused too. The editor's setLink() must
// allow the same schemes.
bool safeHref(const QString& href) {
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// Starts from base and adds one mark after another, so text in a heading keeps its size. Of two
// marks that set the same property the later one wins, while an unknown mark fails the whole
// document.
QTextCharFormat charFormatOf(const ordered_json& marks, const QTextCharFormat& base) {
    QTextCharFormat f = base;
    for (const ordered_json& mark : marks) {
        if (!mark.is_object()) fail(QStringLiteral("una marca no es un mapa."));
        const QString type = textOf(mark, "type");
        if (type == QLatin1String("bold"))
            f.setFontWeight(QFont::Bold);
        else if (type == QLatin1String("italic"))
            f.setFontItalic(true);
        else if (type == QLatin1String("underline"))
            f.setFontUnderline(true);
        else if (type == QLatin1String("strike"))
            f.setFontStrikeOut(true);
        else if (type == QLatin1String("code")) {
            f.setFontFixedPitch(true);
            f.setFontFamilies({QStringLiteral("monospace")});
        } else if (type == QLatin1String("link")) {
            const ordered_json& attrs = attrsOf(mark);
            const auto href = attrs.find("href");
            if (href == attrs.end() || !href->is_string()) fail(QStringLiteral("un enlace sin dirección."));
            const QString target = QString::fromStdString(href->get<std::string>());
            // Another kind of address stays plain text: a note must never run or fetch anything.
            if (!safeHref(target)) continue;
            f.setAnchor(true);
            f.setAnchorHref(target);
            f.setFontUnderline(true);
        } else if (type == QLatin1String("textColor"))
            f.setForeground(colourOf(attrsOf(mark)));
        else if (type == QLatin1String("highlight"))
            f.setBackground(colourOf(attrsOf(mark)));
        else
            fail(QStringLiteral("la marca \"%1\" no se conoce.").arg(type));
    }
    return f;
}

void writeInline(QTextCursor& cursor, const ordered_json& content, const QTextCharFormat& base) {
    for (const ordered_json& node : content) {
        if (!node.is_object()) fail(QStringLiteral("un texto no es un mapa."));
        const QString type = textOf(node, "type");
        if (type != QLatin1String("text"))
            fail(QStringLiteral("el nodo \"%1\" no se conoce aquí.").arg(type));
        QString text = textOf(node, "text");
        // One block per node: a line break inside a text stays inside its block.
        text.replace(QLatin1Char('\n'), QChar(0x2028));
        // A text of "a\r\nb" thus becomes a, U+2028, b, and inlineOf() writes it back as a,
        // newline, b.
        text.remove(QLatin1Char('\r'));
        cursor.insertText(text, charFormatOf(arrayOf(node, "marks"), base));
    }
}

// Absent and null mean left, which is why the writing side leaves a left alignment out. An unknown
// name fails instead of falling back to left.
Qt::Alignment alignmentOf(const ordered_json& attrs) {
    const auto found = attrs.find("textAlign");
    if (found == attrs.end() || found->is_null()) return Qt::AlignLeft;
    if (!found->is_string()) fail(QStringLiteral("\"textAlign\" no es un texto."));
    const std::string a = found->get<std::string>();
    if (a == "left") return Qt::AlignLeft;
    if (a == "center") return Qt::AlignHCenter;
    if (a == "right") return Qt::AlignRight;
    if (a == "justify") return Qt::AlignJustify;
    fail(QStringLiteral("la alineación \"%1\" no se conoce.").arg(QString::fromStdString(a)));
}

Qt::LayoutDirection directionOf(const ordered_json& attrs) {
    const auto found = attrs.find("dir");
    if (found == attrs.end() || found->is_null()) return Qt::LeftToRight;
    if (found->is_string() && found->get<std::string>() == "rtl") return Qt::RightToLeft;
    if (found->is_string() && found->get<std::string>() == "ltr") return Qt::LeftToRight;
    fail(QStringLiteral("la dirección del texto no es \"ltr\" ni \"rtl\"."));
}

QTextBlockFormat blockFormatOf(const ordered_json& attrs) {
    QTextBlockFormat f;
    f.setAlignment(alignmentOf(attrs));
    f.setLayoutDirection(directionOf(attrs));
    return f;
}

// Headings are drawn larger; the size is how a level looks, not a mark of its own.
QTextCharFormat headingFormat(int level) {
    QTextCharFormat f;
    static const double scale[] = {2.0, 1.6, 1.35, 1.2, 1.1, 1.0};
    // level must be 1 to 6, which fromJson() checks before calling. With a 10 point default font,
    // level 1 gives 20 points and level 3 gives 13.5.
    f.setFontPointSize(QFont().pointSizeF() * scale[level - 1]);
    f.setFontWeight(QFont::Bold);
    return f;
}

}  // namespace

// Replaces whatever the document held. A failure clears it again before the error goes on, so the
// caller sees the full document or an empty one.
void fromJson(QTextDocument& document, const ordered_json& doc) {
    document.clear();
    try {
        if (!doc.is_object()) fail(QStringLiteral("no es un mapa."));
        if (textOf(doc, "type") != QLatin1String("doc")) fail(QStringLiteral("su tipo no es \"doc\"."));
        QTextCursor cursor(&document);
        bool first = true;
        // An empty QTextDocument already has one block. The first node takes it over, as inserting
        // there would leave an empty paragraph on top; later nodes insert their own.
        const auto newBlock = [&](const QTextBlockFormat& format, const QTextCharFormat& chars) {
            if (first)
                cursor.setBlockFormat(format), cursor.setBlockCharFormat(chars);
            else
                cursor.insertBlock(format, chars);
            first = false;
        };
        for (const ordered_json& block : arrayOf(doc, "content")) {
            if (!block.is_object()) fail(QStringLiteral("un bloque no es un mapa."));
            const QString type = textOf(block, "type");
            const ordered_json& attrs = attrsOf(block);
            // Read before the type is looked at, so a bad alignment or direction fails in any
            // block. For a list it is only a check: its items bring their own attrs.
            QTextBlockFormat format = blockFormatOf(attrs);
            if (type == QLatin1String("paragraph")) {
                newBlock(format, {});
                writeInline(cursor, arrayOf(block, "content"), {});
            } else if (type == QLatin1String("heading")) {
                const auto level = attrs.find("level");
                // An integer is asked for, so 2.0 fails like a missing level or 7.
                if (level == attrs.end() || !level->is_number_integer() || level->get<int>() < 1 ||
                    level->get<int>() > 6)
                    fail(QStringLiteral("un título sin nivel de 1 a 6."));
                format.setHeadingLevel(level->get<int>());
                const QTextCharFormat chars = headingFormat(level->get<int>());
                newBlock(format, chars);
                writeInline(cursor, arrayOf(block, "content"), chars);
            } else if (type == QLatin1String("blockquote")) {
                format.setProperty(kQuoteProperty, true);
                format.setLeftMargin(24);
                newBlock(format, {});
                writeInline(cursor, arrayOf(block, "content"), {});
            } else if (type == QLatin1String("bulletList") || type == QLatin1String("orderedList")) {
                QTextListFormat listFormat;
                listFormat.setStyle(type == QLatin1String("bulletList") ? QTextListFormat::ListDisc
                                                                        : QTextListFormat::ListDecimal);
                // Created with the first item, because createList() needs a block to start from; a
                // list without items leaves no trace in the document.
                QTextList* list = nullptr;
                for (const ordered_json& item : arrayOf(block, "content")) {
                    if (!item.is_object() || textOf(item, "type") != QLatin1String("listItem"))
                        fail(QStringLiteral("una lista con algo que no es \"listItem\"."));
                    // The block comes first: createList() and add() both work on the block the
                    // cursor is in.
                    newBlock(blockFormatOf(attrsOf(item)), {});
                    if (!list)
                        list = cursor.createList(listFormat);
                    else
                        list->add(cursor.block());
                    writeInline(cursor, arrayOf(item, "content"), {});
                }
            } else {
                fail(QStringLiteral("el bloque \"%1\" no se conoce.").arg(type));
            }
        }
    } catch (const DocumentError&) {
        // Passed on as it is, since its text already carries the prefix that fail() adds.
        document.clear();
        throw;
    } catch (const std::exception& e) {
        // Errors of the JSON library become a DocumentError here, so callers need to catch just
        // that type for them.
        document.clear();
        fail(QString::fromUtf8(e.what()));
    }
}

void fromText(QTextDocument& document, const QString& text) {
    ordered_json doc;
    try {
        doc = ordered_json::parse(text.toStdString());
    } catch (const std::exception&) {
        // fromJson() is not reached in this case, so the old content has to be cleared here. An
        // empty text is not JSON either and comes this way.
        document.clear();
        fail(QStringLiteral("no es JSON."));
    }
    fromJson(document, doc);
}

namespace {

// A heading's text is bold by being a heading: that is no mark of its own.
ordered_json marksOf(const QTextCharFormat& f, bool inHeading) {
    ordered_json marks = ordered_json::array();
    if (f.fontWeight() >= QFont::Bold && !inHeading) marks.push_back({{"type", "bold"}});
    if (f.fontItalic()) marks.push_back({{"type", "italic"}});
    // charFormatOf() underlines the links it accepts, so an anchor's underline is not a mark; it
    // would otherwise be added to a link on saving.
    if (f.fontUnderline() && !f.isAnchor()) marks.push_back({{"type", "underline"}});
    if (f.fontStrikeOut()) marks.push_back({{"type", "strike"}});
    if (f.fontFixedPitch()) marks.push_back({{"type", "code"}});
    if (f.isAnchor() && !f.anchorHref().isEmpty())
        marks.push_back({{"type", "link"}, {"attrs", {{"href", f.anchorHref().toStdString()}}}});
    // setTextColour() leaves an empty brush when a colour is removed, so the style is tested and
    // not whether the property is set.
    if (f.foreground().style() != Qt::NoBrush)
        marks.push_back(
            {{"type", "textColor"}, {"attrs", {{"color", f.foreground().color().name().toStdString()}}}});
    if (f.background().style() != Qt::NoBrush)
        marks.push_back(
            {{"type", "highlight"}, {"attrs", {{"color", f.background().color().name().toStdString()}}}});
    return marks;
}

// A fragment is a run of text with one format, and each becomes a text node; an empty block gives
// an empty array.
ordered_json inlineOf(const QTextBlock& block) {
    const bool inHeading = block.blockFormat().headingLevel() > 0;
    ordered_json content = ordered_json::array();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.text().isEmpty()) continue;
        QString text = fragment.text();
        text.replace(QChar(0x2028), QLatin1Char('\n'));
        ordered_json node{{"type", "text"}, {"text", text.toStdString()}};
        ordered_json marks = marksOf(fragment.charFormat(), inHeading);
        if (!marks.empty()) node["marks"] = std::move(marks);
        content.push_back(std::move(node));
    }
    return content;
}

// Writes only what differs from the defaults that alignmentOf() and directionOf() assume: a
// left-aligned, left-to-right block gives an empty object.
ordered_json attrsOf(const QTextBlockFormat& f) {
    ordered_json attrs = ordered_json::object();
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        attrs["textAlign"] = "center";
    else if (a & Qt::AlignRight)
        attrs["textAlign"] = "right";
    else if (a & Qt::AlignJustify)
        attrs["textAlign"] = "justify";
    if (f.layoutDirection() == Qt::RightToLeft) attrs["dir"] = "rtl";
    return attrs;
}

}  // namespace

// Consecutive blocks of one QTextList are gathered into one list node. Items A and B, a paragraph,
// then C of the same list give a list of A and B, the paragraph and a second list of C.
ordered_json toJson(const QTextDocument& document) {
    ordered_json content = ordered_json::array();
    QTextList* openList = nullptr;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        ordered_json attrs = attrsOf(format);
        // Tested before heading and quote, so a block in a list is written as a listItem whatever
        // else its format says.
        if (QTextList* list = block.textList()) {
            if (list != openList) {
                // The letter and roman styles also count as numbered and come back as decimal when
                // read.
                const bool ordered = list->format().style() == QTextListFormat::ListDecimal ||
                                     list->format().style() == QTextListFormat::ListLowerAlpha ||
                                     list->format().style() == QTextListFormat::ListUpperAlpha ||
                                     list->format().style() == QTextListFormat::ListLowerRoman ||
                                     list->format().style() == QTextListFormat::ListUpperRoman;
                content.push_back(
                    {{"type", ordered ? "orderedList" : "bulletList"}, {"content", ordered_json::array()}});
                openList = list;
            }
            ordered_json item{{"type", "listItem"}};
            if (!attrs.empty()) item["attrs"] = attrs;
            item["content"] = inlineOf(block);
            // content.back() is the open list: a block outside a list resets openList, so the next
            // item starts a new node.
            content.back()["content"].push_back(std::move(item));
            continue;
        }
        openList = nullptr;
        ordered_json node;
        if (format.headingLevel() > 0) {
            node["type"] = "heading";
            attrs["level"] = format.headingLevel();
        } else if (format.property(kQuoteProperty).toBool()) {
            node["type"] = "blockquote";
        } else {
            node["type"] = "paragraph";
        }
        if (!attrs.empty()) node["attrs"] = attrs;
        node["content"] = inlineOf(block);
        content.push_back(std::move(node));
    }
    return ordered_json{{"type", "doc"}, {"content", content}};
}

QString toText(const QTextDocument& document) {
    return QString::fromStdString(toJson(document).dump());
}

}  // namespace rich_text_json
