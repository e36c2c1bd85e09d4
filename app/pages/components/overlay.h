#pragma once

#include <functional>

class QWidget;

// The window that toasts, snack bars and side sheets are drawn over for `anchor`: its top-level
// window, climbing out of dialogs to the window that opened them, so a toast shown from a dialog
// stays on screen after the dialog closes. With no anchor, the active window, else the first
// top-level window that is not a dialog; null when there is none.
QWidget* overlayHost(QWidget* anchor);

// Dims the window `host` under a translucent layer that takes its clicks, until the layer is
// deleted: the backdrop of a dialog. Null when there is no host.
QWidget* dimWindow(QWidget* host);

// Calls `relayout` whenever `host` is resized or shown, for as long as `overlay` lives.
void followHost(QWidget* overlay, QWidget* host, std::function<void()> relayout);
