/*
 * Shows a controller's outcome as a toast or a snack bar in the matching tone. A snack bar gets
 * only the text, so the title is dropped there.
 */
#include "pages/components/aviso_mostrado.h"

#include "pages/components/snack_bar.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"

namespace {

Tone tono(Aviso::Tono t) {
    switch (t) {
        case Aviso::Tono::exito:
            return Tone::success;
        case Aviso::Tono::advertencia:
            return Tone::warning;
        case Aviso::Tono::error:
            // Leaves the switch for the final return, which also turns an unexpected value into an
            // error.
            break;
    }
    return Tone::error;
}

}  // namespace

void mostrarAviso(QWidget* anchor, const Aviso& aviso) {
    if (aviso.forma == Aviso::Forma::toast)
        Toast::show(anchor, tono(aviso.tono), aviso.titulo, aviso.texto);
    else
        SnackBar::show(anchor, tono(aviso.tono), aviso.texto);
}
