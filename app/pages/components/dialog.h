#pragma once

#include <qcoro/qcorotask.h>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "pages/components/button.h"
#include "pages/components/pending_answer.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A dialog over a window: a title, a body (a text or any widget) and buttons by their text, the last
// one the main one. It opens modal to its window without a nested event loop, answers once with the
// text of the pressed button (an empty text when it is closed without one: Escape, the window's close
// button, its window going away) and then deletes itself; make it with new.
//
//     if (co_await Dialog::ask(this, "Error al autorizar factura", texto, {"No", "Sí"}) == "Sí") ...
//     if (co_await Dialog::confirm(this, "¿Estás completamente seguro?", texto, "Cancelar", "Continuar")) ...
class Dialog : public QDialog {
    Q_OBJECT

  public:
    Dialog(QWidget* anchor, const QString& title, const QString& text, const QStringList& buttons = {});
    Dialog(QWidget* anchor, const QString& title, QWidget* body, const QStringList& buttons = {});
    ~Dialog() override;

    // Adds a button at the end of the row. One that `closes` answers with its text; one that does not
    // only emits buttonClicked, for a dialog that checks its form first and then calls finish().
    QPushButton* addButton(const QString& text, ButtonVariant variant = ButtonVariant::outline,
                           bool closes = true);
    // The button with this text, or null.
    QPushButton* button(const QString& text) const;
    QStringList buttonTexts() const;

    QString title() const;
    // The body's text; empty for a dialog with a body widget.
    QString text() const;
    QWidget* body() const { return _body; }

    // Presses the button with this text, as a click would; false when there is none or it is disabled.
    bool choose(const QString& text);
    // Answers and closes; an empty answer means closed without a choice.
    void finish(const QString& answer);
    bool isAnswered() const { return _answered; }
    QString answer() const { return _answer; }

    // Ends with the answer, also when it came before the call or the dialog is deleted meanwhile.
    QCoro::Task<QString> result() const { return _pending.wait(); }

    // The dialogs shown and not yet answered, oldest first; current() is the newest, or null.
    static QList<Dialog*> shown();
    static Dialog* current();

    // Opens a text dialog with these buttons and gives the text of the pressed one (empty: closed).
    static QCoro::Task<QString> ask(QWidget* anchor, QString title, QString text, QStringList buttons);
    // Opens a text dialog with a cancel and a continue button; true only when continue was pressed.
    static QCoro::Task<bool> confirm(QWidget* anchor, QString title, QString text, QString cancelText,
                                     QString continueText);

  signals:
    // Every press of a button, also of one that does not close the dialog.
    void buttonClicked(const QString& text);
    // Once, when the dialog ends.
    void answered(const QString& answer);

  public slots:
    void done(int result) override;

  protected:
    // While shown, the window behind is dimmed.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void build(const QString& title, QWidget* body, const QStringList& buttons);

    QLabel* _title = nullptr;
    QLabel* _text = nullptr;
    QWidget* _body = nullptr;
    QHBoxLayout* _buttons = nullptr;
    QList<QPushButton*> _buttonList;
    QPointer<QWidget> _backdrop;
    PendingAnswer<QString> _pending;
    QString _answer;
    bool _answered = false;
};
