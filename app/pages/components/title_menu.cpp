/*
 * Builds the pop-up menu of a title bar and finds its entries again. Each entry carries its value
 * both as the action's data, which menuEntry() compares, and in its object name.
 */
#include "pages/components/title_menu.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "pages/components/app_scaffold.h"
#include "pages/components/icons.h"

QMenu* addTitleMenu(AppScaffold* scaffold) {
    QPushButton* button =
        scaffold->addTitleButton(QString(), ButtonVariant::ghost, QStringLiteral("more-vertical"));
    button->setObjectName(QStringLiteral("titleMenu"));
    button->setToolTip(QStringLiteral("Menu"));
    // QPushButton::setMenu() does not take ownership, so the button is made the parent and deletes
    // the menu with itself.
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("titleMenuEntries"));
    button->setMenu(menu);
    return menu;
}

QAction* addMenuEntry(QMenu* menu, const QString& text, const QString& value, std::function<void()> chosen,
                      const QString& iconName) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QStringLiteral("menuEntry:") + value);
    action->setData(value);
    if (!iconName.isEmpty()) setIcon(action, iconName);
    // An empty `chosen` is allowed; calling it unchecked would throw.
    QObject::connect(action, &QAction::triggered, menu, [chosen = std::move(chosen)] {
        if (chosen) chosen();
    });
    return action;
}

// When two entries share a value, the one added first is returned.
QAction* menuEntry(const QMenu* menu, const QString& value) {
    for (QAction* action : menu->actions())
        if (action->data().toString() == value) return action;
    return nullptr;
}
