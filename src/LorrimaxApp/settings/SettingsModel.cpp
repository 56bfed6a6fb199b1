/*
 * Holds the texts and lookup rules behind the settings page, free of widgets. The tab titles
 * double as keys: what tabs() lists is what pane(), guidePosition() and the page's own state
 * compare, letter for letter. Other functions turn a UserSetup or the library data into display
 * lines, and countryChange derives a new setup without storing it.
 */
#include <QSysInfo>

#include "settings/SettingsHub.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet::SettingsModel {

// A new title needs an entry in pane() as well, since a title missing there falls back to the
// storage pane.
const std::vector<std::string>& tabs() {
    static const std::vector<std::string> titles{"Profile", "Display",  "People & sources", "Tags",
                                                 "Mappings", "Rules",   "Storage",          "Recovery",
                                                 "iPhone",   "Help",    "Reset"};
    return titles;
}

Pane pane(const std::string& tab) {
    static const std::vector<std::pair<std::string, Pane>> panes{
        {"Profile", Pane::profile},   {"Display", Pane::display},   {"People & sources", Pane::peopleAndSources},
        {"Tags", Pane::tags},         {"Mappings", Pane::mappings}, {"Rules", Pane::rules},
        {"Storage", Pane::storage},   {"Recovery", Pane::recovery}, {"iPhone", Pane::iPhone},
        {"Help", Pane::help},         {"Reset", Pane::reset},
    };
    for (const auto& [title, shown] : panes)
        if (title == tab) return shown;
    return Pane::storage;
}

std::optional<std::string> tabForGuideStep(int step) {
    switch (step) {
        case 0: return "Profile";
        case 1: return "People & sources";
        case 2: return "Display";
        case 3: return "Recovery";
        default: return std::nullopt;
    }
}

// Only partly the reverse of tabForGuideStep: "Tags" and "Help" also give 2, the step that opens
// "Display".
int guidePosition(const std::string& tab) {
    if (tab == "Profile") return 0;
    if (tab == "People & sources") return 1;
    if (tab == "Recovery") return 3;
    return 2;
}

const std::vector<Country>& countries() {
    static const std::vector<Country> all{Country::australia, Country::canada, Country::uk, Country::us};
    return all;
}

std::string profileTitle(const UserSetup& setup) { return setup.name.empty() ? "Your profile" : setup.name; }

std::string currencyLine(const UserSetup& setup) {
    return setup.currency + " · " + LocalJurisdiction(setup.country).authority();
}

// With one text missing the sum is the other one; with both missing it is empty, and the profile
// pane then hides the line.
std::string occupationLine(const UserSetup& setup) {
    // The separator stands only between two texts: a lone " · " reads as a stray mark.
    if (setup.occupation.empty() || setup.industry.empty()) return setup.occupation + setup.industry;
    return setup.occupation + " · " + setup.industry;
}

std::string incomeLine(const UserSetup& setup) {
    return "Estimated annual income: " + Money::currency(setup.annualIncome, setup.currency) +
           (setup.country == Country::australia ? " before tax, excluding employer super"
                                                : " before tax, excluding employer retirement contributions");
}

std::string catalogueLine(const AppData& data) {
    return "Merchant catalogue: " + data.workflowOrDefault().catalogueVersion;
}

// Works on a copy, so the name, the income and the other fields carry over. The region is emptied
// because it belonged to the country being left.
std::optional<UserSetup> countryChange(const UserSetup& setup, Country country) {
    if (setup.country == country) return std::nullopt;
    const LocalJurisdiction local(country);
    UserSetup changed = setup;
    changed.country = country;
    changed.currency = local.defaultCurrency();
    changed.dateFormat = local.defaultDateFormat();
    changed.region.clear();
    return changed;
}

// Capitalises the first letter of Qt's kernel name, so "darwin" becomes "Darwin".
std::string systemName() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel == u"linux") return "Linux";
    if (kernel.isEmpty()) return "desktop";
    return (kernel.left(1).toUpper() + kernel.mid(1)).toStdString();
}

}  // namespace wexlet::SettingsModel
