/*
 * Diverts Qt's message handler while an object lives. Qt takes a plain function pointer, so the
 * static handler finds the object through the pointer in active(), which the constructor sets and
 * the destructor clears.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kestrova::test {

// Collects the debug lines (qDebug) written while it lives; other messages pass on as before.
class DebugLines {
  public:
    DebugLines() : _previous(qInstallMessageHandler(&DebugLines::handle)) { active() = this; }
    ~DebugLines() {
        qInstallMessageHandler(_previous);
        // Cleared rather than set back to an earlier object, so only one may live at a time.
        active() = nullptr;
    }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    const QStringList& lines() const { return _lines; }

  private:
    static DebugLines*& active() {
        static DebugLines* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        DebugLines* self = active();
        if (self && type == QtDebugMsg) {
            self->_lines << message;
            return;
        }
        if (self && self->_previous) self->_previous(type, context, message);
    }

    QtMessageHandler _previous;
    QStringList _lines;
};

}  // namespace kestrova::test
