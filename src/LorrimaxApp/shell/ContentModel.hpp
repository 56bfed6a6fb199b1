#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/GuideNavigation.hpp"
#include "kit/WindowContent.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxStore/Preferences.hpp"

namespace wexlet {

class Store;

// One sidebar entry: a page name and its system symbol.
struct SidebarEntry {
    std::string page;
    std::string symbol;
};
struct SidebarGroup {
    std::string title;
    std::vector<SidebarEntry> entries;
};

// The pages a window hosts, by the rows of its page switch.
enum class PageHost {
    transactions,
    workspaces,
    import,
    dashboard,
    plan,
    taxHub,
    merchants,
    tags,
    rules,
    receipts,
    taxProfile,
    deductionGuide,
    bas,
    workFromHome,
    carExpenses,
    assets,
    taxSummary,
    importExport,
    recovery,
    settings,
    reports,
    report,  // any other name: the single-report screen of that kind
};

struct GuideToggle {
    std::string symbol;
    std::string accessibleLabel;
    std::string tooltip;
};

struct DeleteConfirmation {
    std::string title;
    std::string deleteButton;
    std::string cancelButton;
    std::string message;
};

// What the start checks need to know about the window's library and the process.
struct StartCheckInput {
    std::filesystem::path root;
    bool setupCompleted = false;
    std::string currency;
    std::string build;
    std::vector<std::string> arguments;
};

// The texts, conditions and actions of a library window's content, as plain functions of its
// state. The window's widgets render these and forward the user's actions to them.
namespace ContentModel {

inline constexpr const char* merchantsPage = "Merchants";
inline constexpr const char* workspacesTitle = "Workspace";
inline constexpr const char* demoPeriodStart = "2024-07-01";
inline constexpr const char* demoPeriodEnd = "2025-06-30";

const SidebarEntry& dashboardEntry();
const std::vector<SidebarEntry>& recordPages();
const std::vector<SidebarEntry>& handoffPages();
const std::vector<SidebarEntry>& libraryPages();
// The three titled groups under the dashboard entry.
std::vector<SidebarGroup> sidebarGroups();

std::string sectionTitle(const std::string& page);
std::string sectionDetail(const std::string& page, const TransactionFilter& filter);
// The date part of the Transactions detail line.
std::string datesText(const TransactionFilter& filter);

// The library line under the sidebar: the number of distinct statement files.
std::string statementCount(const RecordList<ImportBatch>& batches);
// The status bar's count: the number of transactions, always with the plural word.
std::string transactionCount(std::size_t count);
// "Build " + the build version; nothing when the application carries none.
std::optional<std::string> buildLine(const std::optional<std::string>& buildVersion);

std::string sidebarToggleLabel(bool sidebarVisible);
bool showsStepGuide(const ContentState& state, const Preferences& preferences);
bool showsGuideToggle(const Preferences& preferences);
GuideToggle guideToggle(const ContentState& state);
bool showsTransactionActions(const std::string& page);
bool showsYearPicker(const std::string& page);
// 2020 to 2030, each labelled with the year, an en dash and the next year's last two digits.
std::vector<std::pair<int, std::string>> yearOptions();
std::string yearLabel(int year);

PageHost host(const std::string& page);
// The names of the page table, in its order; any other name opens the single-report screen.
std::vector<std::string> pageNames();
// The report kinds with a content of their own (any other kind is the general report view).
const std::vector<std::string>& reportKinds();

// ---- Actions ----------------------------------------------------------------------------

// A sidebar entry chosen: the page; the Transactions entry also widens the filter to every
// workspace; every entry clears the selection.
void choose(ContentState& state, const std::string& page);
void toggleSidebar(ContentState& state);
void toggleGuide(ContentState& state);
// The year picker: the filter takes the Australian financial year named by the year.
void setYear(ContentState& state, int year);
// The setup's currency changed.
void setCurrency(ContentState& state, const std::string& currency);
// The guide-step dispatcher of the window; requests for another page are left to the pages.
void dispatch(ContentState& state, Preferences& preferences, const GuideRequest& request);
// The bulk sheet closed: the selection keeps only rows still shown.
void trimSelection(ContentState& state, const RecordList<Transaction>& shownRows);

// ---- Start checks -----------------------------------------------------------------------

// "setupPresentedBuild:" + the standardized path of the library folder.
std::string presentedBuildKey(const std::filesystem::path& root);
// True when the folder's last path component contains "Demo" (exact letter case).
bool isDemoLibrary(const std::filesystem::path& root);
// The page named after the first "--screen" argument, if one follows it.
std::optional<std::string> screenArgument(const std::vector<std::string>& arguments);
// A line for the launch's terminal when the page after "--screen" is neither a page nor a
// report kind (a typing slip, most likely): it still opens, as a report, and the line lists
// the names that would have opened a page.
std::optional<std::string> unknownScreenNotice(const std::vector<std::string>& arguments);
// Runs the checks made each time the content comes on screen: which sheet opens, the build
// stored for the library, the filter's currency, the demo library's period, "--screen".
void startChecks(ContentState& state, Preferences& preferences, const StartCheckInput& input);

// ---- Confirmations ----------------------------------------------------------------------

DeleteConfirmation deleteConfirmation(std::size_t count);

}  // namespace ContentModel

// The launch arguments of the process.
namespace LaunchArguments {
// True when one whole argument is exactly "--demo".
bool demo(const std::vector<std::string>& arguments);
}  // namespace LaunchArguments

}  // namespace wexlet
