#pragma once
#include "platform/AppPreferences.hpp"
#include "platform/ApplicationInfo.hpp"
#include "platform/DesktopServices.hpp"
#include "kit/GuideNavigation.hpp"
#include "platform/StoreSignals.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

// What every screen of a library window is given by its host: the window's Store with its
// signals, the window's guide navigation, the application's preferences, and the desktop.
// Screens read the Store's published state and change the library only through the Store.
struct LibraryEnvironment {
    Store& store;
    StoreSignals& storeSignals;
    GuideNavigation& guide;
    AppPreferences& preferences;
    DesktopServices& desktop;
    const ApplicationInfo& info;
};

}  // namespace wexlet
