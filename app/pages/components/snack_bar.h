#pragma once

#include <QString>
#include <chrono>

#include "pages/components/notice.h"

class QLabel;

using SnackBarOptions = NoticeOptions;

// A snack bar: one line of white text on green (success), red (failure) or blue (info) across the
// bottom of the window, for 4 seconds. A window shows one at a time: a new one replaces the last.
//
//     SnackBar::show(this, Tone::error, "Producto sin stock disponible.");
class SnackBar : public Notice {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    ~SnackBar() override;

    // Shows a snack bar over `anchor`'s window (see overlayHost); null when there is no window at all.
    static SnackBar* show(QWidget* anchor, Tone kind, const QString& text,
                          const SnackBarOptions& options = {});
    using Notice::show;

    // The snack bar shown over `anchor`'s window (null: the active window), or null.
    static SnackBar* current(QWidget* anchor);

    QString text() const;

  protected:
    void relayoutHost() override;

  private:
    SnackBar(QWidget* host, Tone kind, const QString& text, const SnackBarOptions& options);
    void place();

    QLabel* _text = nullptr;
};
