#pragma once

// The one schema mechanism of the local database. Each record class declares its collection (or
// embedded) schema once, from member pointers; table creation, writing, reading back, queries and the
// single-property reads all come from that declaration.
//
//   const CollectionSchema<GastoModel>& GastoModel::schema() {
//       static const CollectionSchema<GastoModel> s = [] {
//           CollectionSchema<GastoModel> s("GastoModel", -1802705677968523957);
//           s.id(&GastoModel::id)
//               .property("cantidad", &GastoModel::cantidad)
//               .property("esSincronizado", &GastoModel::esSincronizado, true)  // value when absent
//               .property("hechoEn", &GastoModel::hechoEn);
//           return s;
//       }();
//       return s;
//   }
//
// Property indexes are positions in the code-unit order of the property names, whatever the order of
// declaration.

#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/stored_types.h"

struct StoredRow {
    int64_t id;
    std::vector<SqlValue> columns;  // properties in index order, then links
};

struct PropertyInfo {
    QString name;
    int index = 0;
    StoredType type = StoredType::Long;
    bool nullable = false;
    // The stored form of the value read when a stored object lacks the property; it is the column's
    // default, so rows written before the property existed read (and filter) the same way.
    SqlValue absentStored;
};

struct IndexInfo {
    QString property;
    int64_t indexId = 0;
    bool unique = false;
    bool hash = true;
    bool caseSensitive = true;
    // Further columns kept in the index after the property, so that queries reading only them are
    // answered from the index without visiting the table.
    std::vector<QString> carried = {};
};

struct LinkInfo {
    QString name;
    int64_t linkId = 0;
    QString targetName;
};

class SchemaInfo;

// Where the records that links point to are read from: the open database gives the stored row of a
// record of another collection, or none when no record has that id.
class LinkedRows {
  public:
    virtual std::optional<StoredRow> linkedRow(const SchemaInfo& target, int64_t id) = 0;

  protected:
    ~LinkedRows() = default;
};

class SchemaInfo {
  public:
    SchemaInfo(QString name, int64_t schemaId) : _name(std::move(name)), _schemaId(schemaId) {}
    virtual ~SchemaInfo() = default;

    const QString& name() const { return _name; }
    int64_t schemaId() const { return _schemaId; }
    bool idNullable() const { return _idNullable; }
    virtual int propertyCount() const = 0;
    virtual const PropertyInfo& propertyAt(int index) const = 0;
    const PropertyInfo* findProperty(const QString& name) const;
    // The property by index; an index the schema lacks fails with "Unknown property with id ".
    const PropertyInfo& requireProperty(int index) const;
    const PropertyInfo& requireProperty(const QString& name) const;
    const std::vector<IndexInfo>& indexes() const { return _indexes; }
    const std::vector<LinkInfo>& links() const { return _links; }
    const LinkInfo* findLink(const QString& name) const;
    // Names of the embedded schemas that the properties use.
    const std::vector<QString>& embeddedSchemas() const { return _embedded; }
    // The text properties a text search of the collection looks in, kept in a trigram index; empty
    // when the collection has none.
    const std::vector<QString>& searchedText() const { return _searchedText; }
    // A collection that database files written before it existed lack: such a file is still taken
    // (a restore), and opening it creates the collection empty.
    bool addedLater() const { return _addedLater; }

  protected:
    QString _name;
    int64_t _schemaId;
    bool _idNullable = false;
    std::vector<IndexInfo> _indexes;
    std::vector<LinkInfo> _links;
    std::vector<QString> _embedded;
    std::vector<QString> _searchedText;
    bool _addedLater = false;
};

// A single link to one record of another collection, stored with the record.
template <typename Target>
struct Link {
    std::optional<int64_t> targetId;
    std::optional<Target> value;  // loaded when the record is read

    void set(const Target& target) {
        value = target;
        targetId = Target::schema().getId(target);
    }
    void reset() {
        value.reset();
        targetId.reset();
    }
    bool operator==(const Link& o) const { return targetId == o.targetId; }
};

namespace schema_detail {

template <typename F>
struct IsVectorOfEmbedded : std::false_type {};
template <EmbeddedRecord E>
struct IsVectorOfEmbedded<std::vector<E>> : std::true_type {
    using Element = E;
};
template <typename F>
struct IsVectorOfEmbedded<std::optional<F>> : IsVectorOfEmbedded<F> {};

template <typename T>
struct Property : PropertyInfo {
    std::function<SqlValue(const T&)> encode;
    std::function<void(T&, const SqlValue&)> decode;
    std::function<DbValue(const SqlValue&)> decodeValue;
    std::function<void(const T&, ordered_json&)> toStored;
    std::function<void(T&, const ordered_json&)> fromStored;
    std::function<DbValue(const ordered_json&)> storedValue;
};

template <typename T>
class TypedSchema : public SchemaInfo {
  public:
    using SchemaInfo::SchemaInfo;

