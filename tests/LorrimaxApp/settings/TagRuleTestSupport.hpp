#pragma once
// The demo library in a scratch folder with the environment its screens get, and the lock of
// its first BAS quarter, for the tag and rule screen tests.
#include <gtest/gtest.h>

#include <memory>

#include "../AppTestSupport.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet::testing {

struct DemoLibrary {
    Scratch scratch;
    std::shared_ptr<AppPreferences> preferences = scratch.preferences();
    RecordingDesktop desktop;
    ApplicationInfo info{Json::object()};
    std::unique_ptr<Store> store = std::make_unique<Store>(true, scratch.path() / "Lorrimax", std::nullopt, preferences);
    ScreenHost host{*store, *preferences, desktop, info};
    QWidget window;

    // Locks Q1 FY2024 of the business workspace (July to September 2024). The demo quarter
    // has open BAS exceptions, so Store::lock refuses it; the locked record goes in directly.
    void lockFirstQuarter() {
        BASPeriod period = store->period(2024, 1);
        period.locked = true;
        period.status = "Locked";
        ASSERT_TRUE(store->perform("Lock quarter", [&](AppData& d) { d.periods.push_back(period); }))
            << store->error().value_or("");
    }
};

}  // namespace wexlet::testing
