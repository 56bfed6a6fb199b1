// One QApplication for the test process, on the offscreen platform (or WEXLET_TEST_PLATFORM), with the user's folders
// moved to a scratch place so that no test reads or writes the real ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include "kit/Sheet.hpp"
#include "platform/SymbolIcons.hpp"
#include "shell/ScreenFactory.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

// The desktop libraries under Qt keep a few caches until the process ends (the session bus
// connection, the font configuration); the leak checker of the sanitizer build ignores them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

namespace {

// Every sheet any test shows is one of the screen factory's list, which the keys test walks:
// a sheet missing there fails the test that opened it. The plain sheets that tests of the
// sheet itself make are named "probe…".
class SheetRegister final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* sheet = qobject_cast<wexlet::Sheet*>(watched); sheet && sheet->isWindow()) {
                const auto& names = wexlet::ScreenFactory::sheetNames();
                const std::string name = sheet->objectName().toStdString();
                if (!name.starts_with("probe") && std::find(names.begin(), names.end(), name) == names.end())
                    ADD_FAILURE() << "the sheet \"" << name << "\" is not in ScreenFactory::sheetNames()";
            }
        return QObject::eventFilter(watched, event);
    }
};

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // screenshots.sh runs the layout and journey tests on a virtual X server ("xcb") to keep screenshots.
        const QByteArray platform = qgetenv("WEXLET_TEST_PLATFORM");
        qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
        home_ = QDir::tempPath().toStdString() + "/wexlet-app-tests-" + std::to_string(QCoreApplication::applicationPid());
        QDir().mkpath(QString::fromStdString(home_));
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, QByteArray::fromStdString(home_ + "/" + name));
        QStandardPaths::setTestModeEnabled(true);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        // The test mode hides the system's data folders, and with them the icon themes the
        // application finds on a desktop; screenshots should show the icons a user sees.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() + QStringList{QStringLiteral("/usr/share/icons")});
        wexlet::SymbolIcons::installThemeFallback();
        sheets_ = std::make_unique<SheetRegister>();
        application_->installEventFilter(sheets_.get());
    }
    void TearDown() override {
        sheets_.reset();
        application_.reset();
        QDir(QString::fromStdString(home_)).removeRecursively();
    }

private:
    int argc_ = 1;
    char name_[32] = "LorrimaxAppTests";
    char* argv_[2] = {name_, nullptr};
    std::string home_;
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<SheetRegister> sheets_;
};

[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
