/*
 * Passes each change the Store reports on as Qt signals, the general one first and then the one
 * for that property. The subscription lasts as long as the adapter and its callback holds this
 * object, so the Store has to outlive it.
 */
#include "platform/StoreSignals.hpp"

namespace wexlet {

StoreSignals::StoreSignals(Store& store, QObject* parent) : QObject(parent), store_(store) {
    subscription_ = store_.subscribe([this](StoreProperty property) { publish(property); });
}

StoreSignals::~StoreSignals() { store_.unsubscribe(subscription_); }

void StoreSignals::publish(StoreProperty property) {
    emit changed(property);
    // There is no default branch, so a property added without a case here is announced through
    // changed alone.
    switch (property) {
        case StoreProperty::data: emit dataChanged(); break;
        case StoreProperty::error: emit errorChanged(); break;
        case StoreProperty::notice: emit noticeChanged(); break;
        case StoreProperty::busy: emit busyChanged(); break;
        case StoreProperty::lastBackupURL: emit lastBackupURLChanged(); break;
        case StoreProperty::activeWorkspaceID: emit activeWorkspaceIDChanged(); break;
        case StoreProperty::recoveryRevision: emit recoveryRevisionChanged(); break;
        case StoreProperty::transactionRevision: emit transactionRevisionChanged(); break;
        case StoreProperty::resetRevision: emit resetRevisionChanged(); break;
        case StoreProperty::dataRevision: emit dataRevisionChanged(); break;
    }
}

}  // namespace wexlet
