#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QVBoxLayout;

namespace wexlet {

class AccentTabs;

// The plain part of the settings hub: its tabs, which pane each shows, how it follows the
// page's guide, and the texts of the profile pane.
namespace SettingsModel {

enum class Pane { profile, display, peopleAndSources, tags, mappings, rules, storage, recovery, iPhone, help, reset };

const std::vector<std::string>& tabs();
// The pane of a tab title (exact); any other value shows the storage pane.
Pane pane(const std::string& tab);
// The tab a guide step of the page "Settings" selects (steps 0 to 3; none for others).
std::optional<std::string> tabForGuideStep(int step);
// The guide position the page takes when a tab is chosen.
int guidePosition(const std::string& tab);

const std::vector<Country>& countries();
// The setup's name, or "Your profile".
std::string profileTitle(const UserSetup& setup);
// The currency, " · " and the country's tax authority.
std::string currencyLine(const UserSetup& setup);
std::string occupationLine(const UserSetup& setup);
std::string incomeLine(const UserSetup& setup);
std::string catalogueLine(const AppData& data);
// The setup after choosing a country: nothing when it is the current one; otherwise the
// country's currency and date format, and no region.
std::optional<UserSetup> countryChange(const UserSetup& setup, Country country);

// The desktop's name in sentences that speak of the computer the program runs on.
std::string systemName();

}  // namespace SettingsModel

// The page "Settings": the tab strip of configuration and maintenance screens. The profile and
// display panes are drawn here; every other tab hosts its own screen, made fresh when chosen.
class SettingsHub : public QWidget {
    Q_OBJECT
public:
    SettingsHub(LibraryEnvironment& environment, QWidget* parent = nullptr);

    const std::string& tab() const { return tab_; }
    void selectTab(const std::string& tab);
    AccentTabs* tabs() const { return tabs_; }
    QWidget* pane() const { return pane_; }

signals:
    // The profile editor or the setup wizard is asked for (editing: the profile editor).
    void setupRequested(bool editing);

private:
    void showPane();
    QWidget* profilePane();
    QWidget* displayPane();
    void saveSetup(const UserSetup& setup);
    void chooseCatalogue();

    LibraryEnvironment& environment_;
    std::string tab_ = "Profile";
    AccentTabs* tabs_ = nullptr;
    QWidget* pane_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace wexlet
