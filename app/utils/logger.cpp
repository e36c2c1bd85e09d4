#include "utils/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <typeinfo>
#include <utility>
#include <vector>

#include "utils/worker_thread.h"

namespace {

struct LoggerState {
    // Recursive: a listener may itself log, and records stay handled one at a time.
    std::recursive_mutex mutex;
    std::map<QString, std::unique_ptr<Logger>> loggers;
    LogLevel rootLevel = LogLevel::INFO;
    std::vector<std::pair<int, Logger::Listener>> listeners;
    int nextListenerId = 1;
    // The values of each LogPersonalData alive, by its id: its texts and its numbers.
    std::map<int, std::pair<QStringList, QStringList>> personalData;
    int nextPersonalDataId = 1;
};

LoggerState& state() {
    static LoggerState instance;
    return instance;
}

void deliver(const LogRecord& record) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A copy, so a listener may unsubscribe while the record is being delivered.
    const auto listeners = s.listeners;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(record);
        } catch (...) {
            // Logging never stops the operation that logged.
        }
    }
}

constexpr auto kMask = u"***";

// Replaces the group named "value" of every match, else capture group 1, else the whole match.
QString maskMatches(const QString& text, const QRegularExpression& expression) {
    QString out;
    qsizetype last = 0;
    auto it = expression.globalMatch(text);
    if (!it.hasNext()) return text;
    const bool named = expression.namedCaptureGroups().contains(QStringLiteral("value"));
    while (it.hasNext()) {
        const auto match = it.next();
        const qsizetype start =
            named ? match.capturedStart(u"value") : match.capturedStart(match.capturedStart(1) >= 0 ? 1 : 0);
        const qsizetype end =
            named ? match.capturedEnd(u"value") : match.capturedEnd(match.capturedStart(1) >= 0 ? 1 : 0);
        out += QStringView(text).mid(last, start - last);
        out += kMask;
        last = end;
    }
    out += QStringView(text).mid(last);
    return out;
}

