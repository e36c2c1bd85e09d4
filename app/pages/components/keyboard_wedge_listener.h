#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

// A barcode scanner that types like a keyboard. While `view` is shown, the listener watches the keys
// released in the window of `view` (at the window's focus widget, whatever field that is). Keys that
// follow each other within the buffer time make one burst; a longer pause starts a new one. Enter ends
// the burst, and the burst is handed over as a code only when it came at scanner speed: its keys, Enter
// included, arrived on average within the scanner key interval. A person typing into a field, however
// fast, is slower than that, so typing and then pressing Enter is never taken for a scan; nor is an
// Enter with nothing before it (no empty code is ever handed over).
//
// A scan also types its characters into the focused line edit; the listener takes them back, so the
// code lands only where the view puts it.
//
// Scanners on Windows report a key by its key code, so a minus sign may arrive as "½"; the views
// that look codes up turn it back into "-" (fromWedge). What is collected is never logged.
//
//     auto* wedge = new KeyboardWedgeListener(this);
//     connect(wedge, &KeyboardWedgeListener::codeScanned, this, [this](const QString& raw) {
//         _codigo->setText(KeyboardWedgeListener::fromWedge(raw));
//     });
class KeyboardWedgeListener : public QObject {
    Q_OBJECT

  public:
    // Milliseconds of a monotonic clock; tests give their own.
    using Clock = std::function<qint64()>;

    static constexpr std::chrono::milliseconds kBufferTime{200};
    // The most a scanner takes per key on average; slower bursts are typing.
    static constexpr std::chrono::milliseconds kScannerKeyInterval{40};

    explicit KeyboardWedgeListener(QWidget* view, std::chrono::milliseconds bufferTime = kBufferTime,
                                   Clock clock = {});
    ~KeyboardWedgeListener() override;

    // Stops and resumes listening; a listener starts enabled. Disabling drops what was collected.
    void setEnabled(bool enabled);
    // Whether the listener is watching the keys now (enabled, and its view shown).
    bool isListening() const { return _installed && _enabled; }

    // A scanned code as the product tables hold it: every "½" read as "-".
    static QString fromWedge(QString code);

  signals:
    // A code read at scanner speed; never empty.
    void codeScanned(const QString& code);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void install();
    void uninstall();
    void reset();
    bool isWindowKey(QObject* watched) const;
    void press(QObject* watched);
    void release(const QKeyEvent& key);
    qint64 now() const;

    QPointer<QWidget> _view;
    std::chrono::milliseconds _bufferTime;
    Clock _clock;
    bool _enabled = true;
    bool _installed = false;
    QString _buffer;
    // Release time of the burst's first key and of its last one; -1 when no burst is open.
    qint64 _burstStart = -1;
    qint64 _lastKey = -1;
    int _keys = 0;
    // The focused line edit as it was before the burst typed into it.
    QPointer<QLineEdit> _echoField;
    QString _echoText;
    int _echoCursor = 0;
    qint64 _lastPress = -1;
};
