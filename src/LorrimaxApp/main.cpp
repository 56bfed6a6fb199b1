#include <QApplication>
#include <QIcon>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LorrimaxApp/Application.hpp"
#include "LorrimaxApp/ContentModel.hpp"
#include "LorrimaxApp/SymbolIcons.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wexlet"));
    QApplication::setOrganizationName(QStringLiteral("wexlet"));
    QApplication::setDesktopFileName(QStringLiteral("wexlet"));
    wexlet::ensureResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/wexlet/wexlet-icon.svg")));
    wexlet::SymbolIcons::installThemeFallback();

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    if (const auto notice = wexlet::ContentModel::unknownScreenNotice(arguments)) std::cerr << *notice << '\n';
    wexlet::LorrimaxApp app(arguments, std::make_shared<wexlet::AppPreferences>(),
                            std::make_shared<wexlet::SystemDesktop>());
    app.openWindow(QStringLiteral("main"));
    return QApplication::exec();
}
