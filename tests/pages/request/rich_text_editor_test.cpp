#include "pages/request/rich_text_editor.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QTextCursor>
#include <QToolBar>

#include "pages/request/rich_text_json.h"

namespace rich_text_editor_test {

using nlohmann::ordered_json;

// Selects `text` in the editor, as a user would before pressing a toolbar button.
void selectInEditor(RichTextEditor& editor, const QString& text) {
    QTextCursor found = editor.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    editor.edit()->setTextCursor(found);
}

void press(RichTextEditor& editor, const char* action) {
    QAction* a = editor.toolbar()->findChild<QAction*>(action);
    ASSERT_TRUE(a) << action;
    a->trigger();
}

// The toolbar's formats are what the stored JSON says.
TEST(RichTextEditorTest, ToolbarFormatsReachTheJsonForm) {
    RichTextEditor editor;
    editor.edit()->setPlainText("Titulo\nnegrita normal\nuno");
    selectInEditor(editor, "Titulo");
    press(editor, "heading2");
    selectInEditor(editor, "negrita");
    press(editor, "bold");
    press(editor, "alignCenter");
    selectInEditor(editor, "uno");
    press(editor, "orderedList");
    editor.setLink("javascript:alert(1)");  // refused: stays plain text

    const ordered_json expected = ordered_json::parse(R"({"type":"doc","content":[
      {"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Titulo"}]},
      {"type":"paragraph","attrs":{"textAlign":"center"},"content":[
        {"type":"text","text":"negrita","marks":[{"type":"bold"}]},{"type":"text","text":" normal"}]},
      {"type":"orderedList","content":[{"type":"listItem","content":[{"type":"text","text":"uno"}]}]}]})");
    EXPECT_EQ(rich_text_json::toJson(*editor.document()), expected)
        << rich_text_json::toJson(*editor.document()).dump(1);

    // The same kind of list again takes the line out of it.
    press(editor, "orderedList");
    EXPECT_EQ(rich_text_json::toJson(*editor.document())["content"][2]["type"], "paragraph");
}

}  // namespace rich_text_editor_test
