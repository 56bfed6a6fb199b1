#include "platform/ApplicationInfo.hpp"

#include <QtGlobal>

#include <mutex>

// The application's resources live in this static library; a linker keeps their registration
// only when something refers to it, so every reader of ":/wexlet" registers them first.
static void registerWexletResources() { Q_INIT_RESOURCE(wexlet); }

namespace wexlet {

void ensureResources() {
    static std::once_flag once;
    std::call_once(once, registerWexletResources);
}

}  // namespace wexlet
