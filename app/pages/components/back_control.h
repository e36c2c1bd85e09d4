#pragma once

class QAbstractButton;
class QWidget;

// The control that takes a page back to the one below ("Atrás", "Cerrar"): marked so that the router
// can press it for Escape and knows the page needs no back arrow of its own.
void markBackControl(QAbstractButton* button);
// The visible, enabled back control of `page` (the page's own, or its frame's), or null.
QAbstractButton* backControlOf(const QWidget* page);
