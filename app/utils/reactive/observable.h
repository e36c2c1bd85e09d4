#pragma once

#include <QList>
#include <QObject>
#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What screens and computed values watch: one `changed` signal for every kind of observable state.
class ObservableBase : public QObject {
    Q_OBJECT

  public:
    explicit ObservableBase(QObject* parent = nullptr);
    ~ObservableBase() override;

  signals:
    void changed();
};

// Whether two values of T can be compared. std::vector declares operator== for any element type, so
// the containers look at their elements: a list of records without operator== counts as not comparable.
template <typename T>
struct ReactiveComparable : std::bool_constant<std::equality_comparable<T>> {};
template <typename T, typename A>
struct ReactiveComparable<std::vector<T, A>> : ReactiveComparable<T> {};
template <typename T>
struct ReactiveComparable<QList<T>> : ReactiveComparable<T> {};
template <typename T>
struct ReactiveComparable<std::optional<T>> : ReactiveComparable<T> {};
template <typename A, typename B>
struct ReactiveComparable<std::pair<A, B>>
    : std::bool_constant<ReactiveComparable<A>::value && ReactiveComparable<B>::value> {};

template <typename T>
bool reactiveSame(const T& a, const T& b) {
    if constexpr (ReactiveComparable<T>::value) {
        return a == b;
    } else {
        return false;
    }
}

// One value that notifies its watchers when it changes. A value that cannot be compared counts as
// changed on every set.
template <typename T>
class Observable : public ObservableBase {
  public:
    explicit Observable(T initial = T{}, QObject* parent = nullptr)
        : ObservableBase(parent), _value(std::move(initial)) {}

    const T& value() const { return _value; }
    const T& operator()() const { return _value; }

    void set(T value) {
        if (reactiveSame(_value, value)) return;
        _value = std::move(value);
        emit changed();
    }

  private:
    T _value;
};

// A list that notifies its watchers once per operation. An operation that leaves the list as it was
// (clearing an empty list, writing an equal element or equal items) notifies nobody. A bad index
// throws std::out_of_range and leaves the list as it was.
template <typename T>
class ObservableList : public ObservableBase {
  public:
    explicit ObservableList(std::vector<T> items = {}, QObject* parent = nullptr)
        : ObservableBase(parent), _items(std::move(items)) {}

    const std::vector<T>& items() const { return _items; }
    const std::vector<T>& operator()() const { return _items; }
    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const T& at(std::size_t index) const {
        check(index);
        return _items[index];
    }

    void add(T item) {
        _items.push_back(std::move(item));
        emit changed();
    }

    // `index` may be size(): the item then goes to the end.
    void insert(std::size_t index, T item) {
        check(index, true);
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
        emit changed();
    }

    void removeAt(std::size_t index) {
        check(index);
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
        emit changed();
    }

    void set(std::size_t index, T item) {
        check(index);
        if (reactiveSame(_items[index], item)) return;
        _items[index] = std::move(item);
        emit changed();
    }

    void replaceAll(std::vector<T> items) {
        if (reactiveSame(_items, items)) return;
        _items = std::move(items);
        emit changed();
    }

    void clear() {
        if (_items.empty()) return;
        _items.clear();
        emit changed();
    }

  private:
    void check(std::size_t index, bool endAllowed = false) const {
        if (index < _items.size() || (endAllowed && index == _items.size())) return;
        throw std::out_of_range("ObservableList: index " + std::to_string(index) + " out of range for size " +
                                std::to_string(_items.size()));
    }

    std::vector<T> _items;
};
