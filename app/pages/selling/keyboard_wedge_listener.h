#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QKeyEvent;
class QWidget;

// A barcode scanner that types like a keyboard: it receives every key released in the window of
// `view` (at the window's focus widget) while `view` is shown. The characters of keys released within the
// buffer time of each other make one code; a longer pause starts a new one. Enter hands the collected text
// over (an empty text when nothing was collected since the pause) and starts again.
//
// Scanners on Windows report a key by its key code, so a minus sign may arrive as "½"; the views
// that look codes up turn it back into "-".
class KeyboardWedgeListener : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kBufferTime{200};

    explicit KeyboardWedgeListener(QWidget* view, std::chrono::milliseconds bufferTime = kBufferTime);
    ~KeyboardWedgeListener() override;

    // Stops and resumes listening; a listener starts enabled. Disabling drops what was collected.
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }

    // The text collected so far, for a code not yet ended by Enter.
    const QString& pending() const { return _buffer; }

  signals:
    void codeScanned(const QString& code);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void take(const QKeyEvent& key);

    QPointer<QWidget> _view;
    std::chrono::milliseconds _bufferTime;
    bool _enabled = true;
    QString _buffer;
    QElapsedTimer _sinceLastKey;
};
