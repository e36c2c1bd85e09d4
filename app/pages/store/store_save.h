#pragma once

#include <QString>
#include <optional>

#include "model/tienda_model.h"

// What the store page's fields hold when "Guardar" is pressed, as typed.
struct StoreEntries {
    QString razonSocial;
    QString direccion;
    QString telefono;
    QString identificacion;
    QString digitoVerificador;
    QString tipoContribuyente;
    QString correo;
    QString tienda;
    QString punto;
    QString secuencia;
    QString ancho;
    QString letra;
    QString margen;
    QString password;

    // "Tienda" text, "-", "Punto" text, "-", "Secuencia" text.
    QString secuencial() const;
};

// The record of a first save: the enrolment has not yet filled in the coordinates, the location or
// the API key, and no printer is chosen.
TiendaModel tiendaNueva(const StoreEntries& e, int64_t id);

// The record of a later save under the stored id. What the page does not edit (coordinates,
// location, API key, printer) and a password left empty come from `releida`, the stored record read
// again at save time. With `fiscalesBloqueados` the identification, the taxpayer kind and the
// sequence stay as stored too: the profile may not change them.
TiendaModel tiendaActualizada(const StoreEntries& e, int64_t id, const std::optional<TiendaModel>& releida,
                              bool fiscalesBloqueados);

// Why the sequence typed on the page may not be saved, or none when it may: its number was already
// issued by this installation in that branch and point (IssuedNumberRecord; the text names the
// next free one), or it is below the number the stored sequence has reached. Without a stored
// record (`releida` none) only the first applies. A sequence left as the page loaded it is no such
// change (a document issued meanwhile moved the stored one on, and the save keeps that).
std::optional<QString> secuenciaRechazada(const QString& entrante, const QString& cargado,
                                          const std::optional<TiendaModel>& releida);
