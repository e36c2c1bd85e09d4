#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "pages/components/pending_answer.h"

class QFrame;
class QVBoxLayout;

enum class SheetSide { right, left };

// A panel along the right (or left) edge of the window over a dimmed backdrop, holding any widget. It
// closes on close() (from the content: SideSheet::of(this)->close()), on Escape, on its close button
// and on a click on the backdrop; it then emits closed() and deletes itself with its content.
//
//     auto* sheet = SideSheet::open(this, new CustomerSheet());
//     connect(sheet, &SideSheet::closed, this, [this] { refresh(); });
class SideSheet : public QWidget {
    Q_OBJECT

  public:
    // Opens a sheet over `anchor`'s window (see overlayHost); `width` is at most the window's. Null,
    // with `content` deleted, when there is no window at all.
    static SideSheet* open(QWidget* anchor, QWidget* content, SheetSide side = SheetSide::right,
                           int width = 420);

    QWidget* content() const { return _content; }
    SheetSide side() const { return _side; }
    // The widget that opened the sheet (it may be gone).
    QWidget* opener() const { return _opener; }
    bool isClosed() const { return _closed; }
    // Ends once the sheet has closed, also when it closed before the call.
    QCoro::Task<bool> waitClosed() const { return _pending.wait(); }

    // The sheet that holds `inside`, or null.
    static SideSheet* of(QWidget* inside);
    // The open sheets over `anchor`'s window (null: the active window), oldest first.
    static QList<SideSheet*> shownOn(QWidget* anchor);

    ~SideSheet() override;

  signals:
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    SideSheet(QWidget* host, QWidget* anchor, QWidget* content, SheetSide side, int width);
    void place();

    QPointer<QWidget> _opener;
    QWidget* _content = nullptr;
    QFrame* _panel = nullptr;
    SheetSide _side;
    int _width;
    PendingAnswer<bool> _pending;
    bool _closed = false;
};
