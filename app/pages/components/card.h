#pragma once

#include <QFrame>
#include <QString>

#include "pages/components/button.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A card: a white panel with a rounded border holding an optional title (with a widget at the
// row's other end), an optional description, the content, and a footer of buttons at the right.
// setTone(card, Tone::error) gives the light red ground of a warning card.
//
//     auto* card = new Card("Cuenta Login", "Asegúrate de haber iniciado sesión con tu cuenta");
//     card->addContent(form);
//     connect(card->addFooterButton("Login", ButtonVariant::successOutline), &QPushButton::clicked, ...);
class Card : public QFrame {
    Q_OBJECT

  public:
    explicit Card(const QString& title = {}, const QString& description = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setDescription(const QString& description);
    QString description() const;
    // A widget at the end of the title row (the home page's "Logout"); the previous one is deleted.
    void setTitleTrailing(QWidget* widget);

    void addContent(QWidget* widget, int stretch = 0);
    QVBoxLayout* contentLayout() const { return _content; }

    QPushButton* addFooterButton(const QString& text, ButtonVariant variant = ButtonVariant::primary);
    // The footer button with this text, or null.
    QPushButton* footerButton(const QString& text) const;
    // Where footer widgets go, after a stretch that keeps them at the right.
    QHBoxLayout* footerLayout() const { return _footer; }
    // Deletes every widget of the footer.
    void clearFooter();

  private:
    QLabel* _title = nullptr;
    QLabel* _description = nullptr;
    QHBoxLayout* _titleRow = nullptr;
    QWidget* _trailing = nullptr;
    QVBoxLayout* _content = nullptr;
    QHBoxLayout* _footer = nullptr;
};
