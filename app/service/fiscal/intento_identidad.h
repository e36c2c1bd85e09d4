#pragma once

// Who an entry of the sending journal (IntentoModel) is about: its document as it was built, the
// identity recorded on it, and the stored document an identity names. Apart from the journal, so
// that the notices, which the journal's settling writes, read entries without reaching back into it.

#include <optional>

#include "model/intento_model.h"
#include "model/venta_model.h"
#include "service/fiscal/identidad_documento.h"

class DbHandle;

// The document an attempt carries, as it was built.
VentaModel documentoDeIntento(const IntentoModel& intento);
// Who the attempt's document is, as recorded on it.
IdentidadDocumento identidadDeIntento(const IntentoModel& intento);
// On the storage thread: the stored document `identidad` names, found by its identity and never by
// row id alone, which a restore or a clearing may have given to another document. An identity of an
// earlier version, without its issuer, is matched by its type, number and CUFE.
std::optional<VentaModel> documentoGuardadoPorIdentidad(DbHandle& h, const IdentidadDocumento& identidad);
