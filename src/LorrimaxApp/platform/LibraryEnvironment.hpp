#pragma once
#include "platform/AppPreferences.hpp"
#include "platform/ApplicationInfo.hpp"
#include "platform/DesktopServices.hpp"
#include "kit/GuideNavigation.hpp"
#include "platform/StoreSignals.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

class Screens;

// What every screen of a library window is given by its host: the window's Store with its
// signals, the window's guide navigation, the application's preferences, the desktop, and
// the window's screen maker (kit/Screens.hpp) through which a screen opens or hosts another.
// Screens read the Store's published state and change the library only through the Store.
struct LibraryEnvironment {
    Store& store;
    StoreSignals& storeSignals;
    GuideNavigation& guide;
    AppPreferences& preferences;
    DesktopServices& desktop;
    const ApplicationInfo& info;
    const Screens& screens;
};

}  // namespace wexlet
