#include "service/storage/query_filter.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

#include "model/database_error.h"
#include "model/schema.h"
#include "service/storage/db_handle.h"
#include "service/storage/sqlite_contains.h"
#include "service/storage/text_index.h"

struct Filter::Node {
    enum class Kind { All, Compare, Between, Contains, TextSearch, IsNull, IdEqual, Link, And, Or, Not } kind;
    QString property;
    QString op;
    DbValue value;
    DbValue upper;
    bool includeLower = true;
    bool includeUpper = true;
    std::optional<QString> text;
    int64_t id = 0;
    std::vector<Filter> children;
};

namespace {
std::shared_ptr<Filter::Node> node(Filter::Node::Kind kind) {
    auto n = std::make_shared<Filter::Node>();
    n->kind = kind;
    return n;
}
bool isNoneValue(const DbValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (auto* d = std::get_if<double>(&v)) return std::isnan(*d);
    return false;
}
}  // namespace

Filter Filter::all() {
    return Filter(node(Node::Kind::All));
}

Filter Filter::equalTo(const QString& property, DbValue value) {
    if (isNoneValue(value)) return isNull(property);
    auto n = node(Node::Kind::Compare);
    n->property = property;
    n->op = "=";
    n->value = std::move(value);
    return Filter(n);
}

Filter Filter::notEqualTo(const QString& property, DbValue value) {
    if (isNoneValue(value)) return isNotNull(property);
    auto n = node(Node::Kind::Compare);
    n->property = property;
    n->op = "IS NOT";
    n->value = std::move(value);
    return Filter(n);
}

Filter Filter::contains(const QString& property, const std::optional<QString>& text) {
    auto n = node(Node::Kind::Contains);
    n->property = property;
    n->text = text;
    return Filter(n);
}

namespace {
// The index's end mark: a text holding it is compared row by row.
constexpr QChar kIndexEndMark(0x0003);
// A text whose every trigram is held by at most this many records (or by not many more than its
// rarer ones) is matched as one phrase of the index; past it, the phrase would read a long list of
// positions, and the two rarest trigrams pick the candidates, compared whole.
constexpr int64_t kPhraseRecords = 2000;

std::shared_ptr<Filter::Node> textSearchNode(const std::optional<QString>& text) {
    auto n = node(Filter::Node::Kind::TextSearch);
    if (text && !text->isEmpty()) {
        n->text = foldedForSearch(*text);
        // A phrase of the trigram index answers texts of three characters (code points) or more;
        // shorter ones go through the trigrams beginning with them.
        n->includeLower = n->text->toUcs4().size() >= 3;
        n->includeUpper = n->text->contains(kIndexEndMark);
    }
    return n;
}
}  // namespace

Filter Filter::textSearch(const std::optional<QString>& text) {
    return Filter(textSearchNode(text));
}

Filter Filter::textSearchIn(const QString& property, const std::optional<QString>& text) {
    auto n = textSearchNode(text);
    n->property = property;
    return Filter(n);
}

bool Filter::usesTextIndex() const {
    return usesTextIndex(true);
}

bool Filter::usesTextIndex(bool indexable) const {
    const Node& n = *_node;
    switch (n.kind) {
        case Node::Kind::TextSearch:
            // includeLower: three characters or more; includeUpper: the text holds the end mark.
            return n.text && !n.includeUpper && (n.includeLower || indexable);
        case Node::Kind::Link:
            return false;  // its own query
        case Node::Kind::And:
            return std::any_of(n.children.begin(), n.children.end(),
                               [&](const Filter& c) { return c.usesTextIndex(indexable); });
        case Node::Kind::Or:
        case Node::Kind::Not:
            return std::any_of(n.children.begin(), n.children.end(),
                               [](const Filter& c) { return c.usesTextIndex(false); });
        default:
            return false;
    }
}

bool Filter::onlyTextSearch() const {
    const Node& n = *_node;
    if (n.kind == Node::Kind::TextSearch) return usesTextIndex();
    if (n.kind == Node::Kind::All) return true;
    if (n.kind != Node::Kind::And) return false;
    return std::all_of(n.children.begin(), n.children.end(),
                       [](const Filter& c) { return c.onlyTextSearch(); });
}

bool Filter::matchesAll() const {
    return _node->kind == Node::Kind::All || (_node->kind == Node::Kind::TextSearch && !_node->text);
}

Filter Filter::between(const QString& property, DbValue lower, DbValue upper, bool includeLower,
                       bool includeUpper) {
    auto n = node(Node::Kind::Between);
    n->property = property;
    n->value = std::move(lower);
    n->upper = std::move(upper);
    n->includeLower = includeLower;
    n->includeUpper = includeUpper;
    return Filter(n);
}

Filter Filter::lessThan(const QString& property, DbValue value, bool include) {
    auto n = node(Node::Kind::Compare);
    n->property = property;
    n->op = include ? "<=" : "<";
    n->value = std::move(value);
    return Filter(n);
}

