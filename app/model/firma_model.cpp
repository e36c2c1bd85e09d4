/*
 * Decides whether a signing record is complete enough to count as valid, and describes its stored
 * form.
 */
#include "model/firma_model.h"

namespace {

bool holdsText(const std::optional<QString>& text) {
    // Trimming serves the test only: a text of blanks counts as absent, and the stored value is
    // left as it was.
    return text && !text->trimmed().isEmpty();
}

}  // namespace

bool FirmaModel::isValid() const {
    // The enciphered password and the state are not looked at, so a true result does not say that
    // the certificate can be opened.
    return holdsText(certificado) && holdsText(code);
}

const CollectionSchema<FirmaModel>& FirmaModel::schema() {
    static const CollectionSchema<FirmaModel> s = [] {
        CollectionSchema<FirmaModel> s("FirmaModel", 3114476212021768645);
        s.id(&FirmaModel::id)
            .property("certificado", &FirmaModel::certificado)
            .property("code", &FirmaModel::code)
            .property("estado", &FirmaModel::estado)
            .property("fechaCreacion", &FirmaModel::fechaCreacion)
            .property("iv", &FirmaModel::iv)
            .property("nombreArchivo", &FirmaModel::nombreArchivo)
            .property("passwordCifrado", &FirmaModel::passwordCifrado)
            .property("usuarioId", &FirmaModel::usuarioId);
        return s;
    }();
    return s;
}
