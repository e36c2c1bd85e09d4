#pragma once

#include <QString>

class QApplication;

// The application's one look: the Fusion style, a light palette and the style sheet below, sized to
// read well on a 1280 x 720 window. Applied once at start-up.
void applyAppStyle(QApplication& app);

// The style sheet alone: the kit's widgets select on their object names and on the `tone`,
// `variant` and `side` properties.
QString appStyleSheet();
