// What the benchmarks share: a throw-away home for the database and settings, waiting on a task from
// outside the event loop, the catalogue's made-up codes and descriptions, and the run of the
// registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <random>

#include "service/database.h"

namespace bench {

template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

inline QCoro::Task<Database::Handle> openHandle() {
    co_return co_await Database().db();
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

// Runs the benchmarks registered in the program with its command line.
inline int runRegistered(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