// What follows a key in "key: value", "key=value" or "\"key\":\"value\"" (also JSON-escaped): group 1
// is the value, quoted or bare up to one of `bareStop`.
QString valueAfterKey(const QString& bareStop) {
    return QStringLiteral(
               R"re((?:\\?["'])?\s*[:=]\s*(?|"((?:[^"\\]|\\.)*)"|\\"((?:[^"\\]|\\[^"])*)\\"|'([^']*)'|([^)re") +
           bareStop + QStringLiteral("]+))");
}

const std::vector<QRegularExpression>& redactionRules() {
    static const std::vector<QRegularExpression> rules = [] {
        const auto caseless =
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
        const QString keyStart = QStringLiteral(R"re((?<![\w-])(?:\\?["'])?)re");
        const QString secretKey =
            QStringLiteral(R"re([\w-]*?(?:token|password|passwd|pwd|clave|contrase(?:\x{f1}|n)a|secret|)re"
                           R"re(api[-_]?key|subscription[-_]?key|private[-_]?key|recovery[-_ ]?codes?|)re"
                           R"re(c[o\x{f3}]digos?[-_ ]?(?:de[-_ ]?)?recuperaci[o\x{f3}]n|)re"
                           R"re(certificate|certificado|p12|pfx|pkcs12)[\w-]*)re");
        const QString receiverField =
            QStringLiteral("(?:dnombRec|dcorElectRec|ddirecRec|dtfnRec|didExt|grucRec|gubiRec|gidExt)");
        return std::vector<QRegularExpression>{
            // Key and certificate material, PEM-armoured or as base64 DER (which starts "MII").
            QRegularExpression(
                QStringLiteral(R"re(-----BEGIN [A-Z0-9 ]+-----[\s\S]*?-----END [A-Z0-9 ]+-----)re")),
            QRegularExpression(QStringLiteral(R"re((?<![A-Za-z0-9+/])MII[A-Za-z0-9+/]{60,}={0,2})re")),
            // An Authorization value runs to the end of the header, whatever its scheme.
            QRegularExpression(keyStart + QStringLiteral("(?:proxy-)?authorization") +
                                   valueAfterKey(QStringLiteral(R"re(\r\n,;"'\\})re")),
                               caseless),
            QRegularExpression(QStringLiteral(R"re(\bbearer\s+([A-Za-z0-9\-._~+/]+=*))re"), caseless),
            QRegularExpression(
                keyStart + secretKey + valueAfterKey(QStringLiteral(R"re(\s,;&"'\\<>(){}\[\])re")), caseless),
            // The receiver of an invoice is a customer: name, tax number, address, e-mail and
            // telephone, in the request's JSON (lists and groups whole) and in the rFE document.
            QRegularExpression(
                keyStart + receiverField +
                    QStringLiteral(R"re((?:\\?["'])?\s*:\s*(?|"((?:[^"\\]|\\.)*)"|)re"
                                   // JSON inside a JSON text: an escaped quote of the value is \\\",
                                   // an escaped backslash \\\\, the value's end \".
                                   R"re(\\"((?:[^"\\]|\\\\\\"|\\\\|\\[^"\\])*)\\"|)re"
                                   R"re((\[[^\]]*\])|(\{[^{}]*\})|)re"
                                   R"re(([^\s,;&"'\\<>(){}\[\]]+)))re"),
                caseless),
            QRegularExpression(QStringLiteral(R"re(<((?:[\w.-]+:)?)re") + receiverField +
                                   QStringLiteral(R"re()(?:\s[^>]*)?>(?<value>[\s\S]*?)</\1>)re"),
                               caseless),
        };
    }();
    return rules;
}

// A text as it stands inside a JSON string.
QString jsonEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'"':
                out += QStringLiteral("\\\"");
                break;
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20)
                    out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
                else
                    out += c;
        }
    }
    return out;
}

QString xmlEscaped(QString text) {
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"))
        .replace(u'\'', QStringLiteral("&apos;"));
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// One character without its accent and in folded case ("É" -> "e", "Ñ" -> "n"), so a text and its
// folded form have the same length and a match in one is a match at the same place in the other.
QChar foldedChar(QChar c) {
    if (c.decompositionTag() == QChar::Canonical) {
        const QString parts = c.decomposition();
        if (!parts.isEmpty() && !parts[0].isSurrogate()) c = parts[0];
    }
    return c.toCaseFolded();
}

QString folded(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = foldedChar(text[i]);
    return out;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool allDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Whether the digits at [at, end) of `text` are a piece of a longer number: a date (2026-12-17), a
// time, an amount (12.500000) or a code. A house number of an address is masked where it stands on
// its own, never inside the figures of a line.
bool insideANumber(const QString& text, qsizetype at, qsizetype end) {
    static const QString joiners = QStringLiteral("-./:,");
    const auto digitAt = [&text](qsizetype i) { return i >= 0 && i < text.size() && isDigit(text[i]); };
    const auto joinerAt = [&text](qsizetype i) {
        return i >= 0 && i < text.size() && joiners.contains(text[i]);
    };
    return digitAt(at - 1) || digitAt(end) || (joinerAt(at - 1) && digitAt(at - 2)) ||
           (joinerAt(end) && digitAt(end + 1));
}

// Masks every occurrence of `form` in `text`, letter case and accents folded; a word only where it
// stands as a word of its own, and digits only where they are not a piece of a longer number.
void maskOccurrences(QString& text, const QString& form, bool wholeWord) {
    const QString needle = folded(form);
    const bool number = allDigits(needle);
    QString haystack = folded(text);
    const qsizetype maskSize = qsizetype(std::char_traits<char16_t>::length(kMask));
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0) return;
        const qsizetype end = at + needle.size();
        if ((wholeWord && ((at > 0 && isWordChar(haystack[at - 1])) ||
                           (end < haystack.size() && isWordChar(haystack[end])))) ||
            (number && insideANumber(haystack, at, end))) {
            from = at + 1;
            continue;
        }
        text.replace(at, needle.size(), QString::fromUtf16(kMask));
        haystack.replace(at, needle.size(), QString::fromUtf16(kMask));
        from = at + maskSize;
    }
}

// Words of an address or a name that say nothing of whom they belong to; masking them would only
// blank the log's own wording ("No se pudo ... de ...").
bool isConnective(const QString& word) {
    static const QStringList connectives{QStringLiteral("de"),  QStringLiteral("del"), QStringLiteral("la"),
                                         QStringLiteral("las"), QStringLiteral("el"),  QStringLiteral("los"),
                                         QStringLiteral("en"),  QStringLiteral("al"),  QStringLiteral("con"),
                                         QStringLiteral("por"), QStringLiteral("y")};
    return connectives.contains(folded(word));
}

// The words of one value: each run between blanks and separators (O"Brien whole), and each run of
// letters and digits inside those (Brien), without single characters and connectives.
void wordsOf(const QString& value, QStringList& out) {
    const auto add = [&out](QString word) {
        while (!word.isEmpty() && !word.front().isLetterOrNumber()) word.remove(0, 1);
        while (!word.isEmpty() && !word.back().isLetterOrNumber() && !word.back().isMark()) word.chop(1);
        if (word.size() < 2 || isConnective(word) || out.contains(word)) return;
        out << word;
    };
    static const QRegularExpression separators(QStringLiteral(R"re([\s,;:()\[\]{}/|<>]+)re"));
    for (const QString& token : value.split(separators, Qt::SkipEmptyParts)) {
        add(token);
        QString run;
        for (const QChar c : token) {
            if (c.isLetterOrNumber() || c.isMark()) {
                run += c;
                continue;
            }
            add(run);
            run.clear();
        }
        add(run);
    }
}

// Every four digits in a row of one value, read across its separators too (8-765-4321 is also
// quoted as 87654321, 6555-1234 as 65551234).
void digitWindowsOf(const QString& value, QSet<QString>& out) {
    QString digits;
    for (const QChar c : value)
        if (c >= u'0' && c <= u'9') digits += c;
    for (qsizetype i = 0; i + 4 <= digits.size(); ++i) out.insert(digits.mid(i, 4));
}

// Masks each run of digits of `text` that holds four digits in a row of a personal value: a part of
// an identification, or a telephone quoted with its country code.
void maskDigitRuns(QString& text, const QSet<QString>& personal) {
    if (personal.isEmpty()) return;
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!(text[i] >= u'0' && text[i] <= u'9')) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
        bool isPersonal = false;
        for (qsizetype at = i; !isPersonal && at + 4 <= end; ++at)
            isPersonal = personal.contains(text.mid(at, 4));
        out += isPersonal ? QString::fromUtf16(kMask) : text.mid(i, end - i);
        i = end;
    }
    text = out;
}

// What the LogPersonalData alive ask to mask: each whole value and each of its words in the forms a
// line may quote them in (as typed, JSON escaped once and twice, XML escaped), the longest first so a
// value inside another leaves no part of the longer one behind; and their digits, four at a time.
struct PersonalForms {
    QStringList values;
    QStringList words;
    QSet<QString> digitWindows;
};

void addForms(const QString& value, QStringList& out) {
    const QString once = jsonEscaped(value);
    for (const QString& form : {value, once, jsonEscaped(once), xmlEscaped(value)})
        if (!out.contains(form)) out << form;
}

// The texts and numbers of the LogPersonalData alive at one moment.
using AlivePersonalData = std::vector<std::pair<QStringList, QStringList>>;

AlivePersonalData alivePersonalData() {
    AlivePersonalData alive;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& [id, values] : s.personalData) alive.push_back(values);
    return alive;
}

PersonalForms personalDataForms(const AlivePersonalData& alive) {
    PersonalForms forms;
    QStringList words;
    for (const auto& [texts, numbers] : alive) {
        for (const QStringList* values : {&texts, &numbers}) {
            for (const QString& raw : *values) {
                const QString value = raw.trimmed();
                if (value.isEmpty()) continue;
                addForms(value, forms.values);
                wordsOf(value, words);
                // Digits four at a time only of an identification or a telephone: those of an
                // address or a name say little of anyone and would blank the line's own figures.
                if (values == &numbers) digitWindowsOf(value, forms.digitWindows);
            }
        }
    }
    for (const QString& word : words) addForms(word, forms.words);
    const auto longestFirst = [](const QString& a, const QString& b) { return a.size() > b.size(); };
    std::sort(forms.values.begin(), forms.values.end(), longestFirst);
    std::sort(forms.words.begin(), forms.words.end(), longestFirst);
    return forms;
}

// The leaf fields of a request or an rFE document that hold the store's own data, the document's
// dates, amounts and codes: nothing of the receiver (whose fields are masked by structure first).
const QString& ownFieldKeys() {
    static const QString keys = QStringLiteral(
        "(?:dcantCodInt|dcodCPBScmp|dcodProd|dcodUbi|dcoordEm|dcorElectEmi|dcorreg|dcuferef|ddescProd|"
        "ddirecEm|ddistr|ddv|denvFE|dfechaDFRef|dfechaEm|dinfEmFE|dnombEm|dnombEmRef|dnroDF|dnroItems|"
        "dprItem|dprUnit|dprUnitDesc|dprov|dptoFacDF|druc|dsecItem|dsucEm|dtasaITBMS|dtfnEm|dtipoRuc|"
        "dtotGravado|dtotITBMS|dtotNeto|dtotRec|dvalITBMS|dvalTotItem|dverForm|dvlrCuota|dvtot|dvtotItems|"
        "dgtin|dgtinInv|fechaCompleta|iamb|idest|idoc|ientCAFE|iformCAFE|iformaPago|inatOp|iproGen|ipzPag|"
        "itipoOp|itipoSuc|itipoTranVenta|itpEmis)");
    return keys;
}

// Where the values of those fields lie in `text`, in order and apart: in JSON (also escaped inside a
// JSON text), quoted or as numbers, and in XML.
std::vector<std::pair<qsizetype, qsizetype>> ownFieldValues(const QString& text) {
    static const std::vector<QRegularExpression> shapes = [] {
        const auto caseless = QRegularExpression::CaseInsensitiveOption;
        const QString& keys = ownFieldKeys();
        return std::vector<QRegularExpression>{
            QRegularExpression(
                QStringLiteral(R"re((?<!\\)")re") + keys +
                    QStringLiteral(R"re("\s*:\s*(?|"((?:[^"\\]|\\.)*)"|(-?[0-9][0-9.eE+-]*)))re"),
                caseless),
            QRegularExpression(
                QStringLiteral(R"re(\\")re") + keys +
                    QStringLiteral(
                        R"re(\\"\s*:\s*(?|\\"((?:[^"\\]|\\\\\\"|\\\\|\\[^"\\])*)\\"|(-?[0-9][0-9.eE+-]*)))re"),
                caseless),
            QRegularExpression(QStringLiteral(R"re(<((?:[\w.-]+:)?)re") + keys +
                                   QStringLiteral(R"re()(?:\s[^>]*)?>([^<]*)</\1)re"),
                               caseless),
        };
    }();
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const int group = shape == 2 ? 2 : 1;
        auto it = shapes[shape].globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            if (match.capturedLength(group) > 0)
                spans.emplace_back(match.capturedStart(group), match.capturedEnd(group));
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

QString escapeLineBreaks(QString text) {
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

void reportLogFailure(const QString& what) {
    // The developer log, never our own logger: a failing file must not feed itself.
    qWarning().noquote() << "Application log:" << what;
}

}  // namespace

QString logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::ALL:
            return QStringLiteral("ALL");
        case LogLevel::FINEST:
            return QStringLiteral("FINEST");
        case LogLevel::FINER:
            return QStringLiteral("FINER");
        case LogLevel::FINE:
            return QStringLiteral("FINE");
        case LogLevel::CONFIG:
            return QStringLiteral("CONFIG");
        case LogLevel::INFO:
            return QStringLiteral("INFO");
        case LogLevel::WARNING:
            return QStringLiteral("WARNING");
        case LogLevel::SEVERE:
            return QStringLiteral("SEVERE");
        case LogLevel::SHOUT:
            return QStringLiteral("SHOUT");
        case LogLevel::OFF:
            return QStringLiteral("OFF");
    }
    return QString::number(static_cast<int>(level));
}

Logger& Logger::named(const QString& name) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto& slot = s.loggers[name];
    if (!slot) slot = std::make_unique<Logger>(name);
    return *slot;
}

