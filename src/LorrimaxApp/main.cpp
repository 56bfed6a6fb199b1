/*
 * Brings the process up in a fixed order: the Qt application and its resources, then the
 * arguments, then the single-instance check, and after that the application object, its window and
 * the event loop. The arguments collected here go either to an instance that already runs or to
 * the application object built below. Two outcomes of the check return from main before
 * preferences or a window exist.
 */
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "shell/Application.hpp"
#include "shell/ContentModel.hpp"
#include "platform/SingleInstance.hpp"
#include "platform/SymbolIcons.hpp"
#include "platform/TerminationSignals.hpp"
#include "LorrimaxCore/model/ProcessMemory.hpp"
#include "LorrimaxStore/LibraryLock.hpp"

int main(int argc, char* argv[]) {
    wexlet::ProcessMemory::keepFreedMemoryReturned();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wexlet"));
    QApplication::setOrganizationName(QStringLiteral("wexlet"));
    QApplication::setDesktopFileName(QStringLiteral("wexlet"));
    // The icon path below points into the built-in resources, so they have to be registered before
    // it is used.
    wexlet::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/wexlet/wexlet-icon.svg")));
    wexlet::SymbolIcons::installThemeFallback();

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    // A notice is only printed; startup goes on with the same arguments.
    if (const auto notice = wexlet::ContentModel::unknownScreenNotice(arguments)) std::cerr << *notice << '\n';

    // A second launch never opens a library: the running application takes its arguments.
    std::unique_ptr<wexlet::SingleInstance> instance;
    if (const auto folder = wexlet::SingleInstance::userFolder()) {
        instance = std::make_unique<wexlet::SingleInstance>(*folder);
        switch (instance->start(arguments)) {
            case wexlet::SingleInstance::Role::handedOver: return 0;
            case wexlet::SingleInstance::Role::unreachable:
                std::cerr << "wexlet: " << wexlet::LibraryLock::inUseMessage << '\n';
                QMessageBox::warning(nullptr, QStringLiteral("wexlet"), QString::fromUtf8(wexlet::LibraryLock::inUseMessage));
                return 1;
            case wexlet::SingleInstance::Role::running: break;
        }
    } else {
        // Startup continues with `instance` left null, which is why the connection below is
        // conditional.
        std::cerr << "wexlet: no private runtime folder; later launches cannot reach this one\n";
    }

    wexlet::LorrimaxApp app(arguments, std::make_shared<wexlet::AppPreferences>(),
                            std::make_shared<wexlet::SystemDesktop>());
    // `instance` is declared before `app`, so it is destroyed after it.
    if (instance)
        QObject::connect(instance.get(), &wexlet::SingleInstance::launched, &app, &wexlet::LorrimaxApp::launchedAgain);
    // Logout, shutdown and Ctrl+C in a terminal quit the way Ctrl+Q does.
    const wexlet::TerminationSignals termination([&app] { app.quit(); });
    app.openWindow(QStringLiteral("main"));
    return QApplication::exec();
}
