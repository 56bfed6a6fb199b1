#pragma once
#include <QDialog>
#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ApplicationInfo.hpp"
#include "platform/DesktopServices.hpp"

class QVBoxLayout;

namespace wexlet {

class AccentTabs;
class AppPreferences;

// The plain part of the help page.
namespace HelpModel {

enum class Content { gettingStarted, coverage, localData };

const std::vector<std::string>& tabs();
// "Getting started" and "Coverage" show their own content; any other value the local data.
Content content(const std::string& tab);
const std::array<std::string, 5>& gettingStartedLines();
const std::array<std::string, 5>& coverageLines();
std::string localDataLine();
// The address under an information key when it is a text naming an "https" address with a
// host; nothing otherwise.
std::optional<std::string> releaseURL(const ApplicationInfo& info, const std::string& key);
// "mailto:" followed by the support address.
std::string supportMail(const ApplicationInfo& info);
// The local help page of a name: the first folder that holds "<name>.html".
std::optional<std::filesystem::path> helpPage(const std::string& name, const std::vector<std::filesystem::path>& folders);
// Where the application's help pages are: beside the executable, or installed in share/.
std::vector<std::filesystem::path> helpFolders();

}  // namespace HelpModel

// The help page of the settings hub: getting started, what the program covers, and the local
// data and support section.
class LaunchHelpView : public QWidget {
    Q_OBJECT
public:
    LaunchHelpView(DesktopServices& desktop, const ApplicationInfo& info, QWidget* parent = nullptr);

    const std::string& tab() const { return tab_; }
    void selectTab(const std::string& tab);
    // Opens a local help page with the desktop's application for HTML; nothing when missing.
    void open(const std::string& name);
    AccentTabs* tabs() const { return tabs_; }

private:
    void showContent();

    DesktopServices& desktop_;
    const ApplicationInfo& info_;
    std::string tab_ = "Getting started";
    AccentTabs* tabs_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

// The what's-new notice shown once per new build; "Continue" (or Return) closes it.
class ReleaseNoticeView : public QDialog {
    Q_OBJECT
public:
    explicit ReleaseNoticeView(QWidget* window);
};

}  // namespace wexlet
