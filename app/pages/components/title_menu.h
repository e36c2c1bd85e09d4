#pragma once

#include <QString>
#include <functional>

class AppScaffold;
class QAction;
class QMenu;

// A pop-up menu at the end of a page's title bar, behind a "⋮" button (object name "titleMenu").
//
//     QMenu* menu = addTitleMenu(this);
//     addMenuEntry(menu, "Sync", "sync", [this] { sync(); });
QMenu* addTitleMenu(AppScaffold* scaffold);

// An entry of the menu with its text and value (the action's data), running `chosen` when picked;
// the entry is named "menuEntry:" and its value.
QAction* addMenuEntry(QMenu* menu, const QString& text, const QString& value, std::function<void()> chosen,
                      const QString& iconName = {});

// The entry of the menu with that value, or null.
QAction* menuEntry(const QMenu* menu, const QString& value);