void Logger::setRootLevel(LogLevel level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.rootLevel = level;
}

LogLevel Logger::rootLevel() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.rootLevel;
}

bool Logger::isLoggable(LogLevel level) {
    const LogLevel root = rootLevel();
    return root != LogLevel::OFF && static_cast<int>(level) >= static_cast<int>(root);
}

int Logger::subscribe(Listener listener) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const int id = s.nextListenerId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Logger::unsubscribe(int id) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.listeners, [id](const auto& entry) { return entry.first == id; });
}

void Logger::log(LogLevel level, const QString& message, std::optional<QString> error,
                 std::optional<QString> stack) {
    if (!isLoggable(level)) return;
    try {
        deliver(LogRecord{std::chrono::system_clock::now(), level, _name, message, std::move(error),
                          std::move(stack)});
    } catch (...) {
    }
}

void Logger::severe(const QString& m, std::optional<QString> e, std::optional<QString> s) {
    log(LogLevel::SEVERE, m, std::move(e), std::move(s));
}
void Logger::warning(const QString& m, std::optional<QString> e, std::optional<QString> s) {
    log(LogLevel::WARNING, m, std::move(e), std::move(s));
}
void Logger::info(const QString& m, std::optional<QString> e, std::optional<QString> s) {
    log(LogLevel::INFO, m, std::move(e), std::move(s));
}
void Logger::fine(const QString& m, std::optional<QString> e, std::optional<QString> s) {
    log(LogLevel::FINE, m, std::move(e), std::move(s));
}
void Logger::shout(const QString& m, std::optional<QString> e, std::optional<QString> s) {
    log(LogLevel::SHOUT, m, std::move(e), std::move(s));
}

