#pragma once

#include <qcoro/qcorotask.h>
#include <optional>
#include <vector>

#include "controller/aviso.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"

// The issue of a credit note from its editor, on the one issuing road (online only; nothing is queued
// for later): what would refuse it before the user is asked, the issue itself (logged as a fiscal
// outcome, the store read again when the issue changed it) and what the editor is told of it.
struct NotaCreditoTerminada {
    // The editor closes: the note is stored, or its number may be the service's, so that a second
    // press cannot issue a second note.
    bool cierra = false;
    // What the user is told, in order.
    std::vector<Aviso> avisos;
};

// Why the note of `lineas` against `referenciada` would be refused now, in the name of `usuario`:
// no active user, or the invoice as stored now (cancelled, its cancellation awaiting confirmation,
// ...) or the lines beyond what is left of it; the issuer checks it all again, under its turn, when
// it sends. None when it can go ahead. Never throws.
QCoro::Task<std::optional<NotaCreditoTerminada>> rehusoDeNotaCredito(std::optional<UsuarioModel> usuario,
                                                                     std::vector<ProductItemModel> lineas,
                                                                     VentaModel referenciada);

// Issues the note; the stock is not changed and the PDF is shared, not printed. Never throws.
QCoro::Task<NotaCreditoTerminada> emitirNotaDeCredito(std::optional<UsuarioModel> usuario,
                                                      std::vector<ProductItemModel> lineas,
                                                      VentaModel referenciada);
