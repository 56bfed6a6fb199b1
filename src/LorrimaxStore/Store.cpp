// The Store's published state and its observers.
#include "LorrimaxStore/Store.hpp"

#include <algorithm>

#include "StepWork.hpp"

namespace wexlet {

Store::~Store() {
    // A step's worker writes the database and the folder this Store holds: one that has not
    // started never will, one that has is waited for.
    if (stepGate_) stepGate_->abandon();
}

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

}  // namespace wexlet
