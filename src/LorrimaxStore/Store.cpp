// The Store's published state and its observers.
#include "LorrimaxStore/Store.hpp"

#include <algorithm>

namespace wexlet {

Store::~Store() = default;

void Store::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    notify(StoreProperty::error);
}

void Store::setNotice(std::string notice) {
    notice_ = std::move(notice);
    notify(StoreProperty::notice);
}

void Store::setBusy(bool busy) {
    busy_ = busy;
    notify(StoreProperty::busy);
}

void Store::setActiveWorkspaceID(std::optional<UUID> id) {
    activeWorkspaceID_ = id;
    notify(StoreProperty::activeWorkspaceID);
}

void Store::setLastBackupURL(std::optional<std::filesystem::path> url) {
    lastBackupURL_ = std::move(url);
    notify(StoreProperty::lastBackupURL);
}

Store::ObserverID Store::subscribe(Observer observer) {
    const ObserverID id = nextObserverID_++;
    observers_.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
    return id;
}

void Store::unsubscribe(ObserverID id) {
    std::erase_if(observers_, [&](const auto& entry) { return entry.first == id; });
}

void Store::notify(StoreProperty property) {
    // Observers may subscribe or unsubscribe while being told; each one registered when the
    // change happened and still registered when its turn comes is called once.
    const auto snapshot = observers_;
    for (const auto& [id, observer] : snapshot) {
        const bool stillThere =
            std::any_of(observers_.begin(), observers_.end(), [&, id = id](const auto& entry) { return entry.first == id; });
        if (stillThere && *observer) (*observer)(property);
    }
}

}  // namespace wexlet
