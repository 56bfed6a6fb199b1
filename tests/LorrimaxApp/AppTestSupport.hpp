#pragma once
// A QApplication on the offscreen platform for the widget tests, temporary folders, and a
// desktop that records what it was asked to show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppPreferences.hpp"
#include "platform/DesktopServices.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "shell/ScreenFactory.hpp"

namespace wexlet::testing {

class RecordingDesktop final : public DesktopServices {
public:
    std::vector<std::filesystem::path> folders, revealed, files;
    std::vector<std::string> addresses;
    void openFolder(const std::filesystem::path& folder) override { folders.push_back(folder); }
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    void openFile(const std::filesystem::path& file) override { files.push_back(file); }
    void openURL(const std::string& address) override { addresses.push_back(address); }
};

// A scratch folder removed with the test, and preferences in a settings file of their own.
struct Scratch {
    QTemporaryDir dir;
    std::filesystem::path path() const { return dir.path().toStdString(); }
    std::shared_ptr<AppPreferences> preferences() const {
        return std::make_shared<AppPreferences>(dir.filePath(QStringLiteral("settings.ini")));
    }
};

// What a window gives its screens, over a Store: the Store's signals, a guide of its own,
// the window's screen factory and the environment that bundles them.
struct ScreenHost {
    StoreSignals storeSignals;
    GuideNavigation guide;
    LibraryEnvironment environment;
    ScreenFactory screens;
    ScreenHost(Store& store, AppPreferences& preferences, DesktopServices& desktop, const ApplicationInfo& info)
        : storeSignals(store), environment{store, storeSignals, guide, preferences, desktop, info, screens},
          screens(environment) {}
};

// A Store in a scratch folder with the environment its screens get.
struct ScratchLibrary {
    Scratch scratch;
    std::shared_ptr<AppPreferences> preferences = scratch.preferences();
    RecordingDesktop desktop;
    ApplicationInfo info{Json::object()};
    std::unique_ptr<Store> store = std::make_unique<Store>(false, scratch.path() / "Lorrimax", std::nullopt, preferences);
    ScreenHost host{*store, *preferences, desktop, info};
};

// True when the whole of `widget` shows in its window now: it is visible there, at least as
// tall as its own smallest height, and no widget around it (a scroll area's view included)
// cuts any of it off.
inline bool shownInFull(const QWidget* widget) {
    if (!widget->isVisibleTo(widget->window()) || widget->height() < widget->minimumSizeHint().height()) return false;
    for (const QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
        if (!around->rect().contains(QRect(widget->mapTo(around, QPoint(0, 0)), widget->size()))) return false;
        if (around->isWindow()) break;
    }
    return true;
}

// The process's time zone for the life of the value (TZ), put back afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) saved_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// Runs queued events until `done` holds or about five seconds have passed.
template <class Condition>
bool processUntil(Condition done, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return done();
}

// Runs queued events until the work they started on the executor is done: an answer from the
// executor may start more work when it lands (rows, then their figures), so settled is a pass
// of events after which the pool is still idle.
inline void settleExecutor() {
    for (int pass = 0; pass < 20; ++pass) {
        processUntil([] { return false; }, 30);
        processUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10000);
        processUntil([] { return false; }, 30);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (pass > 0 && QThreadPool::globalInstance()->activeThreadCount() == 0) return;
    }
}

}  // namespace wexlet::testing
