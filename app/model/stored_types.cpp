#include "model/stored_types.h"

#include <QStringDecoder>
#include <QtEndian>
#include <ctime>

namespace stored {

QString decodeText(const QByteArray& utf8) {
    // Keep a leading byte-order mark as a character: the stored text is given back as it was.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(utf8);
    if (decoder.hasError()) throw DatabaseFormatError("Texto almacenado con UTF-8 no válido");
    return text;
}

SqlValue textValue(const QString& s) {
    return SqlText{s.toUtf8()};
}

QString sqlLiteral(const SqlValue& v) {
    struct {
        QString operator()(const SqlNull&) const { return "NULL"; }
        QString operator()(int64_t i) const { return QString::number(i); }
        QString operator()(double d) const { return QString::number(d, 'g', 17); }
        QString operator()(const SqlText& t) const {
            QString s = QString::fromUtf8(t.utf8);
            s.replace("'", "''");
            return "'" + s + "'";
        }
        QString operator()(const SqlBlob& b) const {
            return "X'" + QString::fromLatin1(b.bytes.toHex()) + "'";
        }
    } visitor;
    return std::visit(visitor, v);
}

int64_t toMicros(const QDateTime& t) {
    return t.toMSecsSinceEpoch() * 1000;
}

namespace {

// With TZ unset, the C library looks at /etc/localtime again (two stat calls) for every local time
// it converts, which is most of the cost of decoding a list of dated records. Naming that same file
// in TZ gives the same zone and lets it be read once. A TZ set by the user is left as it is.
void keepLocalZoneLoaded() {
    static const bool once = [] {
        if (!qEnvironmentVariableIsSet("TZ")) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        return true;
    }();
    (void)once;
}

}  // namespace

QDateTime fromMicros(int64_t micros) {
    keepLocalZoneLoaded();
    // Floor division, so instants before the epoch keep their millisecond.
    int64_t ms = micros / 1000;
    if (micros % 1000 < 0) --ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

SqlValue encodeLongList(const std::vector<int64_t>& values) {
    QByteArray bytes(qsizetype(values.size() * 8), Qt::Uninitialized);
    for (size_t i = 0; i < values.size(); ++i) qToLittleEndian<qint64>(values[i], bytes.data() + i * 8);
    return SqlBlob{bytes};
}

std::vector<int64_t> decodeLongList(const SqlValue& v) {
    const auto* blob = std::get_if<SqlBlob>(&v);
    if (!blob || blob->bytes.size() % 8 != 0) wrongStoredForm("lista de enteros");
    std::vector<int64_t> out(size_t(blob->bytes.size() / 8));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint64>(blob->bytes.constData() + i * 8);
    return out;
}

SqlValue encodeStringList(const QStringList& values) {
    ordered_json a = ordered_json::array();
    for (const auto& s : values) a.push_back(s.toStdString());
    return SqlText{QByteArray::fromStdString(a.dump())};
}

QStringList decodeStringList(const SqlValue& v) {
    const ordered_json a = decodeJsonText(v);
    if (!a.is_array()) wrongStoredForm("lista de textos");
    QStringList out;
    for (const auto& e : a) {
        if (!e.is_string()) wrongStoredForm("lista de textos");
        out.push_back(QString::fromStdString(e.get<std::string>()));
    }
    return out;
}

ordered_json decodeJsonText(const SqlValue& v) {
    const auto* text = std::get_if<SqlText>(&v);
    if (!text) wrongStoredForm("lista");
    try {
        return ordered_json::parse(text->utf8.constData(), text->utf8.constData() + text->utf8.size());
    } catch (const ordered_json::exception&) {
        // nlohmann refuses invalid UTF-8 too, so this also covers broken text inside a list.
        throw DatabaseFormatError("Lista almacenada con formato no válido");
    }
}

SqlValue encodeFilterValue(StoredType type, const DbValue& value, const QString& property) {
    if (std::holds_alternative<std::monostate>(value)) {
        switch (type) {
            case StoredType::Long:
            case StoredType::DateTime:
                return kAutoIncrement;
            case StoredType::Bool:
                return int64_t(0);
            default:
                return SqlNull{};
        }
    }
    const auto wrong = [&]() -> SqlValue {
        throw DatabaseError("Valor de filtro de otro tipo para la propiedad " + property);
    };
    switch (type) {
        case StoredType::Long:
            if (auto* i = std::get_if<int64_t>(&value)) return *i;
            return wrong();
        case StoredType::Double:
            if (auto* d = std::get_if<double>(&value)) return StoredTraits<double>::encode(*d);
            if (auto* i = std::get_if<int64_t>(&value)) return double(*i);
            return wrong();
        case StoredType::Bool:
            if (auto* b = std::get_if<bool>(&value)) return StoredTraits<bool>::encode(*b);
            return wrong();
        case StoredType::DateTime:
            if (auto* t = std::get_if<QDateTime>(&value)) return StoredTraits<QDateTime>::encode(*t);
            return wrong();
        case StoredType::String:
            if (auto* s = std::get_if<QString>(&value)) return textValue(*s);
            return wrong();
        default:
            return wrong();
    }
}

void wrongStoredForm(const char* what) {
    throw DatabaseFormatError(QStringLiteral("Valor almacenado que no es %1").arg(QLatin1String(what)));
}

}  // namespace stored