Logger& appLog() {
    static Logger& logger = Logger::named(QStringLiteral("logs_kestrova"));
    return logger;
}

QString errorText(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? QString::fromLatin1(typeid(error).name()) : text;
}

namespace {

// The masking of one text, with the personal data that was alive when it was logged.
QString redactWith(const QString& text, const AlivePersonalData& alive) {
    QString out = text;
    for (const auto& rule : redactionRules()) out = maskMatches(out, rule);
    const PersonalForms personal = personalDataForms(alive);
    if (personal.values.isEmpty()) return out;
    const auto maskPersonal = [&personal](QString& part) {
        for (const QString& form : personal.values) maskOccurrences(part, form, form.size() < 3);
        for (const QString& form : personal.words) maskOccurrences(part, form, true);
        maskDigitRuns(part, personal.digitWindows);
    };
    // The document's own fields are left as they are; the rest is where a receiver may be quoted.
    QString result;
    qsizetype last = 0;
    for (const auto& [start, end] : ownFieldValues(out)) {
        QString part = out.mid(last, start - last);
        maskPersonal(part);
        result += part;
        result += QStringView(out).mid(start, end - start);
        last = end;
    }
    QString part = out.mid(last);
    maskPersonal(part);
    result += part;
    return result;
}

QString formatLineWith(const LogRecord& record, const AlivePersonalData& alive) {
    QString line = AppLogger::isoLocalTime(record.time) + QStringLiteral(" [") + logLevelName(record.level) +
                   QStringLiteral("] ") + record.loggerName + QStringLiteral(": ") +
                   escapeLineBreaks(redactWith(record.message, alive));
    if (record.error)
        line += QStringLiteral(" | error: ") + escapeLineBreaks(redactWith(*record.error, alive));
    if (record.stackTrace) line += u'\n' + redactWith(*record.stackTrace, alive);
    line += u'\n';
    return line;
}

}  // namespace

