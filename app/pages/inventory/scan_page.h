#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <memory>
#include <optional>

#include "pages/components/pending_answer.h"

class FrameSource;
class QLabel;
class QToolButton;

// The camera scanner over the whole window: a title bar "Escanear código" with a back arrow, a
// torch toggle and a camera switch, the live picture under it. The first code read closes the
// page with it as the answer (a code equal to the last one taken is passed over); the back arrow
// closes it with none. The camera is released when the page closes.
class ScanPage : public QWidget {
    Q_OBJECT

  public:
    // Opens the page over `anchor`'s window and waits for its answer.
    static QCoro::Task<std::optional<QString>> scan(QWidget* anchor);

    explicit ScanPage(QWidget* window);
    ~ScanPage() override;

    QToolButton* torchButton() const { return _torch; }
    QToolButton* switchButton() const { return _switch; }
    // The page that is open, or null.
    static ScanPage* current();

    void finish(std::optional<QString> code);
    QCoro::Task<std::optional<QString>> answer() const { return _answer.wait(); }

  private:
    void take(const QImage& frame);

    std::unique_ptr<FrameSource> _source;
    QLabel* _picture;
    QLabel* _status;
    QToolButton* _torch;
    QToolButton* _switch;
    std::optional<QString> _ultimo;
    bool _done = false;
    PendingAnswer<std::optional<QString>> _answer;
};
