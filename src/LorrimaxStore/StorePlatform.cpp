// What a Store is given by the application: its panels and alerts, its executor of background
// work, and the busy holds of long operations.
#include "LorrimaxCore/engines/StructuredSearch.hpp"
#include "LorrimaxStore/Store.hpp"
#include "StepWork.hpp"

namespace wexlet {

void Store::setPanels(std::shared_ptr<Panels> panels) {
    panels_ = panels ? std::move(panels) : std::make_shared<NoPanels>();
}

void Store::setExecutor(std::shared_ptr<Executor> executor) {
    executor_ = executor ? std::move(executor) : std::make_shared<ImmediateExecutor>();
}

void Store::warmUp() {
    // The copy shares the immutable records, so the work reads nothing this thread changes.
    auto library = std::make_shared<const AppData>(data_);
    auto texts = std::make_shared<RecoveryPointTexts>();
    const std::weak_ptr<void> alive = lifetime_;
    executor_->run(
        [library, texts] {
            StructuredSearch::prepare(*library);
            try {
                texts->prepare(*library);
            } catch (const std::exception&) {
                // The recovery point that needs the record reports it.
            }
        },
        [this, alive, texts] {
            // A recovery point written meanwhile has texts of its own.
            if (alive.lock() && !recoveryTexts_) recoveryTexts_ = texts;
        });
}

void Store::holdBusy() {
    if (busyHolds_++ == 0 || !busy_) setBusy(true);
}

void Store::releaseBusy() {
    if (busyHolds_ == 0) return;
    if (--busyHolds_ == 0) setBusy(false);
}

}  // namespace wexlet
