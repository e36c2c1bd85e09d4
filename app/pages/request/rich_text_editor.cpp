/*
 * Provides a text area and a toolbar whose actions edit the formats of its QTextDocument. The
 * constructor creates both, then fills the toolbar group by group through action() and connects
 * the entries to the setters. Inline formats go through mergeFormat(), while headings, quotes and
 * direction copy the block's format, change it and write it back, which keeps the properties they
 * do not touch. rich_text_json reads these same formats when a note is saved, so a change on one
 * side needs the other.
 */
#include "pages/request/rich_text_editor.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/request/rich_text_json.h"

RichTextEdit::RichTextEdit(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
}

// An invalid QVariant is the answer for every address, so the base class never gets to look one
// up.
QVariant RichTextEdit::loadResource(int, const QUrl&) {
    return {};
}

RichTextEditor::RichTextEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _toolbar = new QToolBar;
    _toolbar->setObjectName(QStringLiteral("editorToolbar"));
    _toolbar->setIconSize(QSize(18, 18));
    _edit = new RichTextEdit;
    _edit->setObjectName(QStringLiteral("editor"));
    layout->addWidget(_toolbar);
    layout->addWidget(_edit, 1);

    // The toolbar must exist by now, and the order of these calls is the order of its buttons.
    addHeadingActions();
    _toolbar->addSeparator();
    addCharacterActions();
    _toolbar->addSeparator();
    addBlockActions();
    addColourActions();
    _toolbar->addSeparator();
    addAlignmentActions();
}

void RichTextEditor::addHeadingActions() {
    connect(action("paragraph", "¶", "Paragraph"), &QAction::triggered, this, [this] { setHeading(0); });
    for (int level = 1; level <= 3; ++level)
        connect(action(QStringLiteral("heading%1").arg(level), QStringLiteral("H%1").arg(level),
                       QStringLiteral("Heading %1").arg(level)),
                &QAction::triggered, this, [this, level] { setHeading(level); });
}