Filter Filter::greaterThan(const QString& property, DbValue value, bool include) {
    auto n = node(Node::Kind::Compare);
    n->property = property;
    n->op = include ? ">=" : ">";
    n->value = std::move(value);
    return Filter(n);
}

Filter Filter::isNull(const QString& property) {
    auto n = node(Node::Kind::IsNull);
    n->property = property;
    return Filter(n);
}

Filter Filter::isNotNull(const QString& property) {
    return !isNull(property);
}

Filter Filter::idEqualTo(int64_t id) {
    auto n = node(Node::Kind::IdEqual);
    n->id = id;
    return Filter(n);
}

Filter Filter::link(const QString& linkName, Filter onTarget) {
    auto n = node(Node::Kind::Link);
    n->property = linkName;
    n->children.push_back(std::move(onTarget));
    return Filter(n);
}

Filter Filter::linkTo(const QString& linkName, int64_t targetId) {
    return link(linkName, idEqualTo(targetId));
}

Filter Filter::operator&&(const Filter& other) const {
    auto n = node(Node::Kind::And);
    n->children = {*this, other};
    return Filter(n);
}

Filter Filter::operator||(const Filter& other) const {
    auto n = node(Node::Kind::Or);
    n->children = {*this, other};
    return Filter(n);
}

Filter Filter::operator!() const {
    auto n = node(Node::Kind::Not);
    n->children = {*this};
    return Filter(n);
}

class Filter::SqlWriter {
  public:
    SqlWriter(const SchemaInfo& schema, DbHandle& handle, std::vector<SqlValue>& binds)
        : _schema(schema), _handle(handle), _binds(binds) {}

    // Under OR or NOT (indexable false) a short text search is compared row by row.
    QString write(const Filter& f, bool indexable) {
        const Node& n = *f._node;
        switch (n.kind) {
            case Node::Kind::All:
                return "1";
            case Node::Kind::Compare:
                return compare(n);
            case Node::Kind::Between:
                return between(n);
            case Node::Kind::Contains:
                return contains(n);
            case Node::Kind::TextSearch:
                return textSearch(n, f.usesTextIndex(indexable));
            case Node::Kind::IsNull:
                return isNull(n);
            case Node::Kind::IdEqual:
                _binds.push_back(n.id);
                return "(id = ?)";
            case Node::Kind::Link:
                return link(n);
            case Node::Kind::And:
            case Node::Kind::Or:
                return junction(f, indexable);
            case Node::Kind::Not:
                if (f.usesTextIndex()) throw DatabaseError("La búsqueda de texto no se niega");
                return "(NOT " + write(n.children.front(), false) + ")";
        }
        return "1";
    }

  private:
    static QString column(const PropertyInfo& p) { return DbHandle::quoted(p.name); }
    QString bind(const PropertyInfo& p, const DbValue& v) {
        _binds.push_back(stored::encodeFilterValue(p.type, v, p.name));
        return QStringLiteral("?");
    }

    QString compare(const Node& n) {
        const PropertyInfo& p = _schema.requireProperty(n.property);
        return "(" + column(p) + " " + n.op + " " + bind(p, n.value) + ")";
    }

    QString between(const Node& n) {
        const PropertyInfo& p = _schema.requireProperty(n.property);
        const QString lo = n.includeLower ? ">=" : ">";
        const QString hi = n.includeUpper ? "<=" : "<";
        const QString c = column(p);
        QString sql = "(" + c + " " + lo + " " + bind(p, n.value);
        return sql + " AND " + c + " " + hi + " " + bind(p, n.upper) + ")";
    }

    QString contains(const Node& n) {
        const PropertyInfo& p = _schema.requireProperty(n.property);
        if (p.type != StoredType::String)
            throw DatabaseError("«contiene» solo se aplica a textos: " + p.name);
        if (!n.text) return "1";
        _binds.push_back(stored::textValue(*n.text));
        return "kv_contains(" + column(p) + ", ?)";
    }

    QString isNull(const Node& n) {
        const PropertyInfo& p = _schema.requireProperty(n.property);
        const QString c = column(p);
        switch (p.type) {
            case StoredType::Long:
            case StoredType::DateTime:
                _binds.push_back(kAutoIncrement);
                return "(" + c + " IS NULL OR " + c + " = ?)";
            case StoredType::Bool:
                return "(" + c + " IS NULL OR " + c + " = 0)";
            default:
                return "(" + c + " IS NULL)";
        }
    }

    QString link(const Node& n) {
        const LinkInfo* l = _schema.findLink(n.property);
        if (!l) throw DatabaseError("Enlace desconocido en " + _schema.name() + ": " + n.property);
        const SchemaInfo* target = _handle.schemaNamed(l->targetName);
        if (!target) throw DatabaseError("Colección desconocida: " + l->targetName);
        return "(" + DbHandle::linkColumn(l->name) + " IN " +
               _handle.idsWhere(*target, n.children.front(), _binds) + ")";
    }

