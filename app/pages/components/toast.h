#pragma once

#include <QList>
#include <QString>
#include <chrono>

#include "pages/components/notice.h"

class QLabel;

using ToastKind = Tone;
using ToastOptions = NoticeOptions;

// A toast: a coloured card with a title and a description at the top right of the window, white
// text on green (success), red (error), blue (info) or orange (warning); newest on top.
//
//     Toast::show(this, ToastKind::error, "Error de login", "Usuario o contraseña incorrectos");
class Toast : public Notice {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds defaultDuration{5000};

    ~Toast() override;

    // Shows a toast over `anchor`'s window (see overlayHost); null when there is no window at all.
    static Toast* show(QWidget* anchor, ToastKind kind, const QString& title, const QString& description,
                       const ToastOptions& options = {});
    using Notice::show;

    // The toasts shown over `anchor`'s window (null: the active window), oldest first.
    static QList<Toast*> shownOn(QWidget* anchor);
    // The newest toast shown over that window with this title, or null.
    static Toast* find(QWidget* anchor, const QString& title);

    QString title() const;
    QString description() const;

  protected:
    void relayoutHost() override;

  private:
    Toast(QWidget* host, ToastKind kind, const QString& title, const QString& description,
          const ToastOptions& options);

    QLabel* _title = nullptr;
    QLabel* _description = nullptr;
};

// A toast's description holding a given text with the reason for it on the line beneath (the text
// alone when there is no reason).
QString conMotivo(const QString& texto, const QString& motivo);
