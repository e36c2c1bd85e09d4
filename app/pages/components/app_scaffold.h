#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "pages/components/button.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SideSheet;

// The frame of a page: a title bar (menu button when the page has a drawer, the title, action
// buttons at the end) over the page's body. The drawer slides in from the left; it is built anew
// each time it opens, so it shows the state of that moment.
//
//     auto* scaffold = new AppScaffold("Cuenta");
//     scaffold->setDrawer([] { return new NavDrawer(); });
//     connect(scaffold->addTitleButton("Tienda"), &QPushButton::clicked, ...);
//     scaffold->setBody(card);
class AppScaffold : public QWidget {
    Q_OBJECT

  public:
    explicit AppScaffold(const QString& title = {}, QWidget* parent = nullptr);
    ~AppScaffold() override;

    void setTitle(const QString& title);
    QString title() const;

    // Adds a button at the end of the title bar, named "titleButton:" and its text, with the kit's
    // icon of that name (icons.h) when one is given.
    QPushButton* addTitleButton(const QString& text, ButtonVariant variant = ButtonVariant::ghost,
                                const QString& iconName = {});
    // The title bar's button with this text, or null.
    QPushButton* titleButton(const QString& text) const;
    // Removes every title button.
    void clearTitleButtons();

    // The page's body; the previous one is deleted. `scrollable` puts it in a vertical scroll area.
    void setBody(QWidget* body, bool scrollable = false);
    QWidget* body() const { return _body; }

    // The drawer's builder; an empty one removes the drawer and its menu button.
    void setDrawer(std::function<QWidget*()> makeDrawer);
    bool hasDrawer() const { return static_cast<bool>(_makeDrawer); }
    QPushButton* drawerButton() const { return _drawerButton; }
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    // The content of the open drawer, or null.
    QWidget* drawer() const;

    // The back arrow at the start of the title bar, hidden until shown: the router shows it on a page
    // that sits above another and has no back control of its own, and goes back on backRequested.
    void setBackShown(bool shown);
    QPushButton* backButton() const { return _backButton; }

    // The scaffold around `inside`, also from inside its open drawer; null when there is none.
    static AppScaffold* of(QWidget* inside);

  signals:
    // The back arrow was pressed.
    void backRequested();
    void drawerOpened();
    void drawerClosed();

  private:
    QLabel* _title = nullptr;
    QPushButton* _backButton = nullptr;
    QPushButton* _drawerButton = nullptr;
    QHBoxLayout* _actions = nullptr;
    QList<QPushButton*> _titleButtons;
    QVBoxLayout* _layout = nullptr;
    QWidget* _body = nullptr;
    std::function<QWidget*()> _makeDrawer;
    QPointer<SideSheet> _drawerSheet;
};
