/*
 * Keeps one shared instance per C++ type and builds it on demand. Registration only stores a
 * factory under the type's index; the first request runs it, keeps the result in the same map
 * entry and notes the type in a creation list, and later requests return the stored pointer.
 * Teardown walks that list backwards.
 */
#include "service/backend/service_locator.h"

#include <cstdlib>
#include <stdexcept>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

ServiceLocator::~ServiceLocator() {
    resetForTesting();
}

std::string ServiceLocator::typeName(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && readable) {
        std::string name(readable);
        std::free(readable);
        return name;
    }
    std::free(readable);
#endif
    return type.name();
}

void ServiceLocator::add(const std::type_info& type, Factory factory) {
    // On a duplicate, try_emplace leaves the existing entry as it was, so the first registration
    // stays in force after the throw.
    const auto [entry, added] =
        _entries.try_emplace(std::type_index(type), Entry{std::move(factory), {}, false});
    if (!added) throw std::runtime_error("ServiceLocator: " + typeName(type) + " is already registered");
}

void* ServiceLocator::instance(const std::type_info& type) {
    const auto found = _entries.find(std::type_index(type));
    if (found == _entries.end()) {
        throw std::runtime_error("ServiceLocator: " + typeName(type) + " is not registered");
    }
    // References into the map stay valid while a factory requests other types.
    Entry& entry = found->second;
    if (entry.instance) return entry.instance.get();
    // Catches indirect cycles too: if A's factory requests B and B's requests A, the second
    // request for A throws instead of recursing endlessly.
    if (entry.creating) {
        throw std::runtime_error("ServiceLocator: the factory of " + typeName(type) + " requests " +
                                 typeName(type) + " itself");
    }
    entry.creating = true;
    std::shared_ptr<void> made;
    try {
        made = entry.factory();
    } catch (...) {
        entry.creating = false;
        throw;
    }
    entry.creating = false;
    if (!made) throw std::runtime_error("ServiceLocator: the factory of " + typeName(type) + " made nothing");
    entry.instance = std::move(made);
    // Noted only once the factory has returned: if A's factory requests B, the list reads B, A,
    // and teardown destroys A first.
    _creationOrder.push_back(std::type_index(type));
    return entry.instance.get();
}

void ServiceLocator::resetForTesting() {
    // Newest first: an instance may still use the ones its factory requested.
    while (!_creationOrder.empty()) {
        const std::type_index type = _creationOrder.back();
        _creationOrder.pop_back();
        const auto found = _entries.find(type);
        if (found != _entries.end()) found->second.instance.reset();
    }
    _entries.clear();
}

ServiceLocator& serviceLocator() {
    // Never destroyed: its instances (the database among them) stay usable until the process ends,
    // after the application object is gone.
    static ServiceLocator* const locator = new ServiceLocator;
    return *locator;
}
