/*
 * Turns page names, a window's ContentState and the stored Preferences into the texts, yes/no
 * conditions and state changes of a library window. The functions keep no state besides constant
 * tables built on first use, so all changes go to the ContentState and Preferences the caller
 * passes in. The page name is the key that ties them together: the sidebar tables, section texts,
 * host table and guide dispatcher compare it as an exact string, so a renamed page must change in
 * each of them. startChecks settles the opening sheet, filter and page, and later actions build on
 * that state.
 */
#include "shell/ContentModel.hpp"

#include <QLocale>

#include <algorithm>
#include <unordered_set>

#include "platform/AppPreferences.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "WexletCompanion/Date.hpp"

namespace wexlet {

namespace {

// Uses the system locale, so 1234 reads "1,234" where the locale groups digits with commas.
std::string localized(std::size_t count) {
    return QLocale::system().toString(static_cast<qulonglong>(count)).toStdString();
}

// The page switch, in its order: the first row whose names include the page hosts it.
struct HostRow {
    // Several names may share one host; pageNames() flattens them in row order.
    std::vector<std::string> pages;
    PageHost host;
};

// Both host() and pageNames() read this table, so a row added here can be opened and is also
// listed in the notice for an unknown "--screen" page.
const std::vector<HostRow>& hostRows() {
    static const std::vector<HostRow> rows{
        {{"Transactions"}, PageHost::transactions},
        {{"Workspaces"}, PageHost::workspaces},
        {{"Import"}, PageHost::import},
        {{"Dashboard"}, PageHost::dashboard},
        {{"Plan"}, PageHost::plan},
        {{"Tax & BAS"}, PageHost::taxHub},
        {{ContentModel::merchantsPage}, PageHost::merchants},
        {{"Tags"}, PageHost::tags},
        {{"Rules"}, PageHost::rules},
        {{"Receipts"}, PageHost::receipts},
        {{"My Details"}, PageHost::taxProfile},
        {{"Deduction Guide"}, PageHost::deductionGuide},
        {{"BAS Preparation"}, PageHost::bas},
        {{"Working From Home"}, PageHost::workFromHome},
        {{"Car Expenses"}, PageHost::carExpenses},
        {{"Assets & Depreciation"}, PageHost::assets},
        {{"Tax Summary"}, PageHost::taxSummary},
        {{"Import / Export"}, PageHost::importExport},
        {{"Recovery"}, PageHost::recovery},
        {{"Settings"}, PageHost::settings},
        {{"Reports"}, PageHost::reports},
    };
    return rows;
}

}  // namespace

namespace ContentModel {

// Returns a reference to a function-local static, which stays valid for callers to keep while the
// application runs.
const SidebarEntry& dashboardEntry() {
    static const SidebarEntry entry{"Dashboard", "checklist"};
    return entry;
}

const std::vector<SidebarEntry>& recordPages() {
    static const std::vector<SidebarEntry> pages{
        {"Import", "tray.and.arrow.down"}, {"Transactions", "list.bullet.rectangle"}, {"Receipts", "doc.text.image"}};
    return pages;
}

const std::vector<SidebarEntry>& handoffPages() {
    static const std::vector<SidebarEntry> pages{
        {"Workspaces", "folder"}, {"Tax & BAS", "building.columns"}, {"Reports", "chart.bar.xaxis"}};
    return pages;
}

const std::vector<SidebarEntry>& libraryPages() {
    static const std::vector<SidebarEntry> pages{{"Plan", "calendar"}, {"Settings", "gearshape"}};
    return pages;
}

std::vector<SidebarGroup> sidebarGroups() {
    return {{"Records", recordPages()}, {"Accountant handoff", handoffPages()}, {"Library", libraryPages()}};
}

// Only the heading differs from the name: the page is still "Workspaces" in state and in the host
// table, though its title is "Workspace".
std::string sectionTitle(const std::string& page) {
    if (page == "Dashboard") return "Overview";
    if (page == "Workspaces") return workspacesTitle;
    return page;
}

std::string datesText(const TransactionFilter& filter) {
    // Only two empty ends mean all dates. With one end empty its side gets words instead: an empty
    // start and "2025-06-30" give "Any start date to 2025-06-30".
    if (filter.from.empty() && filter.to.empty()) return "All dates";
    return (filter.from.empty() ? std::string("Any start date") : filter.from) + " to " +
           (filter.to.empty() ? std::string("present") : filter.to);
}

std::string sectionDetail(const std::string& page, const TransactionFilter& filter) {
    if (page == "Dashboard") return "Statements, evidence and accountant handoff";
    if (page == "Import") return "Original files and statement coverage";
    if (page == "Transactions") return filter.workspace + " · " + datesText(filter);
    if (page == "Receipts") return "Source documents and transaction matches";
    if (page == "Workspaces") return "Scope your records, resolve checks and export a pack";
    if (page == "Plan") return "Recurring items and cash flow estimates";
    if (page == "Reports") return "Totals, coverage and exceptions";
    if (page == "Tax & BAS" || page == "BAS Preparation") return "Financial year records and supporting evidence";
    if (page == "Settings") return "Profile, display, people, tags, rules and recovery";
    // Pages without a line of their own end here, the single-report kinds among them.
    return "Local library";
}

std::string statementCount(const RecordList<ImportBatch>& batches) {
    // A set of file IDs, because several batches can come from one file: three batches over two
    // files count as 2. No batches give "0 original statements".
    std::unordered_set<UUID> files;
    for (const ImportBatch& batch : batches) files.insert(batch.fileID);
    if (files.size() == 1) return "1 original statement";
    return localized(files.size()) + " original statements";
}

std::string transactionCount(std::size_t count) { return localized(count) + " transactions"; }

std::optional<std::string> buildLine(const std::optional<std::string>& buildVersion) {
    if (!buildVersion) return std::nullopt;
    return "Build " + *buildVersion;
}

std::string sidebarToggleLabel(bool sidebarVisible) { return sidebarVisible ? "Hide sidebar" : "Show sidebar"; }

bool showsStepGuide(const ContentState& state, const Preferences& preferences) {
    // A page is open unless its name is in the collapsed set, so a page never toggled shows its
    // guide once the preference is on. "Tax & BAS" is left out whatever the set holds.
    return PreferenceKeys::showNumberedSteps.read(preferences) && !state.collapsedGuidePages.contains(state.page) &&
           state.page != "Tax & BAS";
}

bool showsGuideToggle(const Preferences& preferences) { return PreferenceKeys::showNumberedSteps.read(preferences); }

GuideToggle guideToggle(const ContentState& state) {
    const bool open = !state.collapsedGuidePages.contains(state.page);
    return {open ? "questionmark.circle.fill" : "questionmark.circle",
            open ? "Hide section guide" : "Show section guide", "Section guide"};
}

bool showsTransactionActions(const std::string& page) { return page == "Transactions"; }

bool showsYearPicker(const std::string& page) {
    return page == "BAS Preparation" || page == "Working From Home" || page == "Car Expenses";
}

std::string yearLabel(int year) { return LocalYears::yearLabel(Country::australia, year); }

std::vector<std::pair<int, std::string>> yearOptions() {
    std::vector<std::pair<int, std::string>> options;
    // Both ends are included, which gives eleven options. setYear() does not check its year
    // against this range.
    for (int year = 2020; year <= 2030; ++year) options.emplace_back(year, yearLabel(year));
    return options;
}

// The match is exact, letter case included, and the lookup cannot fail: "transactions" finds no
// row and becomes the single-report screen.
PageHost host(const std::string& page) {
    for (const HostRow& row : hostRows())
        if (std::find(row.pages.begin(), row.pages.end(), page) != row.pages.end()) return row.host;
    return PageHost::report;
}

std::vector<std::string> pageNames() {
    std::vector<std::string> names;
    for (const HostRow& row : hostRows()) names.insert(names.end(), row.pages.begin(), row.pages.end());
    return names;
}

// These names have no row in the host table, so host() answers report for them; this list is what
// tells them from a mistyped page.
const std::vector<std::string>& reportKinds() {
    static const std::vector<std::string> kinds{"Missing Periods", "History", "Evidence Required",
                                                "Duplicate Transactions"};
    return kinds;
}

// Dates and currency of the filter survive the change of page; only the workspace is widened, and
// only for Transactions.
void choose(ContentState& state, const std::string& page) {
    state.page = page;
    if (page == "Transactions") state.filter.workspace = "All Transactions";
    state.selection.clear();
}

void toggleSidebar(ContentState& state) { state.sidebarVisible = !state.sidebarVisible; }

void toggleGuide(ContentState& state) {
    // When erase removes nothing the guide was open, so the page is added as collapsed; otherwise
    // the removal itself has reopened it.
    if (!state.collapsedGuidePages.erase(state.page)) state.collapsedGuidePages.insert(state.page);
}

void setYear(ContentState& state, int year) {
    state.year = year;
    // The year names the July in which the period starts: 2024 gives "2024-07-01" to "2025-06-30",
    // both days written as ISO text.
    state.filter.from = std::to_string(year) + "-07-01";
    state.filter.to = std::to_string(year + 1) + "-06-30";
}

void setCurrency(ContentState& state, const std::string& currency) { state.filter.currency = currency; }

// Steps count from zero. A branch that moves to another page assigns state.page directly instead
// of calling choose(), so the workspace filter and the selection carry over. The else-if chain
// runs one page's branch per request, even after that branch has changed the page.
void dispatch(ContentState& state, Preferences& preferences, const GuideRequest& request) {
    if (request.page != state.page) return;
    // The expanded dates are a stored preference while advanced belongs to this window's state, so
    // both are set to bring the two into view together.
    const auto openDatesAndFilter = [&] {
        preferences.setFlag(PreferenceKeys::transactionsDatesExpanded.key, true);
        state.advanced = true;
    };
    const int step = request.step;
    if (state.page == "Dashboard") {
        if (step == 0)
            state.page = "Import";
        else if (step == 1)
            state.fastReview = true;
        else
            state.page = "Workspaces";
    } else if (state.page == "Import") {
        // The other Import steps change nothing here.
        if (step == 3) state.page = "Receipts";
    } else if (state.page == "Transactions") {
        if (step == 0) {
            openDatesAndFilter();
        } else if (step == 1) {
            preferences.setFlag(PreferenceKeys::showMerchantGroups.key, true);
            preferences.setFlag(PreferenceKeys::expandMerchantGroups.key, true);
        } else if (step == 2) {
            // The bulk sheet works on selected rows, so without a selection the step starts the
            // fast review instead.
            if (!state.selection.empty())
                state.bulk = true;
            else
                state.fastReview = true;
        } else {
            state.page = "Receipts";
        }
    } else if (state.page == "Reports") {
        if (step == 1) {
            state.page = "Transactions";
            openDatesAndFilter();
        } else if (step == 3) {
            state.guideExport = true;
        }
    }
}

// Walks the shown rows and keeps those already selected: with A, B and C selected and B and D
// shown, only B remains. No shown rows leave an empty selection.
void trimSelection(ContentState& state, const RecordList<Transaction>& shownRows) {
    std::vector<UUID> kept;
    for (const Transaction& t : shownRows)
        if (state.selection.contains(t.id)) kept.push_back(t.id);
    state.selection = IdSelection::of(std::move(kept));
}

std::string presentedBuildKey(const std::filesystem::path& root) {
    // Normalizing and then dropping trailing slashes gives one folder one key: "/a/b/../Lib/" and
    // "/a/Lib" both end as "/a/Lib". The size test keeps the root "/" from becoming empty. This
    // works on the text alone, so a symbolic link to the folder gets a key of its own.
    std::string path = root.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::string(PreferenceKeys::setupPresentedBuild) + path;
}

bool isDemoLibrary(const std::filesystem::path& root) {
    std::filesystem::path normal = root.lexically_normal();
    // A path ending in a separator has an empty file name, so "/x/Demo/" is first reduced to
    // "/x/Demo". Parent folders do not count: "/Demo/Main" is not a demo library.
    if (!normal.has_filename()) normal = normal.parent_path();
    return normal.filename().string().find("Demo") != std::string::npos;
}

std::optional<std::string> screenArgument(const std::vector<std::string>& arguments) {
    const auto it = std::find(arguments.begin(), arguments.end(), "--screen");
    // The flag as the last argument has no value and counts as absent. Otherwise the next argument
    // is taken as it stands, without a check that it names a page.
    if (it == arguments.end() || std::next(it) == arguments.end()) return std::nullopt;
    return *std::next(it);
}

// Silent without a "--screen" value and for every name with a row in the host table; only names
// that fall through to the report screen are compared with the report kinds.
std::optional<std::string> unknownScreenNotice(const std::vector<std::string>& arguments) {
    const auto page = screenArgument(arguments);
    if (!page || host(*page) != PageHost::report) return std::nullopt;
    const auto& kinds = reportKinds();
    if (*page == "Reports" || std::find(kinds.begin(), kinds.end(), *page) != kinds.end()) return std::nullopt;
    const auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    return "--screen \"" + *page + "\" names no page, so it opens as a report. The pages are " +
           joined(pageNames()) + "; the report kinds are " + joined(kinds) + ".";
}

void startChecks(ContentState& state, Preferences& preferences, const StartCheckInput& input) {
    const std::string key = presentedBuildKey(input.root);
    // Read before the new build is stored below; in the other order the comparison would always
    // find the same build.
    const std::optional<std::string> presented = preferences.text(key);
    // A library with no stored build counts as changed, as on its first opening.
    const bool changed = !presented || *presented != input.build;
    const bool demo = isDemoLibrary(input.root);

    // A demo library never opens the setup, and unfinished setup opens it whatever the build. With
    // setup completed, stored build "41" and input "42", the preference decides: on opens the
    // setup, off leaves it closed and lets the release notice appear.
    if (demo)
        state.onboarding = false;
    else if (!input.setupCompleted)
        state.onboarding = true;
    else
        state.onboarding = PreferenceKeys::showSetupAfterUpdates.read(preferences) && changed;
    // Excluding onboarding means the setup and the notice are never raised together.
    state.releaseNotice = changed && !demo && !state.onboarding;

    // Stored for demo libraries too. The next run with the same build finds no change, so the
    // notice and the setup after an update each come up once per build and library.
    preferences.setText(key, input.build);
    setCurrency(state, input.currency);
    if (demo) {
        // The year must agree with the two period constants, which span July 2024 to June 2025,
        // because setYear() is not used here.
        state.year = 2024;
        state.filter.workspace = "All Transactions";
        state.filter.from = demoPeriodStart;
        state.filter.to = demoPeriodEnd;
    }
    // Only the page is replaced; without the argument the state keeps the page it had.
    if (const auto page = screenArgument(input.arguments)) state.page = *page;
}

DeleteConfirmation deleteConfirmation(std::size_t count) {
    // One plain number serves both title and button, so they always agree; unlike the counts in
    // the window it has no digit grouping.
    const std::string n = std::to_string(count);
    return {"Delete " + n + " selected transactions?", "Delete " + n + " transactions", "Cancel",
            "Removes these transactions from your library and reports. Receipts are kept and unlinked. Original "
            "statements and audit history are retained. A persistent recovery point is available in Recovery; session "
            "Undo is also available. Locked BAS records cannot be deleted."};
}

}  // namespace ContentModel

namespace LaunchArguments {
// Position does not matter, so a "--demo" standing as the value of "--screen" also counts.
bool demo(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--demo") != arguments.end();
}
}  // namespace LaunchArguments

}  // namespace wexlet