QString redactSecrets(const QString& text) {
    return redactWith(text, alivePersonalData());
}

LogPersonalData::LogPersonalData(const QStringList& texts, const QStringList& numbers) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    _id = s.nextPersonalDataId++;
    s.personalData.emplace(_id, std::pair{texts, numbers});
}

namespace {

void textsOf(const nlohmann::ordered_json& value, QStringList& out) {
    if (value.is_string()) out << QString::fromStdString(value.get<std::string>());
    if (value.is_array())
        for (const nlohmann::ordered_json& item : value) textsOf(item, out);
}

// The receiver's texts (name, e-mail, address) and numbers (tax number or foreign id, telephone).
std::pair<QStringList, QStringList> receiverValues(const nlohmann::ordered_json& request) {
    QStringList texts, numbers;
    if (!request.is_object()) return {};
    const auto gdgen = request.find("gdgen");
    if (gdgen == request.end() || !gdgen->is_object()) return {};
    const auto rec = gdgen->find("gdatRec");
    if (rec == gdgen->end() || !rec->is_object()) return {};
    for (const char* key : {"dnombRec", "dcorElectRec", "ddirecRec"}) {
        if (const auto found = rec->find(key); found != rec->end()) textsOf(*found, texts);
    }
    if (const auto found = rec->find("dtfnRec"); found != rec->end()) textsOf(*found, numbers);
    for (const auto& [group, key] : {std::pair{"grucRec", "druc"}, std::pair{"gidExt", "didExt"}}) {
        const auto found = rec->find(group);
        if (found == rec->end() || !found->is_object()) continue;
        if (const auto value = found->find(key); value != found->end()) textsOf(*value, numbers);
    }
    texts.removeAll(QStringLiteral("CONSUMIDOR FINAL"));
    return {texts, numbers};
}

}  // namespace

