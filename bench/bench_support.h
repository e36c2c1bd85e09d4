// What the benchmarks share: a throw-away home for the database and settings, waiting on a task from
// outside the event loop, the catalogue's made-up codes and descriptions, and the run of the
// registered benchmarks, and the binding of a stored value for the bare C API references.
#pragma once

#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include "service/database/database.h"
#include "service/storage/storage_run.h"
#include "support/loop_gap_probe.h"
#include "support/test_env.h"

namespace bench {

// Waits for a task from outside the event loop, rethrowing its failure (QCoro::waitFor alone never
// returns when the task throws).
using kestrova::test::run;

inline QCoro::Task<Database::Handle> openHandle() {
    co_return co_await Database().db();
}

// Runs `body` with the shared handle on the thread that owns it and waits for its result.
template <typename F>
auto onStorageNow(F body) {
    return run(onStorage(std::move(body)));
}

// HOME and the XDG folders point into a temporary folder for the life of the object, so the
// database lives in its documents folder; widgets draw offscreen unless a platform is chosen.
class ThrowAwayHome {
  public:
    ThrowAwayHome() : _home(QDir::tempPath() + "/kestrova-bench-XXXXXX") {
        if (!_home.isValid()) return;
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (_home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (_home.path() + "/.local/share").toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    bool isValid() const { return _home.isValid(); }

  private:
    QTemporaryDir _home;
};

// A 13-digit product code, unique per index.
inline QString productCode(int64_t i) {
    return QString("7501%1").arg(i, 9, 10, QChar('0'));
}

// A grocery description: product, variety, brand and size.
inline QString productDescription(std::mt19937& rng) {
    static const QStringList products{"Arroz",  "Frijol",   "Leche",       "Azúcar", "Café",
                                      "Aceite", "Galletas", "Atún",        "Pasta",  "Harina",
                                      "Jabón",  "Queso",    "Mantequilla", "Jugo",   "Sopa",
                                      "Pan",    "Té",       "Yogur",       "Avena",  "Sardinas"};
    static const QStringList varieties{"Blanco", "Integral", "Entera", "Molido", "Natural",
                                       "Light",  "Clásico",  "Dulce",  "Extra",  "Rojo"};
    static const QStringList brands{"La Chorrera", "Del Istmo", "Bocas", "Coclé", "Santeño", "Azuero"};
    static const QStringList sizes{"250 g", "500 g", "1 kg", "1 L", "2 L", "12 oz"};
    const auto pick = [&](const QStringList& l) { return l[int(rng() % l.size())]; };
    return pick(products) + " " + pick(varieties) + " " + pick(brands) + " " + pick(sizes);
}

// An active product of the catalogue with the made-up code of `i`, a grocery description, a stock and
// a price drawn from `rng`.
inline ProductoModel groceryProduct(int64_t i, std::mt19937& rng) {
    ProductoModel p;
    p.descripcion = productDescription(rng);
    p.codigoPrincipal = productCode(i);
    p.cantidadProducto = int64_t(rng() % 200);
    p.precioUnitario = double(rng() % 10000) / 100.0;
    p.fechaCreacion = QDateTime::currentDateTime();
    p.estado = "ACT";
    p.itbms = 0.07;
    p.kardex = true;
    return p;
}

// The window's stall probe, shared with the tests.
using kestrova::test::LoopGapProbe;

// The process's peak resident memory since reset(), in bytes (writing 5 to /proc/self/clear_refs
// sets the peak back to what is resident now).
class PeakRss {
  public:
    void reset() {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    }
    static qint64 peakBytes() { return statusKb("VmHWM:") * 1024; }
    static qint64 currentBytes() { return statusKb("VmRSS:") * 1024; }

  private:
    static qint64 statusKb(const QByteArray& key) {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').front().toLongLong();
        return 0;
    }
};

// Puts the build type the library was compiled with in the benchmark's context, so that figures
// from an unoptimised build are not taken for a release's.
inline void addBuildContext() {
#ifdef KESTROVA_BUILD_TYPE
    benchmark::AddCustomContext("kestrova_build_type", KESTROVA_BUILD_TYPE);
#else
    benchmark::AddCustomContext("kestrova_build_type", "unknown");
#endif
#ifdef NDEBUG
    benchmark::AddCustomContext("kestrova_asserts", "off");
#else
    benchmark::AddCustomContext("kestrova_asserts", "on");
#endif
}

// A catalogue of `n` active products as an import brings them: unique codes, numbered descriptions.
inline std::vector<ProductoModel> catalogue(int n) {
    std::vector<ProductoModel> out;
    for (int i = 0; i < n; ++i) {
        ProductoModel p;
        p.codigoPrincipal = QString("0750%1").arg(i, 9, 10, QChar('0'));
        p.descripcion = QString("Producto de prueba número %1").arg(i);
        p.precioUnitario = double(i % 10000) / 100.0;
        p.cantidadProducto = i % 200;
        p.estado = "ACT";
        p.cantidad = 1;
        out.push_back(p);
    }
    return out;
}

// Runs the benchmarks registered in the program with its command line.
inline int runRegistered(int argc, char** argv) {
    addBuildContext();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Binds one stored value to a statement of a bare-API reference, as the storage layer binds it.
inline void bindSqlValue(sqlite3_stmt* stmt, int i, const SqlValue& v) {
    if (auto* n = std::get_if<int64_t>(&v))
        sqlite3_bind_int64(stmt, i, *n);
    else if (auto* d = std::get_if<double>(&v))
        sqlite3_bind_double(stmt, i, *d);
    else if (auto* t = std::get_if<SqlText>(&v))
        sqlite3_bind_text64(stmt, i, t->utf8.constData(), sqlite3_uint64(t->utf8.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    else if (auto* b = std::get_if<SqlBlob>(&v))
        sqlite3_bind_blob64(stmt, i, b->bytes.constData(), sqlite3_uint64(b->bytes.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(stmt, i);
}

// The plain INSERT of every column of `schema`'s table, as a bare reference writes its rows.
inline QByteArray bareInsertOf(const SchemaInfo& schema) {
    QStringList names, marks;
    for (int i = 0; i < schema.propertyCount(); ++i) {
        names << DbHandle::quoted(schema.propertyAt(i).name);
        marks << "?";
    }
    for (const auto& l : schema.links()) {
        names << DbHandle::linkColumn(l.name);
        marks << "?";
    }
    return ("INSERT INTO " + DbHandle::quoted(schema.name()) + " (" + names.join(", ") + ") VALUES (" +
            marks.join(", ") + ")")
        .toUtf8();
}

}  // namespace bench
