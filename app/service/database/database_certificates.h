#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/firma_model.h"

// The signing certificates.
class DatabaseCertificates {
  public:
    // Puts the record (a new one is numbered by the database); completes once committed, and a
    // failure reaches the caller: the certificate written by enrolment is a fiscal fact.
    QCoro::Task<void> crearFirma(FirmaModel firma);
    // Puts a record read from the database over the stored one with its id, as crearFirma does.
    QCoro::Task<void> actualizarFirma(FirmaModel firma);
    // The record in use: the one with the highest id; none when there is none.
    QCoro::Task<std::optional<FirmaModel>> obtenerFirma();
    // Every record, in ascending id order.
    QCoro::Task<std::vector<FirmaModel>> listarFirmas();

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseCertificates() = default;
};
