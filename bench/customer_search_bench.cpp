// Typing a search into the customer list over 100,000 customers (KESTROVA_BENCH_CUSTOMERS=1000000
// for a million): from the end of a typing burst, the list sets the shared
// search text, the list computes its customers and draws its first page of seven. Beside it, the
// same search as one statement on the SQLite C API, reading every match (what the list reads) and
// reading only the page shown with the count of matches (what a paged read would need).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "bench_support.h"
#include "controller/cliente_controller.h"
#include "pages/components/list_state.h"
#include "pages/customer/customer_list.h"
#include "service/database.h"

namespace {

using bench::run;

// 100,000 customers, or as many as KESTROVA_BENCH_CUSTOMERS says (1000000 for the large run).
int customers() {
    static const int n = qEnvironmentVariableIsEmpty("KESTROVA_BENCH_CUSTOMERS")
                             ? 100000
                             : qEnvironmentVariableIntValue("KESTROVA_BENCH_CUSTOMERS");
    return n;
}
// Common texts of 1, 2, 3 and 6 letters, a rare one, and texts held only by the customers imported
// last.
const char* const kTexts[] = {"c", "co", "com", "comerc", "zq", "w", "wo", "won", "wong ch"};
QString typedText(int64_t i) {
    return QString::fromUtf8(kTexts[i]);
}

QString fill() {
    std::mt19937 rng(20241216);
    static const QStringList first{"María", "José",  "Luis",  "Ana",   "Carlos",
                                   "Rosa",  "Jorge", "Elena", "Pedro", "Lucía"};
    static const QStringList last{"González", "Rodríguez", "Pérez", "Sánchez",
                                  "Núñez",    "Castillo",  "Díaz",  "Vega"};
    static const QStringList firms{"Comercial", "Distribuidora", "Ferretería",
                                   "Farmacia",  "Constructora",  "Inversiones"};
    static const QStringList places{"del Istmo", "Chiriquí", "Azuero", "Colón", "Bocas", "Coclé", "Darién"};
    const auto pick = [&](const QStringList& l) { return l[int(rng() % l.size())]; };
    bench::onStorageNow([&](DbHandle& h) {
        h.writeTxnSync([&] {
            auto clientes = clienteModels(h);
            for (int i = 0; i < customers(); ++i) {
                ClienteModel c;
                // One in five is a company.
                c.nombre = rng() % 5 == 0 ? pick(firms) + " " + pick(places) + " S.A."
                                          : pick(first) + " " + pick(last) + " " + pick(last);
                // The last hundredth came in one import, the only names with a "w".
                if (i >= customers() - customers() / 100) c.nombre = "Wong " + pick(places);
                c.identificacion = QString("%1-%2-%3").arg(rng() % 13 + 1).arg(rng() % 900 + 100).arg(i);
                c.telefono = QString("6%1-%2").arg(rng() % 900 + 100).arg(rng() % 9000 + 1000);
                c.correo = QString("cliente%1@correo.pa").arg(i);
                c.direccion = QString("Calle %1").arg(rng() % 100);
                c.tipoReceptor = i % 2 ? "01" : "02";
                c.estado = "ACT";
                c.fechaCreacion = QDateTime::currentDateTime();
                clientes.put(c);
            }
        });
    });
    return bench::run(bench::openHandle())->filePath();
}

QString g_file;

// Each keystroke through the real list view, until its first page is drawn.
void BM_ListKeystroke(benchmark::State& state) {
    const QString typed = typedText(state.range(0));
    auto list = std::make_unique<CustomerList>();
    list->resize(1000, 600);
    list->show();
    int rows = 0;
    for (auto _ : state) {
        // A different text first, outside the timing, so every keystroke is a change.
        state.PauseTiming();
        list->searchField()->setText(QStringLiteral("\x01"));
        while (clienteController().busqueda.value() != QStringLiteral("\x01") ||
               clienteController().paginaClientes.isLoading())
            QCoreApplication::processEvents();
        state.ResumeTiming();
        list->searchField()->setText(typed);
        while (clienteController().busqueda.value() != typed ||
               clienteController().paginaClientes.isLoading() ||
               list->state()->state() == ListState::State::loading)
            QCoreApplication::processEvents();
        list->repaint();
        rows = list->table()->rowCount();
    }
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(
        clienteController().paginaClientes.value() ? clienteController().paginaClientes.value()->total : 0);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ListKeystroke)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

struct Raw {
    sqlite3* db = nullptr;
    Raw() { sqlite3_open_v2(g_file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Raw() { sqlite3_close(db); }
};

// The same search as one statement: SQLite's instr over lower() (ASCII folding only), every column of
// every match read, as the list reads them.
void BM_CApiAllMatches(benchmark::State& state) {
    const QByteArray typed = typedText(state.range(0)).toUtf8();
    Raw raw;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "SELECT * FROM \"ClienteModel\" WHERE instr(lower(\"nombre\"), lower(?1)) > 0 "
                       "OR instr(lower(\"identificacion\"), lower(?1)) > 0 ORDER BY id",
                       -1, &stmt, nullptr);
    int64_t matches = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, typed.constData(), int(typed.size()), SQLITE_STATIC);
        matches = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++matches;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_CApiAllMatches)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

// Times the count statement and the page statement with `bound` as their one value, then finalizes
// them; a benchmark without a value to bind times nothing.
void timeCountAndPage(benchmark::State& state, sqlite3_stmt* count, sqlite3_stmt* page,
                      const QByteArray& bound, const QString& label) {
    int64_t matches = 0;
    for (auto _ : state) {
        if (bound.isEmpty()) continue;
        sqlite3_bind_text(count, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
        if (sqlite3_step(count) == SQLITE_ROW) matches = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        sqlite3_bind_text(page, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
        while (sqlite3_step(page) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(page); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(page, c));
        sqlite3_reset(page);
    }
    sqlite3_finalize(page);
    sqlite3_finalize(count);
    state.SetLabel(label.toStdString());
    state.counters["matches"] = double(matches);
}

// Only what the first page shows: the count of matches and seven rows.
void BM_CApiFirstPageAndCount(benchmark::State& state) {
    const QByteArray typed = typedText(state.range(0)).toUtf8();
    Raw raw;
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* count = nullptr;
    const char* where =
        " WHERE instr(lower(\"nombre\"), lower(?1)) > 0 OR instr(lower(\"identificacion\"), lower(?1)) > 0";
    sqlite3_prepare_v2(
        raw.db, (std::string("SELECT * FROM \"ClienteModel\"") + where + " ORDER BY id LIMIT 7").c_str(), -1,
        &page, nullptr);
    sqlite3_prepare_v2(raw.db, (std::string("SELECT count(*) FROM \"ClienteModel\"") + where).c_str(), -1,
                       &count, nullptr);
    timeCountAndPage(state, count, page, typed, QString::fromUtf8(typed));
}
BENCHMARK(BM_CApiFirstPageAndCount)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

// The bare trigram index on the C API, as an index on the same data answers: the count of matches
// (up to the list's cap) and seven rows, from the index's own trigrams beginning with a short text.
void BM_CApiIndexFirstPageAndCount(benchmark::State& state) {
    const QString typed = typedText(state.range(0)).toCaseFolded();
    Raw raw;
    QByteArray match;
    if (typed.size() >= 3) {
        match = "\"" + typed.toUtf8() + "\"";
    } else {
        sqlite3_stmt* terms = nullptr;
        sqlite3_prepare_v2(raw.db,
                           "SELECT termino FROM \"ClienteModel_texto_terminos\" WHERE termino >= ?1 AND "
                           "registros > 0",
                           -1, &terms, nullptr);
        const QByteArray prefix = typed.toUtf8();
        sqlite3_bind_text(terms, 1, prefix.constData(), int(prefix.size()), SQLITE_STATIC);
        while (sqlite3_step(terms) == SQLITE_ROW) {
            const QByteArray t(reinterpret_cast<const char*>(sqlite3_column_text(terms, 0)));
            if (!t.startsWith(prefix)) break;
            match += (match.isEmpty() ? "\"" : " OR \"") + t + "\"";
        }
        sqlite3_finalize(terms);
    }
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(raw.db,
                       "SELECT c.* FROM \"ClienteModel_texto\" f JOIN \"ClienteModel\" c ON c.id = f.rowid "
                       "WHERE \"ClienteModel_texto\" MATCH ?1 ORDER BY f.rowid LIMIT 7",
                       -1, &page, nullptr);
    sqlite3_prepare_v2(
        raw.db,
        "SELECT count(*) FROM (SELECT 1 FROM \"ClienteModel_texto\" WHERE \"ClienteModel_texto\" "
        "MATCH ?1 LIMIT 7001)",
        -1, &count, nullptr);
    timeCountAndPage(state, count, page, match, typed);
}
BENCHMARK(BM_CApiIndexFirstPageAndCount)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    // Timed from the end of the typing burst, as the counter's suggestions are.
    CustomerList::timing().searchDebounce = std::chrono::milliseconds(0);

    g_file = fill();
    return bench::runRegistered(argc, argv);
}
