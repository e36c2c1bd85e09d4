#pragma once

// Numbered documents and the store's sequence as the storage thread holds them, and the file a
// restore is handed: for the tests of what a restore, a clearing or the issued-number record keeps.

#include <QDir>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "support/db_fixture.h"

namespace numbered_documents {

// The path `name` in the folder `folder`, made if missing, under the test process's own HOME: several
// runs of the suite at once must not share it.
inline QString scratchIn(const QString& folder, const QString& name) {
    const QString dir = QDir::homePath() + "/" + folder;
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// The store with the sequence `secuencial`, written past the operations.
inline void putStore(const QString& secuencial) {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Kestrova S.A.";
    t.secuencial = secuencial;
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).put(t); }); });
}

inline QString storedSequence() {
    return DbFixture::onStorageNow([](DbHandle& h) { return tiendaModels(h).get(1)->secuencial; });
}

// A sale numbered `numero`, its CUFE made from the number.
inline VentaModel sale(int numero) {
    VentaModel v;
    v.numeroFactura = QString::number(numero).rightJustified(10, u'0');
    v.cufe = "CUFE-" + *v.numeroFactura;
    v.precioTotal = 10.7;
    v.fechaCreacion = QDateTime::currentDateTime();
    return v;
}

// A document as the user meets it: its CUFE, its state and, for a note, the number of the invoice
// its link leads to in the same database.
using Estado = std::tuple<QString, int64_t, QString>;

// The documents by number; a number stored twice fails the test.
inline std::map<QString, Estado> estadosDe(const std::vector<VentaModel>& todos) {
    std::map<int64_t, QString> numeroDe;
    for (const VentaModel& v : todos) numeroDe[*v.id] = v.numeroFactura.value_or("-");
    std::map<QString, Estado> out;
    for (const VentaModel& v : todos) {
        const QString acreditada =
            v.facturaId ? numeroDe.count(*v.facturaId) ? numeroDe[*v.facturaId] : "(nada)" : QString();
        EXPECT_TRUE(out.emplace(v.numeroFactura.value_or("-"), Estado{v.cufe, v.estado, acreditada}).second)
            << "number stored twice: " << v.numeroFactura.value_or("-").toStdString();
    }
    return out;
}

inline std::string describe(const std::map<QString, Estado>& m) {
    std::string out;
    for (const auto& [n, e] : m)
        out += n.toStdString() + ":" + std::get<0>(e).toStdString() + "/" + std::to_string(std::get<1>(e)) +
               "/" + std::get<2>(e).toStdString() + " ";
    return out;
}

}  // namespace numbered_documents