LogPersonalData LogPersonalData::ofReceiver(const nlohmann::ordered_json& request) {
    const auto [texts, numbers] = receiverValues(request);
    return LogPersonalData(texts, numbers);
}

LogPersonalData::~LogPersonalData() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.personalData.erase(_id);
}

QString AppLogger::_logFile;
std::unique_ptr<QFile> AppLogger::_sink;
qint64 AppLogger::_size = 0;
bool AppLogger::_failureReported = false;
std::optional<int> AppLogger::_subscription;

namespace {

// A record waiting for the writer: its line is made there (the masking is the costly part), with
// the personal data that was alive when it was logged; or a line made already.
struct QueuedRecord {
    std::optional<LogRecord> record;
    AlivePersonalData personal;
    QByteArray line;

    QByteArray take() { return record ? formatLineWith(*record, personal).toUtf8() : std::move(line); }
};

// What waits for the writer, in the order it was logged.
struct WriteQueue {
    std::mutex lock;
    std::vector<QueuedRecord> lines;
    bool batchPosted = false;
};

WriteQueue& writeQueue() {
    static WriteQueue queue;
    return queue;
}

// Queues one entry and has it written: by the worker for the window's thread, at once elsewhere.
void queueRecord(QueuedRecord entry);

// Held while the file is written, opened, rotated or closed: batches keep their order and a rotation
// runs once.
std::mutex& writerLock() {
    static std::mutex lock;
    return lock;
}

// The window's thread hands its lines to the worker; at the application's end, and on any other
// thread, they are written at once.
bool onTheWindowsThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && !QCoreApplication::closingDown() &&
           QThread::currentThread() == application->thread();
}

