// What a Store is given by the application: its panels and alerts, its executor of background
// work, and the busy holds of long operations.
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

void Store::setPanels(std::shared_ptr<Panels> panels) {
    panels_ = panels ? std::move(panels) : std::make_shared<NoPanels>();
}

void Store::setExecutor(std::shared_ptr<Executor> executor) {
    executor_ = executor ? std::move(executor) : std::make_shared<ImmediateExecutor>();
}

void Store::holdBusy() {
    if (busyHolds_++ == 0 || !busy_) setBusy(true);
}

void Store::releaseBusy() {
    if (busyHolds_ == 0) return;
    if (--busyHolds_ == 0) setBusy(false);
}

}  // namespace wexlet