    int propertyCount() const override { return int(_props.size()); }
    const PropertyInfo& propertyAt(int index) const override { return requireTyped(index); }
    const Property<T>& typedAt(int index) const { return requireTyped(index); }

  protected:
    template <typename F>
    void addProperty(const QString& name, F T::*member, F absentValue) {
        using Tr = StoredTraits<F>;
        Property<T> p;
        p.name = name;
        p.type = Tr::type;
        p.nullable = Tr::nullable;
        p.absentStored = Tr::encode(absentValue);
        p.encode = [member](const T& r) { return Tr::encode(r.*member); };
        p.decode = [member, absentValue](T& r, const SqlValue& s) { r.*member = Tr::decode(s, absentValue); };
        p.decodeValue = [absentValue](const SqlValue& s) { return Tr::toValue(Tr::decode(s, absentValue)); };
        const std::string key = name.toStdString();
        p.toStored = [member, key](const T& r, ordered_json& o) { o[key] = Tr::toJson(r.*member); };
        p.fromStored = [member, key, absentValue](T& r, const ordered_json& o) {
            auto it = o.find(key);
            r.*member = it == o.end() ? absentValue : Tr::fromJson(*it, absentValue);
        };
        p.storedValue = [key, absentValue](const ordered_json& o) {
            auto it = o.find(key);
            return Tr::toValue(it == o.end() ? absentValue : Tr::fromJson(*it, absentValue));
        };
        if constexpr (IsVectorOfEmbedded<F>::value) {
            const QString embedded = IsVectorOfEmbedded<F>::Element::schema().name();
            if (std::find(_embedded.begin(), _embedded.end(), embedded) == _embedded.end())
                _embedded.push_back(embedded);
        }
        if (findProperty(name))
            throw DatabaseError("Propiedad repetida en el esquema " + _name + ": " + name);
        auto at = std::lower_bound(_props.begin(), _props.end(), name,
                                   [](const Property<T>& a, const QString& n) { return a.name < n; });
        _props.insert(at, std::move(p));
        for (int i = 0; i < int(_props.size()); ++i) _props[i].index = i;
    }

    const Property<T>& requireTyped(int index) const {
        if (index < 0 || index >= int(_props.size()))
            throw DatabaseError("Unknown property with id " + QString::number(index));
        return _props[index];
    }

    std::vector<Property<T>> _props;
};

}  // namespace schema_detail

template <typename T>
class CollectionSchema : public schema_detail::TypedSchema<T> {
    using Base = schema_detail::TypedSchema<T>;

  public:
    CollectionSchema(QString name, int64_t schemaId) : Base(std::move(name), schemaId) {}

    CollectionSchema& id(int64_t T::*member) {
        _getId = [member](const T& r) { return r.*member; };
        _setId = [member](T& r, int64_t v) { r.*member = v; };
        this->_idNullable = false;
        return *this;
    }
    // A nullable id: none means "number me on the first write".
    CollectionSchema& id(std::optional<int64_t> T::*member) {
        _getId = [member](const T& r) { return (r.*member).value_or(kAutoIncrement); };
        _setId = [member](T& r, int64_t v) { r.*member = v; };
        this->_idNullable = true;
        return *this;
    }
    template <typename F>
    CollectionSchema& property(const QString& name, F T::*member) {
        this->addProperty(name, member, StoredTraits<F>::absent());
        return *this;
    }
    // A property whose value when absent is the field's constructor default.
    template <typename F, typename V>
    CollectionSchema& property(const QString& name, F T::*member, V absentValue) {
        this->addProperty(name, member, F(absentValue));
        return *this;
    }
    CollectionSchema& index(const QString& property, int64_t indexId, bool unique, bool hash = true,
                            bool caseSensitive = true) {
        this->requireProperty(property);
        this->_indexes.push_back(IndexInfo{property, indexId, unique, hash, caseSensitive});
        return *this;
    }
    // The text properties that Filter::textSearch looks in, through a trigram index of their folded text.
    CollectionSchema& searchedText(std::vector<QString> properties) {
        for (const QString& p : properties) this->requireProperty(p);
        this->_searchedText = std::move(properties);
        return *this;
    }
    CollectionSchema& addedLater() {
        this->_addedLater = true;
        return *this;
    }
    // An ordered (not unique) index on `property` that also carries the `carried` properties.
    CollectionSchema& coveringIndex(const QString& property, int64_t indexId, std::vector<QString> carried) {
        this->requireProperty(property);
        for (const QString& c : carried) this->requireProperty(c);
        this->_indexes.push_back(IndexInfo{property, indexId, false, false, true, std::move(carried)});
        return *this;
    }
    template <typename Target>
    CollectionSchema& link(const QString& name, int64_t linkId, Link<Target> T::*member) {
        this->_links.push_back(LinkInfo{name, linkId, Target::schema().name()});
        TypedLink l;
        l.encode = [member](const T& r) -> SqlValue {
            const Link<Target>& link = r.*member;
            std::optional<int64_t> id = link.targetId;
            if (link.value) {
                const int64_t own = Target::schema().getId(*link.value);
                if (own != kAutoIncrement) id = own;
            }
            return id ? SqlValue(*id) : SqlValue(SqlNull{});
        };
        l.decode = [member](T& r, const SqlValue& s) {
            Link<Target>& link = r.*member;
            link.value.reset();
            if (auto* i = std::get_if<int64_t>(&s))
                link.targetId = *i;
            else
                link.targetId.reset();
        };
        l.load = [member](T& r, LinkedRows& rows) { loadLink<Target>(r.*member, rows); };
        _typedLinks.push_back(std::move(l));
        return *this;
    }