template <typename F>
QCoro::Task<void> offTheWindow(F body) {
    if (!onTheWindowsThread()) {
        body();
        co_return;
    }
    QCoro::Task<void> done = onWorker(std::move(body));
    co_await std::move(done);
}

void flushAtExit() {
    AppLogger::flush();
}

}  // namespace

QCoro::Task<void> AppLogger::init() {
    // INFO, so that what became of each document and print is there for support; FINE and below
    // (progress) stay out.
    Logger::setRootLevel(LogLevel::INFO);
    if (!_subscription) {
        _subscription = Logger::subscribe([](const LogRecord& record) { _writeRecord(record); });
    }
    co_await _initFileSink();
}

QString AppLogger::_logsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
}

QCoro::Task<void> AppLogger::_initFileSink() {
    // What is left at the end is written then: by the application's own end, or by the process's.
    static const bool registered = [] {
        writeQueue();
        writerLock();
        std::atexit(flushAtExit);
        return true;
    }();
    (void)registered;
    if (QCoreApplication::instance()) qAddPostRoutine(flushAtExit);
    QCoro::Task<void> opened = offTheWindow([dir = _logsDir()] { _openFile(dir); });
    co_await std::move(opened);
}

void AppLogger::_openFile(const QString& dir) {
    const std::filesystem::path dirPath = QFileInfo(dir).filesystemAbsoluteFilePath();
    std::error_code failure;
    std::filesystem::create_directories(dirPath, failure);
    if (failure) throw std::filesystem::filesystem_error("Cannot create the logs folder", dirPath, failure);
    std::filesystem::permissions(dirPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, failure);

    flush();  // what an earlier sink still had queued goes to it
    std::lock_guard writing(writerLock());
    _closeSink();
    _logFile = dir + QStringLiteral("/app.log");
    _failureReported = false;
    if (_openSink(QIODevice::WriteOnly | QIODevice::Append))
        _writeBytes((startLine(std::chrono::system_clock::now()) + u'\n').toUtf8());
}

QCoro::Task<void> AppLogger::_checkRotation() {
    QString failure;
    QCoro::Task<void> checked = offTheWindow([&failure] {
        std::lock_guard writing(writerLock());
        failure = _rotateIfDue();
    });
    co_await std::move(checked);
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

QString AppLogger::logFilePath() {
    return _logFile;
}

QString AppLogger::isoLocalTime(std::chrono::system_clock::time_point time, QChar separator) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto micros = duration_cast<microseconds>(time - seconds).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds.time_since_epoch().count(), Qt::LocalTime);
    const QDate date = local.date();
    const QTime clock = local.time();
    QString text = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()) + separator +
                   QString::asprintf("%02d:%02d:%02d.%03d", clock.hour(), clock.minute(), clock.second(),
                                     int(micros / 1000));
    if (micros % 1000 != 0) text += QString::asprintf("%03d", int(micros % 1000));
    return text;
}

QString AppLogger::startLine(std::chrono::system_clock::time_point time) {
    return QStringLiteral("--- App start ") + isoLocalTime(time, u' ') + QStringLiteral(" ---");
}

QString AppLogger::formatLine(const LogRecord& record) {
    return formatLineWith(record, alivePersonalData());
}

void AppLogger::resetForTesting() {
    flush();
    {
        std::lock_guard writing(writerLock());
        _closeSink();
        _logFile.clear();
        _failureReported = false;
    }
    if (_subscription) Logger::unsubscribe(*_subscription);
    _subscription.reset();
    Logger::setRootLevel(LogLevel::INFO);
}

void AppLogger::_writeRecord(const LogRecord& record) {
    queueRecord(QueuedRecord{record, alivePersonalData(), {}});
}

void AppLogger::_queue(QByteArray line) {
    queueRecord(QueuedRecord{std::nullopt, {}, std::move(line)});
}

