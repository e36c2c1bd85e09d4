#pragma once

#include "controller/aviso.h"

class QWidget;

// Draws what a controller told of an outcome over `anchor`'s window: a toast or a snack bar.
void mostrarAviso(QWidget* anchor, const Aviso& aviso);
