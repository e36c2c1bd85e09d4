#include "service/fiscal/issued_number_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

#include "helper/master_key.h"
#include "model/database_error.h"
#include "model/tienda_model.h"
#include "service/fiscal/ledger_file.h"
#include "service/storage/write_queue.h"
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

// The names are matched here rather than by the folder's name filters, which make patterns anew at
// every send: "<name>.tmp..." and "<name>." followed by six characters. Yields whether any was there.
bool limpiarTemporales(const QString& path) {
    const QFileInfo info(path);
    const QString prefijo = info.fileName() + u'.';
    bool alguno = false;
    QDirIterator it(info.absolutePath(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString nombre = it.fileName();
        if (!nombre.startsWith(prefijo, Qt::CaseInsensitive)) continue;
        const QStringView resto = QStringView(nombre).mid(prefijo.size());
        if (resto.startsWith(u"tmp", Qt::CaseInsensitive) || resto.size() == 6) {
            QFile::remove(it.filePath());
            alguno = true;
        }
    }
    return alguno;
}

bool mismaHora(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The folder as it was when it was last found without temporary files: a file made or removed in
// it since (a write a kill cut short leaves one) changes its time, and it is looked through again.
struct CarpetaLimpia {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec cambio{};
    bool vista = false;
};

CarpetaLimpia& carpetaLimpia() {
    static CarpetaLimpia c;
    return c;
}

// The folder is listed only when it changed since it was last found clean: one stat per send.
// Yields whether it was found clean, with its stat in `carpeta`.
bool limpiarTemporalesSiCambio(const QString& path, struct stat& carpeta) {
    CarpetaLimpia& limpia = carpetaLimpia();
    struct stat& st = carpeta;
    const bool leida = ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0;
    if (leida && limpia.vista && limpia.dev == st.st_dev && limpia.ino == st.st_ino &&
        mismaHora(limpia.cambio, st.st_mtim))
        return true;
    limpia.vista = false;
    if (limpiarTemporales(path) || !leida) return false;
    limpia = CarpetaLimpia{st.st_dev, st.st_ino, st.st_mtim, true};
    return true;
}

// A record's value: 9, never "9", 9.0, -1 or a number past 64 bits: anything else could bring
// numbers back.
void comprobarValores(const QString& path, const ordered_json& linea) {
    if (!linea.is_object()) danado(path, QStringLiteral("no es un objeto JSON"));
    for (const auto& [serie, valor] : linea.items()) {
        const bool entero =
            valor.is_number_unsigned() || (valor.is_number_integer() && valor.get<int64_t>() >= 0);
        if (!entero || (valor.is_number_unsigned() &&
                        valor.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
            danado(path, QStringLiteral("el valor de %1 no es un número entero válido: %2")
                             .arg(QString::fromStdString(serie), QString::fromStdString(valor.dump())));
    }
}

ordered_json parsed(const char* from, const char* to) {
    return ordered_json::parse(from, to, nullptr, /*allow_exceptions*/ false);
}

// The record as read: the highest of each series over all its lines, and where a line cut short by a
// kill starts (none when the file ends with a whole line).
struct Leido {
    ordered_json record = ordered_json::object();
    // The bytes of lines, up to the padding of zeros; and the file's size, padding included.
    qint64 tamano = 0;
    qint64 archivo = 0;
    std::optional<qint64> cortada;
    bool terminaEnLinea = true;
    // One record per line: a line may be added. An object over several lines is written whole.
    bool enLineas = true;
    // There is a file (none: nothing was ever issued here).
    bool existe = false;
};

// The file is padded with zeros written (not holes) past its lines, so that adding a line
// overwrites bytes already on disk and the file keeps its size: syncing the line's data then has
// no size or block of the file to commit besides. Each line is written with this many zeros after
// it, clearing what a write cut short may have left there.
constexpr qint64 kLimpiaTrasLinea = 64;

void subir(ordered_json& record, const std::string& serie, int64_t valor) {
    auto found = record.find(serie);
    if (found == record.end() || found->get<int64_t>() < valor) record[serie] = valor;
}

void subir(ordered_json& record, const ordered_json& linea) {
    for (const auto& [serie, valor] : linea.items()) subir(record, serie, valor.get<int64_t>());
}

// A line as this file writes it, {"1-1":45}: read without the JSON parser, as every send reads
// the record whole. Anything else (spaces, escapes, a leading zero, a number past 64 bits) is left
// to the parser and its checks.
struct LineaSimple {
    std::string serie;
    int64_t numero = 0;
};

std::optional<LineaSimple> lineaSimple(const char* from, const char* to) {
    const std::string_view t(from, size_t(to - from));
    if (t.size() < 7 || !t.starts_with("{\"") || t.back() != '}') return std::nullopt;
    const size_t cierre = t.find('"', 2);
    if (cierre == std::string_view::npos || cierre == 2 || t.substr(cierre, 2) != "\":") return std::nullopt;
    const std::string_view serie = t.substr(2, cierre - 2);
    for (const char c : serie)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'))
            return std::nullopt;
    const std::string_view cifras = t.substr(cierre + 2, t.size() - cierre - 3);
    if (cifras.empty() || cifras.size() > 18 || (cifras.size() > 1 && cifras.front() == '0'))
        return std::nullopt;
    int64_t numero = 0;
    for (const char c : cifras) {
        if (c < '0' || c > '9') return std::nullopt;
        numero = numero * 10 + (c - '0');
    }
    return LineaSimple{std::string(serie), numero};
}

// One line per write: {"<branch>-<point>": number}. A file of one JSON object (as written whole, on
// one line or several) is read as it stands. Only the end may be a line cut short, and only after
// whole lines: a write a kill stopped, inside a transaction that never committed (the journal's open
// entry, or the stores the catch-up read, still hold its number). Any other line that is not a
// record's, and a file with no line at all, is damage.
Leido leidoDe(const QString& path, const QByteArray& archivo) {
    Leido out;
    out.existe = true;
    out.archivo = archivo.size();
    // The lines end at the first zero byte: past them the file is padding. A line's write that a
    // kill cut short may leave bytes in the stretch of zeros each line clears after itself; bytes
    // any further are no write of ours.
    const qint64 relleno = archivo.indexOf('\0');
    const QByteArray bytes = relleno < 0 ? archivo : archivo.left(relleno);
    bool restos = false;
    if (relleno >= 0) {
        const qint64 lejos = std::min(archivo.size(), relleno + kLimpiaTrasLinea);
        for (qint64 i = relleno; i < archivo.size(); ++i) {
            if (archivo[i] == '\0') continue;
            if (i >= lejos) danado(path, QStringLiteral("tiene datos tras su relleno"));
            restos = true;
        }
    }
    out.tamano = bytes.size();
    if (restos) out.cortada = out.tamano;
    const char* data = bytes.constData();
    if (ordered_json entero = parsed(data, data + bytes.size()); !entero.is_discarded()) {
        comprobarValores(path, entero);
        out.record = std::move(entero);
        out.terminaEnLinea = bytes.endsWith('\n');
        out.enLineas = !bytes.trimmed().contains('\n');
        return out;
    }
    bool algunaEntera = false;
    qint64 desde = 0;
    while (desde < bytes.size()) {
        const qint64 fin = bytes.indexOf('\n', desde);
        const qint64 hasta = fin < 0 ? bytes.size() : fin;
        if (const std::optional<LineaSimple> simple = lineaSimple(data + desde, data + hasta)) {
            subir(out.record, simple->serie, simple->numero);
            algunaEntera = algunaEntera || fin >= 0;
            if (fin < 0) out.terminaEnLinea = false;
            desde = hasta + 1;
            continue;
        }
        const ordered_json linea = parsed(data + desde, data + hasta);
        const bool vacia = QByteArrayView(data + desde, hasta - desde).trimmed().isEmpty();
        if (fin < 0 && algunaEntera && !vacia && linea.is_discarded()) {
            out.cortada = desde;
            return out;
        }
        if (!vacia) {
            comprobarValores(path, linea);
            subir(out.record, linea);
            algunaEntera = algunaEntera || fin >= 0;
        }
        if (fin < 0) out.terminaEnLinea = vacia;
        desde = hasta + 1;
    }
    if (!algunaEntera && out.record.empty()) danado(path, QStringLiteral("está vacío"));
    return out;
}

// One write at a time, whichever thread stores; a reader meanwhile sees at most a line cut short. The
// record this process knows (conocido) is read and changed under it too.
std::mutex& escritura() {
    static std::mutex m;
    return m;
}

// The record as this process last read or wrote it, and which file it was then. A file that is
// still that one (its descriptor is kept open, so no other file can take its inode number meanwhile),
// of the same size and time of change, holds what was read: it is not read and parsed again. A file
// replaced, linked, grown, damaged or written by another process since differs in one of them. The
// descriptor is opened for writing too where the file allows it, and a line is then added through it.
struct Conocido {
    int fd = -1;
    bool escribible = false;
    bool vigente = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t tamano = 0;
    timespec cambio{};
    Leido leido;
};

Conocido& conocido() {
    static Conocido c;
    return c;
}

void olvidarConocido() {
    Conocido& c = conocido();
    if (c.fd >= 0) ::close(c.fd);
    c = Conocido{};
}

bool esElConocido(const struct stat& st) {
    const Conocido& c = conocido();
    return c.fd >= 0 && c.vigente && S_ISREG(st.st_mode) && st.st_uid == ledger_file::usuario() &&
           st.st_dev == c.dev && st.st_ino == c.ino && st.st_size == c.tamano &&
           mismaHora(st.st_mtim, c.cambio);
}

// What the file holds now, after `st` of its descriptor `fd` (taken before its bytes were read: a
// write after it changes its time, and the next read reads again).
void recordar(int fd, bool escribible, const struct stat& st, const Leido& leido) {
    olvidarConocido();
    Conocido& c = conocido();
    c.fd = fd;
    c.escribible = escribible;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.tamano = st.st_size;
    c.cambio = st.st_mtim;
    c.leido = leido;
    c.vigente = true;
}

// The record at `path`, opened without following a link that took the checked file's place
// meanwhile: for reading and writing where the file allows it (escribible), for reading otherwise.
int abrirRegistro(const QString& path, bool& escribible) {
    const QString que = QStringLiteral("El registro de números emitidos");
    try {
        try {
            escribible = true;
            return ledger_file::abrirPropio(path, O_RDWR, que);
        } catch (const DatabaseError&) {
            escribible = false;
            return ledger_file::abrirPropio(path, O_RDONLY, que);
        }
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.message() + comoReparar());
    }
}

// Called with escritura() held, as every use of conocido(). `visto`, when given, takes what the
// record's path named as it was read (left as it is when nothing is there).
Leido leer(const QString& path = IssuedNumberRecord::filePath(), struct stat* visto = nullptr) {
    struct stat actual {};
    if (::lstat(QFile::encodeName(path).constData(), &actual) != 0) {
        if (errno == ENOENT) {
            olvidarConocido();
            return Leido{};
        }
    } else {
        if (visto) *visto = actual;
        if (esElConocido(actual)) return conocido().leido;
    }
    olvidarConocido();
    if (const std::optional<QString> por = ledger_file::rechazo(path)) danado(path, *por);
    bool escribible = false;
    const int fd = abrirRegistro(path, escribible);
    struct stat st {};
    QFile f;
    if (::fstat(fd, &st) != 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        throw DatabaseError(QStringLiteral("No se puede leer el registro de números emitidos ") + path +
                            QStringLiteral(": ") + f.errorString() + u'.' + comoReparar());
    }
    const QByteArray bytes = f.readAll();
    f.close();
    try {
        Leido leido = leidoDe(path, bytes);
        recordar(fd, escribible, st, leido);
        return leido;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

ordered_json read() {
    const std::lock_guard<std::mutex> turno(escritura());
    return leer().record;
}

void paso(IssuedNumberRecord::Paso p) {
    if (const auto& hook = IssuedNumberRecord::pasoForTesting()) hook(p);
}

[[noreturn]] void falloAlGuardar(const QString& path, const QString& why) {
    throw DatabaseError(QStringLiteral("No se pudo guardar el registro de números emitidos ") + path +
                        QStringLiteral(": ") + why + u'.' + comoReparar());
}

QString errnoTexto(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// Past this size the record is written whole again, one line per series: reading it stays cheap.
constexpr qint64 kCompactarDesde = 2048;

// A file written whole is padded to room for the lines added until it is written whole again.
qint64 tamanoConRelleno(qint64 lineas) {
    constexpr qint64 kBloque = 4096;
    const qint64 conSitio = std::max(lineas, kCompactarDesde) + 2 * kLimpiaTrasLinea + 256;
    return (conSitio + kBloque - 1) / kBloque * kBloque;
}

// The whole record on one line and its padding, under a temporary name, synced and renamed over the old one,
// and the folder synced: a crash leaves the old record or the new one. Made when the file is new and when its
// lines have grown past kCompactarDesde.
void write(const ordered_json& record) {
    const QString path = IssuedNumberRecord::filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const std::optional<QString> por = ledger_file::rechazo(path)) danado(path, *por);
    const QString tmp = temporal(path);
    std::string text = record.dump() + '\n';
    text.resize(size_t(tamanoConRelleno(qint64(text.size()))), '\0');
    const auto fallo = [&](const QString& why) {
        QFile::remove(tmp);
        falloAlGuardar(path, why);
    };
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        fallo(f.errorString());
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.flush() ||
        ::fsync(f.handle()) != 0)
        fallo(f.errorString());
    f.close();
    paso(IssuedNumberRecord::Paso::temporalEscrito);
    // Whatever becomes of the rename, the file is read again before the next write.
    olvidarConocido();
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        fallo(errnoTexto(errno));
    paso(IssuedNumberRecord::Paso::renombrado);
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The line that records `numero`, and the zeros that follow it.
std::string lineaDe(const Leido& leido, const std::string& serie, int64_t numero) {
    std::string linea = ordered_json{{serie, numero}}.dump() + '\n';
    if (!leido.terminaEnLinea) linea.insert(linea.begin(), '\n');
    linea.append(size_t(kLimpiaTrasLinea), '\0');
    return linea;
}

// Whether `linea` is added in place: over the padding, the file keeping its size. Otherwise the file
// is written whole: a line cut short is dropped, and an object over several lines made one; so is a
// file with no padding left for the line (as older files were written).
bool seAgrega(const Leido& leido, const std::string& linea) {
    return leido.existe && !leido.cortada && leido.enLineas && leido.tamano < kCompactarDesde &&
           leido.tamano + qint64(linea.size()) <= leido.archivo;
}

// The record opened to add a line after what `leido` read. The file checked is the one opened: a
// link or another file put in its place meanwhile is not written to.
int abrirParaLinea(const QString& path, const Leido& leido) {
    const int fd = ledger_file::abrirPropio(path, O_RDWR, QStringLiteral("El registro de números emitidos"));
    struct stat st {};
    const int e = ::fstat(fd, &st) != 0 ? errno
                  : !S_ISREG(st.st_mode) || st.st_uid != ledger_file::usuario() || st.st_size != leido.archivo
                      ? ESTALE
                      : 0;
    if (e != 0) {
        ::close(fd);
        falloAlGuardar(path, errnoTexto(e));
    }
    return fd;
}

// The descriptor a line is added through: the record this process keeps open, when that is the file
// just read (leer found its path naming it, of the size read) and open for writing; otherwise the
// file opened for the line, closed once it is added.
class ParaLinea {
  public:
    ParaLinea(const QString& path, const Leido& leido) : _path(path) {
        const Conocido& c = conocido();
        _guardado = c.fd >= 0 && c.escribible && c.vigente && c.tamano == leido.archivo;
        _fd = _guardado ? c.fd : abrirParaLinea(path, leido);
    }
    ParaLinea(const ParaLinea&) = delete;
    ParaLinea& operator=(const ParaLinea&) = delete;
    ~ParaLinea() { soltar(); }

    int fd() const { return _fd; }
    // Done with: the line's own descriptor closed; the kept one left open, or dropped with what this
    // process knows of the record when the line failed.
    void soltar(bool fallo = false) {
        if (_fd < 0) return;
        if (!_guardado)
            ::close(_fd);
        else if (fallo)
            olvidarConocido();
        _fd = -1;
    }
    [[noreturn]] void fallar(int e) {
        soltar(true);
        falloAlGuardar(_path, errnoTexto(e));
    }

  private:
    QString _path;
    bool _guardado = false;
    int _fd = -1;
};

// The line written over the padding after the last one. False, writing nothing, when the stretch it
// goes over is not the padding it was read as: another copy of the application added a line
// meanwhile, in the same tick of the file's clock as this process's last write (its size is kept by
// the padding), and it is not written over.
bool escribirLinea(ParaLinea& destino, const Leido& leido, const std::string& linea) {
    const int fd = destino.fd();
    std::string debajo(linea.size(), '\0');
    const ssize_t leidos = ::pread(fd, debajo.data(), debajo.size(), off_t(leido.tamano));
    if (leidos < 0) destino.fallar(errno);
    if (std::any_of(debajo.begin(), debajo.begin() + leidos, [](char b) { return b != '\0'; })) return false;
    // From the first byte written until the line is known to be in the file, the file is not what
    // was read: a write in the same tick of the clock as the last one leaves its time as it was, so
    // nothing but this tells it apart.
    conocido().vigente = false;
    size_t hecho = 0;
    while (hecho < linea.size()) {
        const ssize_t n =
            ::pwrite(fd, linea.data() + hecho, linea.size() - hecho, off_t(leido.tamano) + off_t(hecho));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) destino.fallar(n < 0 ? errno : EIO);
        hecho += size_t(n);
    }
    paso(IssuedNumberRecord::Paso::lineaEscrita);
    return true;
}

// `leido` made what the file holds once the line is in it, as a read would find it: the line and the
// zeros after it cleared what a cut write could have left; and kept as the copy this process knows
// when the kept descriptor is of the file `escrito` describes.
void conLinea(Leido& leido, const std::string& serie, int64_t numero, const std::string& linea,
              const struct stat& escrito) {
    subir(leido.record, serie, numero);
    leido.tamano += qint64(linea.size()) - kLimpiaTrasLinea;
    leido.terminaEnLinea = true;
    Conocido& c = conocido();
    if (c.fd < 0 || escrito.st_dev != c.dev || escrito.st_ino != c.ino) return;
    c.tamano = escrito.st_size;
    c.cambio = escrito.st_mtim;
    c.leido = leido;
    c.vigente = true;
}

// How an added line is made durable: by its own sync, or by the sync of the COMMIT it is written just
// before (sent to the disk and waited for, without a flush of the disk's cache: the COMMIT's flush
// covers it; should sending it fail, it is synced on its own).
enum class Sincronia { propia, conLaConfirmacion };

bool hechoDurable(int fd, off_t desde, off_t largo, Sincronia como) {
#ifdef __linux__
    constexpr unsigned kEnviar =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (como == Sincronia::conLaConfirmacion && ::sync_file_range(fd, desde, largo, kEnviar) == 0)
        return true;
#else
    (void)desde;
    (void)largo;
    (void)como;
#endif
    return ::fdatasync(fd) == 0;
}

// One line written over the padding after the last one and made durable as `como` says: no rename,
// no folder sync, and no change of the file's size. False as escribirLinea.
bool agregar(Leido& leido, const std::string& serie, int64_t numero, const std::string& linea,
             Sincronia como = Sincronia::propia) {
    ParaLinea destino(IssuedNumberRecord::filePath(), leido);
    const off_t desde = off_t(leido.tamano);
    if (!escribirLinea(destino, leido, linea)) {
        destino.soltar();
        olvidarConocido();
        return false;
    }
    if (!hechoDurable(destino.fd(), desde, off_t(linea.size()), como)) destino.fallar(errno);
    struct stat escrito {};
    const bool visto = ::fstat(destino.fd(), &escrito) == 0;
    destino.soltar();
    if (visto) conLinea(leido, serie, numero, linea, escrito);
    paso(como == Sincronia::propia ? IssuedNumberRecord::Paso::lineaSincronizada
                                   : IssuedNumberRecord::Paso::lineaEnviada);
    return true;
}

std::optional<int64_t> highestIn(const ordered_json& record, const Secuencial& serie) {
    const auto found = record.find(serie.serie().toStdString());
    if (found == record.end()) return std::nullopt;
    return found->get<int64_t>();
}

// Whether the COMMIT of a transaction on `databaseFile` makes a line written into the record `path`
// ahead of it durable too. SQLite syncs the database's log at every COMMIT (synchronous=FULL), and
// that sync ends with a flush of the disk's cache, which takes every write the disk had completed
// before it. A line that overwrites zeros already written in place, without changing the file's size,
// has its data alone to make durable: sent to the disk and waited for before the COMMIT, the flush
// covers it. So only on the log's own filesystem, and one that overwrites in place (ext4; a
// copy-on-write one writes the data elsewhere and must commit where it went, which only the record's
// own sync does). tmpfs keeps nothing across a power cut either way. Asked once per file and
// database, as neither moves under a running process.
bool cubreLaConfirmacion(const QString& path, const QString& databaseFile) {
#ifdef __linux__
    if (IssuedNumberRecord::otroSistemaDeArchivosForTesting()) return false;
    struct Visto {
        QString registro;
        QString base;
        bool cubre = false;
    };
    static std::optional<Visto> visto;
    if (visto && visto->registro == path && visto->base == databaseFile) return visto->cubre;
    constexpr long kExt4 = 0xEF53;
    constexpr long kTmpfs = 0x01021994;
    const QByteArray registro = QFile::encodeName(path);
    struct statfs fs {};
    struct stat st {};
    struct stat log {};
    const bool cubre =
        ::statfs(registro.constData(), &fs) == 0 && (long(fs.f_type) == kExt4 || long(fs.f_type) == kTmpfs) &&
        ::stat(registro.constData(), &st) == 0 &&
        ::stat(QFile::encodeName(databaseFile + QStringLiteral("-wal")).constData(), &log) == 0 &&
        log.st_dev == st.st_dev;
    visto = Visto{path, databaseFile, cubre};
    return cubre;
#else
    (void)path;
    (void)databaseFile;
    return false;
#endif
}

// How a number's line went ahead of the commit of the transaction that issues it: `nada` when the
// record needs nothing more (it holds the number already, or it could not be written: logged), `tras`
// when the line is added (or the file written whole) once the transaction has committed, `escrita`
// when the line is on the disk and the COMMIT's sync makes it durable.
enum class Adelanto { nada, tras, escrita };

// The line of `usado` written over the padding and sent to the disk, unsynced, as the last step before
// the COMMIT of the transaction on `databaseFile` that issues it, where that COMMIT's sync covers it.
// The number's journal entry is already durable, so should the COMMIT fail the number is still never
// issued again: its line in the record says no more than that.
Adelanto adelantar(const Secuencial& usado, const QString& databaseFile) {
    const std::lock_guard<std::mutex> turno(escritura());
    Leido leido = leer();
    const std::optional<int64_t> before = highestIn(leido.record, usado);
    if (before && *before >= usado.numero) return Adelanto::nada;
    const std::string serie = usado.serie().toStdString();
    const std::string linea = lineaDe(leido, serie, usado.numero);
    if (!seAgrega(leido, linea) || !cubreLaConfirmacion(IssuedNumberRecord::filePath(), databaseFile))
        return Adelanto::tras;
    return agregar(leido, serie, usado.numero, linea, Sincronia::conLaConfirmacion) ? Adelanto::escrita
                                                                                    : Adelanto::tras;
}

void anotarFallo(const Secuencial& usado, const std::exception& e) {
    appLog().severe(QStringLiteral("El número %1 no se pudo anotar en el registro de números emitidos; "
                                   "se anotará al próximo inicio")
                        .arg(usado.numero),
                    QString::fromUtf8(e.what()));
}

}  // namespace

QString IssuedNumberRecord::filePath() {
    return QFileInfo(MasterKey::keyFilePath()).absolutePath() + QStringLiteral("/numeros_emitidos.json");
}

std::optional<int64_t> IssuedNumberRecord::highest(const Secuencial& serie) {
    return highestIn(read(), serie);
}

void IssuedNumberRecord::note(const Secuencial& usado) {
    const std::lock_guard<std::mutex> turno(escritura());
    // Read again, and the line added after the other's, when another writer added one meanwhile.
    for (int vez = 0;; ++vez) {
        Leido leido = leer();
        const std::optional<int64_t> before = highestIn(leido.record, usado);
        if (before && *before >= usado.numero) return;
        const std::string serie = usado.serie().toStdString();
        // Written whole also when another writer keeps adding to the file under this one.
        const std::string linea = lineaDe(leido, serie, usado.numero);
        if (vez > 1 || !seAgrega(leido, linea)) {
            leido.record[serie] = usado.numero;
            write(leido.record);
            return;
        }
        if (agregar(leido, serie, usado.numero, linea)) return;
    }
}

std::function<void(IssuedNumberRecord::Paso)>& IssuedNumberRecord::pasoForTesting() {
    static std::function<void(Paso)> hook;
    return hook;
}

void IssuedNumberRecord::noteIssued(const Secuencial& usado) {
    try {
        note(usado);
    } catch (const std::exception& e) {
        anotarFallo(usado, e);
    }
}

void IssuedNumberRecord::noteWithCommit(WriteQueue& writes, const Secuencial& usado,
                                        const QString& databaseFile) {
    // With no transaction open there is no commit to make the line durable.
    if (!writes.inTransaction()) {
        noteIssued(usado);
        return;
    }
    const auto adelanto = std::make_shared<Adelanto>(Adelanto::tras);
    writes.beforeCommit([adelanto, usado, databaseFile] {
        try {
            *adelanto = adelantar(usado, databaseFile);
        } catch (const std::exception& e) {
            *adelanto = Adelanto::nada;
            anotarFallo(usado, e);
        }
    });
    writes.afterCommit([adelanto, usado] {
        if (*adelanto == Adelanto::tras) noteIssued(usado);
    });
}

bool& IssuedNumberRecord::otroSistemaDeArchivosForTesting() {
    static bool otro = false;
    return otro;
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

namespace {

// What checkWritable checks once the record was read and checked whole (or known unchanged): its folder is
// open to the temporary file a write makes, and the record file can be read. What a write after the send
// needs, without the cost of rewriting it (and syncing it) at every document.
void comprobarEscribible(const QString& path) {
    const QString carpeta = QFileInfo(path).absolutePath();
    const QByteArray nombreCarpeta = QFile::encodeName(carpeta);
    if (::access(nombreCarpeta.constData(), W_OK | X_OK) != 0 && errno == ENOENT) QDir().mkpath(carpeta);
    if (const std::optional<QString> por = ledger_file::rechazo(temporal(path))) danado(temporal(path), *por);
    const QByteArray nombre = QFile::encodeName(path);
    if (::access(nombreCarpeta.constData(), W_OK | X_OK) != 0 ||
        (::access(nombre.constData(), R_OK) != 0 && errno != ENOENT))
        throw DatabaseError(QStringLiteral("No se puede escribir el registro de números emitidos ") + path +
                            QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)) + u'.' +
                            comoReparar());
}

std::optional<QString> refusalIn(const ordered_json& record, const QString& secuencial) {
    Secuencial s;
    try {
        s = Secuencial::parse(secuencial);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::optional<int64_t> top = highestIn(record, s);
    if (!top || s.numero > *top) return std::nullopt;
    Secuencial next = s;
    next.numero = *top;
    next = Secuencial::parse(next.siguiente());
    return QStringLiteral(
               "El número %1 ya fue emitido en esta instalación (tienda %2, punto %3): la "
               "siguiente secuencia libre es %4")
        .arg(s.numero)
        .arg(s.sucursal.trimmed(), s.punto.trimmed())
        .arg(next.numero);
}

// What the last check that passed found: the folder (its time of change and of its own change,
// which a change of its permissions or owner moves too) and the record's owner and permissions.
// Found the same, the folder clean and the record the one this process knows, the check holds still
// and the system is not asked again at every send.
struct Comprobado {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec cambio{};
    timespec estado{};
    ino_t registro = 0;
    mode_t modo = 0;
    uid_t dueno = 0;
    gid_t grupo = 0;
    bool visto = false;

    static Comprobado de(const struct stat& carpeta, const struct stat& registro) {
        return Comprobado{carpeta.st_dev,  carpeta.st_ino,  carpeta.st_mtim,
                          carpeta.st_ctim, registro.st_ino, registro.st_mode,
                          registro.st_uid, registro.st_gid, true};
    }
    bool igual(const Comprobado& o) const {
        return visto && o.visto && dev == o.dev && ino == o.ino && mismaHora(cambio, o.cambio) &&
               mismaHora(estado, o.estado) && registro == o.registro && modo == o.modo && dueno == o.dueno &&
               grupo == o.grupo;
    }
};

Comprobado& comprobado() {
    static Comprobado c;
    return c;
}

// The record read and checked writable, as before a send; with escritura() held.
Leido leerYComprobar(const QString& path) {
    struct stat carpeta {};
    struct stat registro {};
    const bool limpia = limpiarTemporalesSiCambio(path, carpeta);
    Leido leido = leer(path, &registro);
    // A record read is the one this process knows from then on.
    const Comprobado ahora = Comprobado::de(carpeta, registro);
    if (limpia && leido.existe && ahora.igual(comprobado())) return leido;
    comprobado() = Comprobado{};
    comprobarEscribible(path);
    if (limpia && leido.existe) comprobado() = ahora;
    return leido;
}

}  // namespace

void IssuedNumberRecord::checkWritable() {
    const std::lock_guard<std::mutex> turno(escritura());
    (void)leerYComprobar(filePath());
}

std::optional<QString> IssuedNumberRecord::checkBeforeSending(const QString& secuencial) {
    const std::lock_guard<std::mutex> turno(escritura());
    return refusalIn(leerYComprobar(filePath()).record, secuencial);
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
    return refusalIn(read(), secuencial);
}

void IssuedNumberRecord::forgetForTesting() {
    const std::lock_guard<std::mutex> turno(escritura());
    olvidarConocido();
    carpetaLimpia() = CarpetaLimpia{};
    comprobado() = Comprobado{};
    const QString path = filePath();
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    limpiarTemporales(path);
}
