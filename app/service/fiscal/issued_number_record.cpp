#include "service/fiscal/issued_number_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "helper/master_key.h"
#include "model/database_error.h"
#include "model/tienda_model.h"
#include "service/fiscal/ledger_file.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

namespace {

QString comoReparar() {
    return QStringLiteral(
        " Para repararlo, cierre la aplicación y ponga en su lugar una copia sana del archivo, o "
        "muévalo fuera de su carpeta: se vuelve a escribir desde los documentos guardados, el archivo "
        "de documentos y el diario de envíos. No se envió ningún documento.");
}

[[noreturn]] void danado(const QString& path, const QString& why) {
    throw DatabaseError(QStringLiteral("El registro de números emitidos ") + path +
                        QStringLiteral(" está dañado (") + why + QStringLiteral(").") + comoReparar());
}

// The temporary files of the record: the one being written, and those a crash left behind.
QString temporal(const QString& path) {
    return path + QStringLiteral(".tmp");
}

void limpiarTemporales(const QString& path) {
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QStringList sobrantes = dir.entryList(
        {info.fileName() + QStringLiteral(".tmp*"), info.fileName() + QStringLiteral(".??????")},
        QDir::Files | QDir::Hidden);
    for (const QString& s : sobrantes) QFile::remove(dir.filePath(s));
}

ordered_json read() {
    const QString path = IssuedNumberRecord::filePath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return ordered_json::object();
    if (const std::optional<QString> por = ledger_file::rechazo(path)) danado(path, *por);
    // Opened without following a link that took the checked file's place meanwhile.
    int fd = -1;
    try {
        fd = ledger_file::abrirPropio(path, O_RDONLY, QStringLiteral("El registro de números emitidos"));
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.message() + comoReparar());
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DatabaseError(QStringLiteral("No se puede leer el registro de números emitidos ") + path +
                            QStringLiteral(": ") + f.errorString() + u'.' + comoReparar());
    }
    const QByteArray bytes = f.readAll();
    ordered_json record = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                              /*allow_exceptions*/ false);
    if (!record.is_object()) danado(path, QStringLiteral("no es un objeto JSON"));
    for (const auto& [serie, valor] : record.items()) {
        // 9, never "9", 9.0, -1 or a number past 64 bits: anything else could bring numbers back.
        const bool entero =
            valor.is_number_unsigned() || (valor.is_number_integer() && valor.get<int64_t>() >= 0);
        if (!entero || (valor.is_number_unsigned() &&
                        valor.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
            danado(path, QStringLiteral("el valor de %1 no es un número entero válido: %2")
                             .arg(QString::fromStdString(serie), QString::fromStdString(valor.dump())));
    }
    return record;
}

void write(const ordered_json& record) {
    const QString path = IssuedNumberRecord::filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const std::optional<QString> por = ledger_file::rechazo(path)) danado(path, *por);
    const QString tmp = temporal(path);
    const std::string text = record.dump();
    const auto fallo = [&](const QString& why) {
        QFile::remove(tmp);
        throw DatabaseError(QStringLiteral("No se pudo guardar el registro de números emitidos ") + path +
                            QStringLiteral(": ") + why + u'.' + comoReparar());
    };
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        fallo(f.errorString());
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.flush() ||
        ::fsync(f.handle()) != 0)
        fallo(f.errorString());
    f.close();
    // Renamed over the old record: a crash leaves the old one or the new one.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        fallo(QString::fromLocal8Bit(std::strerror(errno)));
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<int64_t> highestIn(const ordered_json& record, const Secuencial& serie) {
    const auto found = record.find(serie.serie().toStdString());
    if (found == record.end()) return std::nullopt;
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

void IssuedNumberRecord::noteIssued(const Secuencial& usado) {
    try {
        note(usado);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("El número %1 no se pudo anotar en el registro de números emitidos; "
                                       "se anotará al próximo inicio")
                            .arg(usado.numero),
                        QString::fromUtf8(e.what()));
    }
}

void IssuedNumberRecord::catchUp(const QString& secuencial) {
    Secuencial s;
    try {
        s = Secuencial::parse(secuencial);
    } catch (const std::exception&) {
        return;
    }
    if (s.numero <= 1) return;
    s.numero -= 1;
    note(s);
}

void IssuedNumberRecord::checkWritable() {
    const QString path = filePath();
    limpiarTemporales(path);
    // Read whole and checked, and its folder open to the temporary file a write makes: what a write
    // after the send needs, without the cost of rewriting it (and syncing it) at every document.
    (void)read();
    const QString carpeta = QFileInfo(path).absolutePath();
    QDir().mkpath(carpeta);
    if (const std::optional<QString> por = ledger_file::rechazo(temporal(path))) danado(temporal(path), *por);
    if (::access(QFile::encodeName(carpeta).constData(), W_OK | X_OK) != 0 ||
        (QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), R_OK) != 0))
        throw DatabaseError(QStringLiteral("No se puede escribir el registro de números emitidos ") + path +
                            QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)) + u'.' +
                            comoReparar());
}

QString IssuedNumberRecord::pastHighest(const QString& secuencial) {
    Secuencial s;
    try {
        s = Secuencial::parse(secuencial);
    } catch (const std::exception&) {
        return secuencial;
    }
    const std::optional<int64_t> top = highest(s);
    if (!top || s.numero > *top) return secuencial;
    s.numero = *top;
    return s.siguiente();
}

std::optional<QString> IssuedNumberRecord::refusal(const QString& secuencial) {
    const QString past = pastHighest(secuencial);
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
    const QString path = filePath();
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    limpiarTemporales(path);
}