    int64_t getId(const T& r) const { return _getId(r); }
    void setId(T& r, int64_t id) const { _setId(r, id); }
    // The stored form of every property, in index order.
    std::vector<SqlValue> encode(const T& r) const {
        std::vector<SqlValue> out;
        out.reserve(this->_props.size());
        for (const auto& p : this->_props) out.push_back(p.encode(r));
        return out;
    }
    std::vector<SqlValue> encodeLinks(const T& r) const {
        std::vector<SqlValue> out;
        for (const auto& l : _typedLinks) out.push_back(l.encode(r));
        return out;
    }
    // Builds the record from its stored columns: id, the properties in index order, then the links.
    T decode(int64_t id, const std::vector<SqlValue>& columns) const {
        T r{};
        for (size_t i = 0; i < this->_props.size(); ++i) this->_props[i].decode(r, columns[i]);
        for (size_t i = 0; i < _typedLinks.size(); ++i)
            _typedLinks[i].decode(r, columns[this->_props.size() + i]);
        _setId(r, id);
        return r;
    }
    DbValue decodeProperty(int index, const SqlValue& column) const {
        return this->typedAt(index).decodeValue(column);
    }
    // Reads the records the links of `r` point to, with their own links.
    void loadLinks(T& r, LinkedRows& rows) const {
        for (const auto& l : _typedLinks) l.load(r, rows);
    }

  private:
    struct TypedLink {
        std::function<SqlValue(const T&)> encode;
        std::function<void(T&, const SqlValue&)> decode;
        std::function<void(T&, LinkedRows&)> load;
    };
    template <typename Target>
    static void loadLink(Link<Target>& link, LinkedRows& rows) {
        link.value.reset();
        if (!link.targetId) return;
        const CollectionSchema<Target>& target = Target::schema();
        std::optional<StoredRow> row = rows.linkedRow(target, *link.targetId);
        if (!row) return;
        Target value = target.decode(row->id, row->columns);
        target.loadLinks(value, rows);
        link.value = std::move(value);
    }

    std::function<int64_t(const T&)> _getId;
    std::function<void(T&, int64_t)> _setId;
    std::vector<TypedLink> _typedLinks;
};

template <typename E>
class EmbeddedSchema : public schema_detail::TypedSchema<E> {
    using Base = schema_detail::TypedSchema<E>;

  public:
    static constexpr bool kEmbedded = true;
    EmbeddedSchema(QString name, int64_t schemaId) : Base(std::move(name), schemaId) {}

    template <typename F>
    EmbeddedSchema& property(const QString& name, F E::*member) {
        this->addProperty(name, member, StoredTraits<F>::absent());
        return *this;
    }
    template <typename F, typename V>
    EmbeddedSchema& property(const QString& name, F E::*member, V absentValue) {
        this->addProperty(name, member, F(absentValue));
        return *this;
    }

    ordered_json toStored(const E& e) const {
        ordered_json o = ordered_json::object();
        for (const auto& p : this->_props) p.toStored(e, o);
        return o;
    }
    E fromStored(const ordered_json& o) const {
        E e{};
        if (!o.is_object()) stored::wrongStoredForm("objeto incrustado");
        for (const auto& p : this->_props) p.fromStored(e, o);
        return e;
    }
    // Reads one property of a stored embedded object by its index.
    DbValue deserializeProp(const ordered_json& o, int index) const {
        return this->typedAt(index).storedValue(o);
    }
};
