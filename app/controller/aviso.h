#pragma once

#include <QString>

// What the user is told of an action's outcome, worded by the controller that ran it: the page
// draws it as a toast (a title and a text) or as a bar (its text alone), in the tone given.
struct Aviso {
    enum class Forma { toast, barra };
    enum class Tono { exito, advertencia, error };

    Forma forma = Forma::barra;
    Tono tono = Tono::error;
    QString titulo;
    QString texto;
};
