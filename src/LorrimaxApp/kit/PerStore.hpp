#pragma once
#include <iterator>
#include <map>
#include <memory>

#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// The one T of an open Store, made on first use and gone with the Store, for what the
// screens of a library share (caches kept per data revision). Keyed by the Store's lifetime
// token, so a later Store at the same address never reads an earlier one's. UI thread only.
template <class T>
T& perStore(const Store& store) {
    struct Slot {
        std::weak_ptr<void> lifetime;
        std::unique_ptr<T> value;
    };
    static std::map<const Store*, Slot> registry;
    for (auto it = registry.begin(); it != registry.end();) it = it->second.lifetime.expired() ? registry.erase(it) : std::next(it);
    Slot& slot = registry[&store];
    const std::weak_ptr<void> lifetime = store.lifetime();
    if (!slot.value || slot.lifetime.owner_before(lifetime) || lifetime.owner_before(slot.lifetime)) {
        slot.lifetime = lifetime;
        slot.value = std::make_unique<T>();
    }
    return *slot.value;
}

}  // namespace wexlet
