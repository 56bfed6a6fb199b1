#pragma once
// The demo library in a scratch folder, with the environment its screens get.
#include <memory>

#include "AppTestSupport.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet::testing {

struct DemoLibrary {
    Scratch scratch;
    std::shared_ptr<AppPreferences> preferences = scratch.preferences();
    RecordingDesktop desktop;
    ApplicationInfo info{Json::object()};
    std::unique_ptr<Store> store =
        std::make_unique<Store>(true, scratch.path() / "Lorrimax-Demo", std::nullopt, preferences);
    ScreenHost host{*store, *preferences, desktop, info};
};

}  // namespace wexlet::testing
