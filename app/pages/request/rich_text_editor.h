#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

class QToolBar;

// The note editor's text area: the formats come from the toolbar only. Pasted HTML arrives as plain
// text, and the document never loads a resource (an image or style sheet named by an address).
class RichTextEdit : public QTextEdit {
    Q_OBJECT

  public:
    explicit RichTextEdit(QWidget* parent = nullptr);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// A rich-text editor with a toolbar: paragraph, headings, inline formats, quote, bulleted and
// numbered lists, link, text colour, highlight colour, text direction and alignment. Its document
// converts to and from JSON with rich_text_json.
class RichTextEditor : public QWidget {
    Q_OBJECT

  public:
    explicit RichTextEditor(QWidget* parent = nullptr);

    RichTextEdit* edit() const { return _edit; }
    QTextDocument* document() const;
    QToolBar* toolbar() const { return _toolbar; }

    // The toolbar's actions, as its buttons run them (also for tests).
    void setHeading(int level);  // 0: a plain paragraph
    void toggleQuote();
    void setList(bool ordered);
    void setLink(const QString& href);  // empty: no link
    void setTextColour(const QColor& colour);
    void setHighlight(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);
    void toggleDirection();

  private:
    // The toolbar's groups of actions, left to right.
    void addHeadingActions();
    void addCharacterActions();
    void addBlockActions();
    void addColourActions();
    void addAlignmentActions();
    QAction* action(const QString& name, const QString& text, const QString& tip);
    void mergeFormat(const QTextCharFormat& format);
    static QCoro::Task<void> askLink(QPointer<RichTextEditor> self);

    QToolBar* _toolbar;
    RichTextEdit* _edit;
};
