#pragma once
#include <QObject>

#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// The Store's observer list as Qt signals: one adapter per Store, shared by every window and
// screen showing that library. Signals are emitted on the Store's thread after the Store has
// published the change, so a slot always reads a consistent Store.
class StoreSignals final : public QObject {
    Q_OBJECT
public:
    explicit StoreSignals(Store& store, QObject* parent = nullptr);
    ~StoreSignals() override;
    StoreSignals(const StoreSignals&) = delete;
    StoreSignals& operator=(const StoreSignals&) = delete;

    Store& store() const { return store_; }

signals:
    void changed(wexlet::StoreProperty property);
    void dataChanged();
    void errorChanged();
    void noticeChanged();
    void busyChanged();
    void lastBackupURLChanged();
    void activeWorkspaceIDChanged();
    void recoveryRevisionChanged();
    void transactionRevisionChanged();
    void resetRevisionChanged();
    void dataRevisionChanged();

private:
    void publish(StoreProperty property);

    Store& store_;
    Store::ObserverID subscription_ = 0;
};

}  // namespace wexlet