    QString junction(const Filter& f, bool indexable) {
        const Node& n = *f._node;
        const bool isAnd = n.kind == Node::Kind::And;
        if (!isAnd && f.usesTextIndex()) throw DatabaseError("La búsqueda de texto no se combina con «o»");
        QStringList parts;
        for (const auto& c : n.children) parts << write(c, indexable && isAnd);
        return "(" + parts.join(isAnd ? " AND " : " OR ") + ")";
    }

    QString textSearch(const Node& n, bool indexed) {
        if (_schema.searchedText().empty())
            throw DatabaseError("La colección " + _schema.name() + " no tiene búsqueda de texto");
        std::vector<std::size_t> looked;
        for (std::size_t i = 0; i < _schema.searchedText().size(); ++i)
            if (n.property.isEmpty() || _schema.searchedText()[i] == n.property) looked.push_back(i);
        if (looked.empty())
            throw DatabaseError("La búsqueda de texto de " + _schema.name() + " no mira en " + n.property);
        if (!n.text) return "1";
        if (!indexed) return containsCheck(*n.text, looked, false);
        // The index's columns the match looks in: all of them, or the one property's.
        const QString scope =
            n.property.isEmpty() ? QString() : "{" + TextIndex::column(looked.front()) + "} : ";
        // includeLower: three characters or more.
        if (!n.includeLower) return shortTextMatch(*n.text, scope);
        return textMatch(*n.text, scope, looked);
    }

    // The text in the searched properties, or in the index's own copy of them (folded, with the end
    // marks after them, which the text never holds here).
    QString containsCheck(const QString& text, const std::vector<std::size_t>& looked, bool inIndex) {
        QStringList parts;
        for (const std::size_t i : looked) {
            _binds.push_back(stored::textValue(text));
            const QString column =
                inIndex ? TextIndex::table(_schema) + "." + TextIndex::column(i)
                        : DbHandle::quoted(_schema.requireProperty(_schema.searchedText()[i]).name);
            parts << "kv_contains(" + column + ", ?)";
        }
        return "(" + parts.join(" OR ") + ")";
    }

    static QString quotedTerm(QString t) { return "\"" + t.replace('"', "\"\"") + "\""; }
    QString match() const { return TextIndex::table(_schema) + " MATCH ?"; }

    // Every occurrence of a short text begins one of the index's trigrams (the end marks follow the
    // last characters): the records holding any of those are exactly its matches, found through the
    // index's lists in id order however many there are.
    QString shortTextMatch(const QString& text, const QString& scope) {
        const QStringList held = _handle.textIndex().trigramsBeginningWith(_schema, text);
        if (held.isEmpty()) return "0";
        QStringList terms;
        for (const QString& t : held) terms << quotedTerm(t);
        _binds.push_back(stored::textValue(scope + "(" + terms.join(" OR ") + ")"));
        return match();
    }

    // A text of three characters or more, as a phrase of its trigrams or through its rarest ones.
    QString textMatch(const QString& text, const QString& scope, const std::vector<std::size_t>& looked) {
        const QList<uint> points = text.toUcs4();
        QStringList trigrams;
        for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
            const QString trigram =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
            if (!trigrams.contains(trigram)) trigrams << trigram;
        }
        // The index's own counts: a trigram no record holds means no match at all.
        const QHash<QString, int64_t> counts = _handle.textIndex().trigramCounts(_schema, trigrams);
        std::stable_sort(trigrams.begin(), trigrams.end(), [&](const QString& a, const QString& b) {
            return counts.value(a) < counts.value(b);
        });
        if (counts.value(trigrams.front()) == 0) return "0";
        // A phrase of every trigram is exact, but a trigram held by most records (the "750" or "000"
        // of barcodes) makes the index read its whole list. Such a text picks its candidates by its
        // two rarest trigrams instead, and they are then compared whole.
        const int64_t commonest = counts.value(trigrams.back());
        if (trigrams.size() <= 2 || commonest <= std::max(kPhraseRecords, 8 * counts.value(trigrams[1]))) {
            _binds.push_back(stored::textValue(scope + quotedTerm(text)));
            return match();
        }
        _binds.push_back(stored::textValue(scope + "(" + quotedTerm(trigrams[0]) + " AND " +
                                           quotedTerm(trigrams[1]) + ")"));
        return "(" + match() + " AND " + containsCheck(text, looked, true) + ")";
    }

    const SchemaInfo& _schema;
    DbHandle& _handle;
    std::vector<SqlValue>& _binds;
};

QString Filter::toSql(const SchemaInfo& schema, DbHandle& handle, std::vector<SqlValue>& binds) const {
    return SqlWriter(schema, handle, binds).write(*this, true);
}
