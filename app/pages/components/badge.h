#pragma once

#include <QLabel>
#include <QString>

#include "pages/components/tone.h"

// A small coloured label: white text on the tone's colour, round when it holds a number or two
// (the stock of a product in the sales counter's search).
//
//     auto* stock = new Badge(QString::number(producto.cantidadProducto), sinStock ? Tone::error :
//     Tone::neutral);
class Badge : public QLabel {
    Q_OBJECT

  public:
    explicit Badge(const QString& text = {}, Tone tone = Tone::neutral, QWidget* parent = nullptr);

    Tone tone() const { return _tone; }
    void setTone(Tone tone);

  private:
    Tone _tone;
};