// Each toggle looks at the format at the cursor and applies the opposite to the whole selection,
// so a mixed selection ends up uniform.
void RichTextEditor::addCharacterActions() {
    connect(action("bold", "B", "Bold"), &QAction::triggered, this, [this] {
        QTextCharFormat f;
        f.setFontWeight(_edit->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        mergeFormat(f);
    });
    connect(action("italic", "I", "Italic"), &QAction::triggered, this, [this] {
        QTextCharFormat f;
        f.setFontItalic(!_edit->fontItalic());
        mergeFormat(f);
    });
    connect(action("underline", "U", "Underline"), &QAction::triggered, this, [this] {
        QTextCharFormat f;
        f.setFontUnderline(!_edit->fontUnderline());
        mergeFormat(f);
    });
    connect(action("strike", "S", "Strikethrough"), &QAction::triggered, this, [this] {
        QTextCharFormat f;
        f.setFontStrikeOut(!_edit->currentCharFormat().fontStrikeOut());
        mergeFormat(f);
    });
    connect(action("code", "</>", "Code"), &QAction::triggered, this, [this] {
        const bool on = !_edit->currentCharFormat().fontFixedPitch();
        QTextCharFormat f;
        // The fixed-pitch flag is what marksOf() saves as code; the font family only changes the
        // look, and switching off returns to the widget's own family.
        f.setFontFixedPitch(on);
        f.setFontFamilies({on ? QStringLiteral("monospace") : font().family()});
        mergeFormat(f);
    });
}

void RichTextEditor::addBlockActions() {
    connect(action("quote", "❝", "Quote"), &QAction::triggered, this, &RichTextEditor::toggleQuote);
    connect(action("bulletList", "•", "Bulleted list"), &QAction::triggered, this,
            [this] { setList(false); });
    connect(action("orderedList", "1.", "Numbered list"), &QAction::triggered, this,
            [this] { setList(true); });
    connect(action("link", "🔗", "Link"), &QAction::triggered, this,
            [this] { askLink(QPointer<RichTextEditor>(this)); });
}

void RichTextEditor::addColourActions() {
    const QList<QColor> palette = penColours();
    for (const bool highlight : {false, true}) {
        QAction* a = action(highlight ? "highlight" : "textColor", highlight ? "▌" : "A",
                            highlight ? "Highlight colour" : "Text colour");
        // Parented to the editor because QAction::setMenu() does not take ownership.
        auto* menu = new QMenu(this);
        for (const QColor& c : palette) {
            QAction* pick = menu->addAction(c.name());
            connect(pick, &QAction::triggered, this,
                    [this, c, highlight] { highlight ? setHighlight(c) : setTextColour(c); });
        }
        QAction* none = menu->addAction(QStringLiteral("None"));
        connect(none, &QAction::triggered, this,
                [this, highlight] { highlight ? setHighlight(QColor()) : setTextColour(QColor()); });
        a->setMenu(menu);
        // Without InstantPopup a short press would trigger the action, which does nothing by
        // itself, and not open the menu.
        if (auto* b = qobject_cast<QToolButton*>(_toolbar->widgetForAction(a)))
            b->setPopupMode(QToolButton::InstantPopup);
    }
}

void RichTextEditor::addAlignmentActions() {
    connect(action("direction", "⇄", "Text direction"), &QAction::triggered, this,
            &RichTextEditor::toggleDirection);
    connect(action("alignLeft", "⯇", "Align left"), &QAction::triggered, this,
            [this] { setAlignment(Qt::AlignLeft); });
    connect(action("alignCenter", "≡", "Center"), &QAction::triggered, this,
            [this] { setAlignment(Qt::AlignHCenter); });
    connect(action("alignRight", "⯈", "Align right"), &QAction::triggered, this,
            [this] { setAlignment(Qt::AlignRight); });
    connect(action("alignJustify", "☰", "Justify"), &QAction::triggered, this,
            [this] { setAlignment(Qt::AlignJustify); });
}

QTextDocument* RichTextEditor::document() const {
    return _edit->document();
}

QAction* RichTextEditor::action(const QString& name, const QString& text, const QString& tip) {
    // The toolbar shows the picture of an action that has one, else its text (¶, H1 to H3).
    static const QHash<QString, QString> pictures{{"bold", "format-bold"},
                                                  {"italic", "format-italic"},
                                                  {"underline", "format-underline"},
                                                  {"strike", "format-strikethrough"},
                                                  {"code", "code"},
                                                  {"quote", "quote"},
                                                  {"bulletList", "list-bullet"},
                                                  {"orderedList", "list-ordered"},
                                                  {"link", "link"},
                                                  {"textColor", "text-color"},
                                                  {"highlight", "highlight"},
                                                  {"direction", "text-direction"},
                                                  {"alignLeft", "align-left"},
                                                  {"alignCenter", "align-center"},
                                                  {"alignRight", "align-right"},
                                                  {"alignJustify", "align-justify"}};
    QAction* a = _toolbar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(tip);
    if (const auto picture = pictures.constFind(name); picture != pictures.constEnd()) setIcon(a, *picture);
    return a;
}

// With no selection the word under the cursor is changed. For example, bold with the cursor inside
// "note" makes the whole word bold, and the second merge makes what is typed next bold too.
// Merging touches only the properties set in format, so other marks stay.
void RichTextEditor::mergeFormat(const QTextCharFormat& format) {
    QTextCursor cursor = _edit->textCursor();
    if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    _edit->mergeCurrentCharFormat(format);
}

// Makes the block a heading, or a plain paragraph for level 0, as one undo step. Quote and list
// are taken off because a block is saved as just one kind; alignment and direction survive, since
// the block's format is copied and changed.
void RichTextEditor::setHeading(int level) {
    QTextCursor cursor = _edit->textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat block = cursor.blockFormat();
    block.setHeadingLevel(level);
    block.setProperty(rich_text_json::kQuoteProperty, false);
    block.setLeftMargin(0);
    cursor.setBlockFormat(block);
    if (QTextList* list = cursor.currentList()) list->remove(cursor.block());
    QTextCharFormat chars;
    // Indexed by level, with 0 for a paragraph: a 10 point font gives 16 points at level 2. The
    // clamp keeps the index inside the array.
    static const double scale[] = {1.0, 2.0, 1.6, 1.35, 1.2, 1.1, 1.0};
    chars.setFontPointSize(font().pointSizeF() * scale[std::clamp(level, 0, 6)]);
    // Level 0 must reset the weight, or the former heading's text would be saved with a bold mark.
    chars.setFontWeight(level > 0 ? QFont::Bold : QFont::Normal);
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.mergeCharFormat(chars);
    cursor.endEditBlock();
}

// kQuoteProperty is what makes a quote when the document is saved; the margin is only its look.
// Turning it on clears the heading level, because toJson() tests the level first and would write a
// heading.
void RichTextEditor::toggleQuote() {
    QTextCursor cursor = _edit->textCursor();
    QTextBlockFormat block = cursor.blockFormat();
    const bool on = !block.property(rich_text_json::kQuoteProperty).toBool();
    block.setProperty(rich_text_json::kQuoteProperty, on);
    block.setLeftMargin(on ? 24 : 0);
    if (on) block.setHeadingLevel(0);
    cursor.setBlockFormat(block);
}

void RichTextEditor::setList(bool ordered) {
    QTextCursor cursor = _edit->textCursor();
    const QTextListFormat::Style style = ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    if (QTextList* list = cursor.currentList()) {
        // The same kind again takes the block out of its list; the other kind changes the list.
        if (list->format().style() == style) {
            list->remove(cursor.block());
            // Read after remove(), since a format taken earlier would still name the list and put
            // the block back. Qt's remove() adds the list's indent to the block, so it is reset to
            // 0.
            QTextBlockFormat block = cursor.blockFormat();
            block.setIndent(0);
            cursor.setBlockFormat(block);
            return;
        }
        // The format belongs to the list, so all its items change, not just the current one.
        QTextListFormat f = list->format();
        f.setStyle(style);
        list->setFormat(f);
        return;
    }
    QTextListFormat f;
    f.setStyle(style);
    cursor.createList(f);
}

// Accepts the same three schemes as safeHref() in rich_text_json, so a link set here is kept on
// loading. Anything else, empty text or page.html for instance, removes the link and its underline
// from the word or selection.
void RichTextEditor::setLink(const QString& href) {
    QTextCharFormat f;
    const QString scheme = QUrl(href).scheme().toLower();
    const bool usable = scheme == "http" || scheme == "https" || scheme == "mailto";
    f.setAnchor(usable);
    f.setAnchorHref(usable ? href : QString());
    f.setFontUnderline(usable);
    mergeFormat(f);
}

QCoro::Task<void> RichTextEditor::askLink(QPointer<RichTextEditor> self) {
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("linkAddress"));
    field->setPlaceholderText(QStringLiteral("https://"));
    field->setText(self->_edit->currentCharFormat().anchorHref());
    QPointer<QLineEdit> address(field);
    QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Save")};
    auto* dialog = new Dialog(self, QStringLiteral("Link"), field, buttons);
    // The task is created before open(), so the wait is in place when the user can answer.
    QCoro::Task<QString> result = dialog->result();
    dialog->open();
    const QString answer = co_await std::move(result);
    // Both may have gone during the wait: self with the editor, address with its dialog.
    if (!self || answer != QStringLiteral("Save") || !address) co_return;
    self->setLink(address->text().trimmed());
}

void RichTextEditor::setTextColour(const QColor& colour) {
    QTextCharFormat f;
    // Merging ignores properties that are not set, so removing a colour needs an explicit empty
    // brush; marksOf() then sees NoBrush and writes no mark. setHighlight() does the same.
    f.setForeground(colour.isValid() ? QBrush(colour) : QBrush());
    mergeFormat(f);
}

void RichTextEditor::setHighlight(const QColor& colour) {
    QTextCharFormat f;
    f.setBackground(colour.isValid() ? QBrush(colour) : QBrush());
    mergeFormat(f);
}

void RichTextEditor::setAlignment(Qt::Alignment alignment) {
    _edit->setAlignment(alignment);
}

// A block without a direction counts as left to right, so the first press makes it right to left.
void RichTextEditor::toggleDirection() {
    QTextCursor cursor = _edit->textCursor();
    QTextBlockFormat block = cursor.blockFormat();
    block.setLayoutDirection(block.layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    cursor.setBlockFormat(block);
}
