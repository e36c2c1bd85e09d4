/*
 * Keeps a JSON object on disk that maps each series to the highest number issued in it. Nothing is
 * cached: each lookup reads the file again, and an update rewrites it whole. Moving a sequence
 * past the record and explaining a refusal rest on that same lookup, and a file that cannot be
 * opened or parsed reaches the caller as DatabaseError.
 */
#include "service/issued_number_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "helper/master_key.h"
#include "model/tienda_model.h"
#include "service/database_error.h"

using nlohmann::ordered_json;

namespace {

ordered_json read() {
    QFile f(IssuedNumberRecord::filePath());
    if (!f.exists()) return ordered_json::object();
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("No se puede leer el registro de números emitidos ") +
                            f.fileName());
    const QByteArray bytes = f.readAll();
    // With exceptions off, malformed text or an empty file parses to a discarded value, which is
    // not an object either, so the one check below covers it.
    ordered_json record = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                              /*allow_exceptions*/ false);
    // A record that cannot be read is not taken as "nothing issued": that could bring numbers back.
    if (!record.is_object())
        throw DatabaseError(QStringLiteral("El registro de números emitidos está dañado: ") + f.fileName());
    return record;
}

void write(const ordered_json& record) {
    const QString path = IssuedNumberRecord::filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    const std::string text = record.dump();
    // The conditions run in order and stop at the first failure: permissions are narrowed before
    // any byte is written, and only commit() replaces the old file. Until then the previous record
    // stays in place.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        throw DatabaseError(QStringLiteral("No se pudo guardar el registro de números emitidos ") + path +
                            ": " + f.errorString());
}

std::optional<int64_t> highestIn(const ordered_json& record, const Secuencial& serie) {
    const auto found = record.find(serie.serie().toStdString());
    if (found == record.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<int64_t>();
}

}  // namespace

QString IssuedNumberRecord::filePath() {
    return QFileInfo(MasterKey::keyFilePath()).absolutePath() + QStringLiteral("/numeros_emitidos.json");
}

std::optional<int64_t> IssuedNumberRecord::highest(const Secuencial& serie) {
    return highestIn(read(), serie);
}

void IssuedNumberRecord::note(const Secuencial& usado) {
    ordered_json record = read();
    const std::optional<int64_t> before = highestIn(record, usado);
    if (before && *before >= usado.numero) return;
    record[usado.serie().toStdString()] = usado.numero;
    write(record);
}

QString IssuedNumberRecord::pastHighest(const QString& secuencial) {
    Secuencial s;
    try {
        s = Secuencial::parse(secuencial);
    } catch (const std::exception&) {
        return secuencial;
    }
    // Looked up outside the try, so a DatabaseError is not mistaken for text that is no sequence.
    // With 57 recorded, a sequence at 50 or 57 comes back at 58, while one already at 58 is
    // returned unchanged.
    const std::optional<int64_t> top = highest(s);
    if (!top || s.numero > *top) return secuencial;
    s.numero = *top;
    return s.siguiente();
}

std::optional<QString> IssuedNumberRecord::refusal(const QString& secuencial) {
    const QString past = pastHighest(secuencial);
    // Equal text means the number is free or the text is not a sequence. Once they differ,
    // secuencial has already parsed, so parsing it again below cannot fail.
    if (past == secuencial) return std::nullopt;
    const Secuencial s = Secuencial::parse(secuencial);
    const Secuencial next = Secuencial::parse(past);
    return QStringLiteral(
               "El número %1 ya fue emitido en esta instalación (tienda %2, punto %3): la "
               "siguiente secuencia libre es %4")
        .arg(s.numero)
        .arg(s.sucursal.trimmed(), s.punto.trimmed())
        .arg(next.numero);
}

void IssuedNumberRecord::forgetForTesting() {
    QFile::remove(filePath());
}