namespace {

void queueRecord(QueuedRecord entry) {
    auto& queue = writeQueue();
    bool post = false;
    {
        std::lock_guard queued(queue.lock);
        queue.lines.push_back(std::move(entry));
        post = !std::exchange(queue.batchPosted, true);
    }
    if (!onTheWindowsThread()) {
        AppLogger::flush();
        return;
    }
    if (post) workerThread().post([] { AppLogger::flush(); });
}

}  // namespace

void AppLogger::flush() {
    std::lock_guard writing(writerLock());
    std::vector<QueuedRecord> batch;
    {
        auto& queue = writeQueue();
        std::lock_guard queued(queue.lock);
        batch.swap(queue.lines);
        queue.batchPosted = false;
    }
    // The size is checked before each record as if the records before it were written: the record
    // that finds the file at the limit goes first into the new file. The records between two such
    // checks go in one write.
    QByteArray pending;
    for (std::size_t at = 0; at < batch.size(); ++at) {
        if (_sink && _size + pending.size() >= kRotateAtBytes) {
            _writeBytes(std::exchange(pending, {}));
            const QString failure = _rotateIfDue();
            if (!failure.isEmpty()) {
                reportLogFailure(failure);
                // Still over the limit: the rest goes to the old file, and the next batch tries again.
                for (; at < batch.size(); ++at) pending += batch[at].take();
                break;
            }
        }
        pending += batch[at].take();
    }
    _writeBytes(pending);
}

void AppLogger::_writeBytes(const QByteArray& bytes) {
    if (!_sink || bytes.isEmpty()) return;
    const qint64 written = _sink->write(bytes);
    if (written > 0) _size += written;
    if (written == bytes.size() && _sink->flush()) {
        _failureReported = false;
        return;
    }
    // One report per run of failures, so a full disk does not flood the developer log.
    if (!_failureReported)
        reportLogFailure(QStringLiteral("cannot write %1: %2").arg(_logFile, _sink->errorString()));
    _failureReported = true;
}

bool AppLogger::_openSink(QIODevice::OpenMode mode) {
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    auto file = std::make_unique<QFile>(_logFile);
    if (!file->open(mode | QIODevice::Unbuffered, ownerOnly)) {
        if (!_failureReported)
            reportLogFailure(QStringLiteral("cannot open %1: %2").arg(_logFile, file->errorString()));
        _failureReported = true;
        _sink.reset();
        _size = 0;
        return false;
    }
    file->setPermissions(ownerOnly);  // a file made before keeps its old mode otherwise
    // The one look at the file's size: from here on the writer counts what it writes.
    _size = file->size();
    _sink = std::move(file);
    return true;
}

void AppLogger::_closeSink() {
    if (!_sink) return;
    _sink->flush();
    _sink->close();
    _sink.reset();
    _size = 0;
}

QString AppLogger::_rotatedPath(int number) {
    const QFileInfo current(_logFile);
    return current.dir().filePath(QStringLiteral("app_%1.log").arg(number));
}

QString AppLogger::_rotateIfDue() {
    if (_logFile.isEmpty() || !_sink || _size < kRotateAtBytes) return {};

    _closeSink();
    QString failure;
    const auto remove = [&failure](const QString& path) {
        QFile file(path);
        if (failure.isEmpty() && file.exists() && !file.remove()) {
            failure = QStringLiteral("cannot delete %1: %2").arg(path, file.errorString());
        }
    };
    const auto rename = [&failure](const QString& from, const QString& to) {
        QFile file(from);
        if (failure.isEmpty() && file.exists() && !file.rename(to)) {
            failure = QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, file.errorString());
        }
    };
    remove(_rotatedPath(kRotatedFiles));
    for (int number = kRotatedFiles - 1; number >= 1; --number)
        rename(_rotatedPath(number), _rotatedPath(number + 1));
    rename(_logFile, _rotatedPath(1));

    // "app.log" moves last: after a failure it is still there and over the limit, so the line goes
    // to it and the next record tries the rotation again.
    _openSink(failure.isEmpty() ? QIODevice::WriteOnly | QIODevice::Truncate
                                : QIODevice::WriteOnly | QIODevice::Append);
    return failure;
}
