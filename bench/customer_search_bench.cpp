// Typing a search into the customer list over 100,000 customers (KESTROVA_BENCH_CUSTOMERS=1000000
// for a million): from the end of a typing burst, the list sets the shared search text, reads the
// first page of seven with the count of matches and draws what changed, as the window draws it.
// Beside it, the list's read alone (awaited from the window, nothing drawn) and the same search on
// the SQLite C API: a scan reading every match, a scan reading the page and count, the trigram
// index's page and count, and that page and count drawn by the barest list of Qt's own widgets.
// The list's read is held to the index's page and count, and its keystroke to that page drawn.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>
#include <random>

#include "bench_support.h"
#include "controller/cliente_controller.h"
#include "pages/components/app_style.h"
#include "pages/components/list_state.h"
#include "pages/customer/customer_list.h"
#include "service/database/database.h"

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

// Counts the window's drawings: a keystroke's changes are on the screen once the window has
// handled the drawing request they posted.
class DrawCount : public QObject {
  public:
    explicit DrawCount(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++count;
        return false;
    }
};

// Types `text` into the list and waits until its page is read, then hands the window the events
// the change posted (layout, then drawing only what changed), as its next turn would.
void typeAndDraw(CustomerList& list, const QString& text) {
    list.searchField()->setText(text);
    // No search yet lists every customer, as the empty text does.
    while (clienteController().busqueda.value().value_or(QString()) != text ||
           clienteController().paginaClientes.isLoading() ||
           list.state()->state() == ListState::State::loading)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Each keystroke through the real list view, the last letter of the text typed after the ones
// before it, until the rows it changed are drawn.
void BM_ListKeystroke(benchmark::State& state) {
    const QString typed = typedText(state.range(0));
    const QString before = typed.chopped(1);
    auto list = std::make_unique<CustomerList>();
    list->resize(1000, 600);
    list->show();
    typeAndDraw(*list, before);
    DrawCount draws(list.get());
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        typeAndDraw(*list, before);
        state.ResumeTiming();
        typeAndDraw(*list, typed);
        rows = list->table()->rowCount();
    }
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(
        clienteController().paginaClientes.value() ? clienteController().paginaClientes.value()->total : 0);
    state.counters["rows"] = rows;
    // Drawings per keystroke and back: at least one each way, or the figure did not reach the screen.
    state.counters["draws"] = benchmark::Counter(draws.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListKeystroke)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

// The list's read alone, as the window awaits it: the shared search text's first page and count,
// read on the storage thread and handed back, with nothing drawn.
void BM_ListRead(benchmark::State& state) {
    const QString typed = typedText(state.range(0));
    int64_t matches = 0;
    for (auto _ : state) {
        const PagedResult<ClienteModel> page = run(Database().obtenerPaginaClientes(typed, 0));
        matches = page.total;
    }
    state.SetLabel(typed.toStdString());
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_ListRead)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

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

// Times the count statement and the page statement with what `bound` gives as their one value,
// then finalizes them; a benchmark without a value to bind times nothing.
template <typename Bound>
void timeCountAndPage(benchmark::State& state, sqlite3_stmt* count, sqlite3_stmt* page, Bound bound,
                      const QString& label) {
    int64_t matches = 0;
    for (auto _ : state) {
        const QByteArray value = bound();
        if (value.isEmpty()) continue;
        sqlite3_bind_text(count, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(count) == SQLITE_ROW) matches = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        sqlite3_bind_text(page, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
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
    timeCountAndPage(
        state, count, page, [&] { return typed; }, QString::fromUtf8(typed));
}
BENCHMARK(BM_CApiFirstPageAndCount)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

// The trigram index's match for a folded text: its phrase, or for a text under three characters
// every trigram of the index's vocabulary that begins with it.
QByteArray indexMatch(sqlite3* db, const QString& folded) {
    if (folded.size() >= 3) return "\"" + folded.toUtf8() + "\"";
    QByteArray match;
    sqlite3_stmt* terms = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT termino FROM \"ClienteModel_texto_terminos\" WHERE termino >= ?1 AND "
                       "registros > 0",
                       -1, &terms, nullptr);
    const QByteArray prefix = folded.toUtf8();
    sqlite3_bind_text(terms, 1, prefix.constData(), int(prefix.size()), SQLITE_STATIC);
    while (sqlite3_step(terms) == SQLITE_ROW) {
        const QByteArray t(reinterpret_cast<const char*>(sqlite3_column_text(terms, 0)));
        if (!t.startsWith(prefix)) break;
        match += (match.isEmpty() ? "\"" : " OR \"") + t + "\"";
    }
    sqlite3_finalize(terms);
    return match;
}

// The trigram index's first page of seven (the columns `shown` of each customer, as c) and its count
// of matches up to the list's cap, for the match bound as ?1.
void prepareIndexPageAndCount(sqlite3* db, const QByteArray& shown, sqlite3_stmt** page,
                              sqlite3_stmt** count) {
    sqlite3_prepare_v2(db,
                       "SELECT " + shown +
                           " FROM \"ClienteModel_texto\" f JOIN \"ClienteModel\" c ON c.id = f.rowid "
                           "WHERE \"ClienteModel_texto\" MATCH ?1 ORDER BY f.rowid LIMIT 7",
                       -1, page, nullptr);
    sqlite3_prepare_v2(
        db,
        "SELECT count(*) FROM (SELECT 1 FROM \"ClienteModel_texto\" WHERE \"ClienteModel_texto\" "
        "MATCH ?1 LIMIT 7001)",
        -1, count, nullptr);
}

// The bare trigram index on the C API, as an index on the same data answers: the count of matches
// (up to the list's cap) and seven rows. With a second argument of 1 the vocabulary a short text
// needs is read at each keystroke, as the list reads it; with 0 once, before the timing.
void BM_CApiIndexFirstPageAndCount(benchmark::State& state) {
    const QString typed = typedText(state.range(0)).toCaseFolded();
    const bool termsPerKeystroke = state.range(1) != 0;
    Raw raw;
    const QByteArray match = indexMatch(raw.db, typed);
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* count = nullptr;
    prepareIndexPageAndCount(raw.db, "c.*", &page, &count);
    timeCountAndPage(
        state, count, page, [&] { return termsPerKeystroke ? indexMatch(raw.db, typed) : match; }, typed);
}
BENCHMARK(BM_CApiIndexFirstPageAndCount)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kTexts) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The barest list on the same reads, under the window's look: a search field, a table of Qt's own
// cells and the count in a label. The last letter is typed after the text before it, the bare
// index's page and count are read on the window's own thread (the vocabulary a short text needs
// read at each keystroke) and set into the cells, and the window draws what changed. The list's
// keystroke is held to this: what it adds is its own (the storage thread, the shared search text,
// its cells' drawing, its paging and empty state).
void BM_CApiIndexPageDrawn(benchmark::State& state) {
    const QString typed = typedText(state.range(0));
    const QString before = typed.chopped(1);
    Raw raw;
    const QByteArray shown =
        "c.\"identificacion\", c.\"tipoReceptor\", c.\"nombre\", c.\"telefono\", c.\"direccion\", "
        "c.\"correo\", c.\"estado\"";
    // With no text, every customer: the first seven and the count up to the same cap.
    sqlite3_stmt* allPage = nullptr;
    sqlite3_stmt* allCount = nullptr;
    sqlite3_prepare_v2(raw.db, "SELECT " + shown + " FROM \"ClienteModel\" c ORDER BY c.id LIMIT 7", -1,
                       &allPage, nullptr);
    sqlite3_prepare_v2(raw.db, "SELECT count(*) FROM (SELECT 1 FROM \"ClienteModel\" LIMIT 7001)", -1,
                       &allCount, nullptr);
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* count = nullptr;
    prepareIndexPageAndCount(raw.db, shown, &page, &count);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* table = new QTableWidget(0, 8);
    table->setHorizontalHeaderLabels({"Identificación", "Tipo Receptor", "Razon Social/Nombre", "Teléfono",
                                      "Descripción", "Correo", "Estado", "Editar"});
    auto* matches = new QLabel;
    layout->addWidget(field);
    layout->addWidget(table, 1);
    layout->addWidget(matches);
    window.resize(1000, 600);
    window.show();
    // Shown on the screen before the first text.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

    const auto step = [](sqlite3_stmt* stmt) { return sqlite3_step(stmt) == SQLITE_ROW; };
    const auto showText = [&](const QString& text) {
        field->setText(text);
        const QString folded = text.toCaseFolded();
        const QByteArray match = folded.isEmpty() ? QByteArray() : indexMatch(raw.db, folded);
        int64_t total = 0;
        int rows = 0;
        if (folded.isEmpty() || !match.isEmpty()) {
            sqlite3_stmt* c = folded.isEmpty() ? allCount : count;
            sqlite3_stmt* p = folded.isEmpty() ? allPage : page;
            if (!folded.isEmpty()) {
                sqlite3_bind_text(c, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(p, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
            }
            if (step(c)) total = sqlite3_column_int64(c, 0);
            sqlite3_reset(c);
            table->setRowCount(7);
            for (; step(p); ++rows)
                for (int col = 0; col < 7; ++col) {
                    const QString cell =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(p, col)));
                    if (QTableWidgetItem* item = table->item(rows, col))
                        item->setText(cell);
                    else
                        table->setItem(rows, col, new QTableWidgetItem(cell));
                }
            sqlite3_reset(p);
        }
        table->setRowCount(rows);
        matches->setText(QString::number(total));
        QCoreApplication::sendPostedEvents();
    };
    showText(before);
    DrawCount draws(&window);
    for (auto _ : state) {
        state.PauseTiming();
        showText(before);
        state.ResumeTiming();
        showText(typed);
    }
    for (sqlite3_stmt* stmt : {allPage, allCount, page, count}) sqlite3_finalize(stmt);
    state.SetLabel(typed.toStdString());
    state.counters["rows"] = table->rowCount();
    state.counters["draws"] = benchmark::Counter(draws.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CApiIndexPageDrawn)->DenseRange(0, std::size(kTexts) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const bench::ThrowAwayHome home;
    if (!home.isValid()) return 2;
    QApplication app(argc, argv);
    // The window's own look, as the application starts with it (its style sheet draws every cell);
    // KESTROVA_BENCH_PLAIN_STYLE=1 draws with Qt's plain style instead.
    if (!qEnvironmentVariableIsSet("KESTROVA_BENCH_PLAIN_STYLE")) applyAppStyle(app);
    // Timed from the end of the typing burst, as the counter's suggestions are.
    CustomerList::timing().searchDebounce = std::chrono::milliseconds(0);

    g_file = fill();
    return bench::runRegistered(argc, argv);
}
