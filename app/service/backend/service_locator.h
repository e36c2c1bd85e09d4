#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// Single instances looked up by type, each created by its factory on the first request and then kept.
// A factory may itself request other types. Used from the UI thread only.
class ServiceLocator {
  public:
    ServiceLocator() = default;
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;
    // Destroys the instances in the reverse order of their creation.
    ~ServiceLocator();

    // Throws std::runtime_error when T is already registered.
    template <class T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> factory) {
        add(typeid(T), [factory = std::move(factory)]() -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory());
        });
    }

    // Throws std::runtime_error when T was never registered, when its factory yields nothing, or when
    // the factory of T requests T again; a factory's own failure reaches the caller and nothing is kept.
    // For an instance that lives elsewhere (a process-wide controller): the locator yields the one
    // `instance` gives on the first request and never deletes it.
    template <class T>
    void registerLazyReference(std::function<T&()> instance) {
        add(typeid(T), [instance = std::move(instance)]() -> std::shared_ptr<void> {
            return std::shared_ptr<T>(&instance(), [](T*) {});
        });
    }

    template <class T>
    T& get() {
        return *static_cast<T*>(instance(typeid(T)));
    }

    template <class T>
    bool isRegistered() const {
        return _entries.contains(std::type_index(typeid(T)));
    }

    // Destroys every instance (newest first) and forgets every registration.
    void resetForTesting();

    // The readable name of a type, for error messages.
    static std::string typeName(const std::type_info& type);

  private:
    using Factory = std::function<std::shared_ptr<void>()>;
    struct Entry {
        Factory factory;
        std::shared_ptr<void> instance;
        bool creating = false;
    };

    void add(const std::type_info& type, Factory factory);
    void* instance(const std::type_info& type);

    std::unordered_map<std::type_index, Entry> _entries;
    std::vector<std::type_index> _creationOrder;
};

// The process-wide locator; it lives until the process ends.
ServiceLocator& serviceLocator();
