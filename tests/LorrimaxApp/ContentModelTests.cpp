/*
 * Pins down the rules that decide what the main window shows: page titles, hosts, sidebar order,
 * guide steps and the sheets opened at start. The tests call static ContentModel functions
 * directly and create no widgets of their own; functions that change something get a ContentState,
 * and often a MemoryPreferences, whose fields and flags are read back afterwards. Expectations
 * with many variants stand in tables, and where a row changes state or preferences it gets new
 * ones, so rows do not depend on their order. The time zone is the one setting here that belongs
 * to the whole process, so the test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "shell/ContentModel.hpp"
#include "LorrimaxStore/Preferences.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// A page's name doubles as its title except in two rows: "Dashboard" is titled "Overview" and
// "Workspaces" is titled "Workspace". Names are matched by letter case, so "dashboard" is no known
// page and ends at the report host with the general "Local library" detail.
TEST(ContentModel, TitlesDetailsAndHostsOfPages) {
    struct Case {
        const char* page;
        const char* title;
        const char* detail;
        PageHost host;
    };
    const Case cases[] = {
        {"Dashboard", "Overview", "Statements, evidence and accountant handoff", PageHost::dashboard},
        {"Import", "Import", "Original files and statement coverage", PageHost::import},
        {"Receipts", "Receipts", "Source documents and transaction matches", PageHost::receipts},
        {"Workspaces", "Workspace", "Scope your records, resolve checks and export a pack", PageHost::workspaces},
        {"Plan", "Plan", "Recurring items and cash flow estimates", PageHost::plan},
        {"Reports", "Reports", "Totals, coverage and exceptions", PageHost::reports},
        {"Tax & BAS", "Tax & BAS", "Financial year records and supporting evidence", PageHost::taxHub},
        {"BAS Preparation", "BAS Preparation", "Financial year records and supporting evidence", PageHost::bas},
        {"My Details", "My Details", "Local library", PageHost::taxProfile},
        {"Deduction Guide", "Deduction Guide", "Local library", PageHost::deductionGuide},
        {"Tax Summary", "Tax Summary", "Local library", PageHost::taxSummary},
        {"Recovery", "Recovery", "Local library", PageHost::recovery},
        {"Import / Export", "Import / Export", "Local library", PageHost::importExport},
        // A name of no row: the single-report screen of that kind.
        {"Spend by Tag", "Spend by Tag", "Local library", PageHost::report},
        {"dashboard", "dashboard", "Local library", PageHost::report},
    };
    // One untouched filter serves the whole table because the Transactions page, whose detail line
    // is built from the filter's dates, is left to the next test.
    const TransactionFilter filter;
    for (const Case& c : cases) {
        // EXPECT failures do not stop the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(c.page);
        EXPECT_EQ(ContentModel::sectionTitle(c.page), c.title);
        EXPECT_EQ(ContentModel::sectionDetail(c.page, filter), c.detail);
        EXPECT_EQ(ContentModel::host(c.page), c.host);
    }
}

// The two dates are free text here: they are pasted into the line without parsing or trimming,
// which is why " 1 July " leaves two blanks after the dot and "x" is accepted as an end.
TEST(ContentModel, TransactionsDetailLineFollowsTheFilter) {
    struct Case {
        const char* from;
        const char* to;
        const char* line;
    };
    // An empty end reads "to present", an empty start reads "Any start date", and with both empty
    // the range collapses to "All dates" instead of combining the two phrases.
    const Case cases[] = {
        {"2023-10-01", "", "All Transactions · 2023-10-01 to present"},
        {"", "2024-06-30", "All Transactions · Any start date to 2024-06-30"},
        {"", "", "All Transactions · All dates"},
        {" 1 July ", "x", "All Transactions ·  1 July  to x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TransactionFilter filter;
        filter.from = c.from;
        filter.to = c.to;
        EXPECT_EQ(ContentModel::sectionDetail("Transactions", filter), c.line);
    }
}

// The dashboard entry stands outside the groups, so it is put in front by hand; the three groups
// then add the other eight pages in display order.
TEST(ContentModel, SidebarOffersItsNinePagesInOrder) {
    std::vector<std::string> pages{ContentModel::dashboardEntry().page};
    std::vector<std::string> titles;
    for (const SidebarGroup& group : ContentModel::sidebarGroups()) {
        titles.push_back(group.title);
        for (const SidebarEntry& entry : group.entries) pages.push_back(entry.page);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Records", "Accountant handoff", "Library"}));
    EXPECT_EQ(pages, (std::vector<std::string>{"Dashboard", "Import", "Transactions", "Receipts", "Workspaces",
                                               "Tax & BAS", "Reports", "Plan", "Settings"}));
}

// Statements are counted by distinct fileID and not by batch: three batches, two of which share a
// file, make "2 original statements". The noun turns singular at exactly one, and zero takes the
// plural.
TEST(ContentModel, CountsAndBuildLine) {
    RecordList<ImportBatch> batches;
    EXPECT_EQ(ContentModel::statementCount(batches), "0 original statements");
    ImportBatch first;
    // The ID is set explicitly so that the second batch can share it and the later one is sure to
    // differ.
    first.fileID = UUID::random();
    ImportBatch second;
    second.fileID = first.fileID;  // one statement file, two accounts
    batches.push_back(first);
    batches.push_back(second);
    EXPECT_EQ(ContentModel::statementCount(batches), "1 original statement");
    ImportBatch other;
    other.fileID = UUID::random();
    batches.push_back(other);
    EXPECT_EQ(ContentModel::statementCount(batches), "2 original statements");

    EXPECT_EQ(ContentModel::transactionCount(1), "1 transactions");
    EXPECT_EQ(ContentModel::buildLine(std::string("214")), "Build 214");
    // Without a build there is no line at all, so a caller has to handle the empty optional
    // instead of showing a bare "Build".
    EXPECT_EQ(ContentModel::buildLine(std::nullopt), std::nullopt);
}

// The expected value is worked out from the page name, so each page is checked for the controls it
// must not have as well as for those it has. "Tax & BAS" is in the list because, unlike "BAS
// Preparation", it has no year picker.
TEST(ContentModel, HeaderControlsShowOnTheirPagesOnly) {
    for (const char* page : {"BAS Preparation", "Working From Home", "Car Expenses", "Transactions", "Tax & BAS", "Dashboard"}) {
        SCOPED_TRACE(page);
        const std::string name = page;
        EXPECT_EQ(ContentModel::showsYearPicker(name),
                  name == "BAS Preparation" || name == "Working From Home" || name == "Car Expenses");
        EXPECT_EQ(ContentModel::showsTransactionActions(name), name == "Transactions");
    }
    const auto years = ContentModel::yearOptions();
    // ASSERT stops the test here if the size is wrong, since front() and back() on an empty list
    // would be undefined. The years 2020 to 2030 count both ends, which makes 11.
    ASSERT_EQ(years.size(), 11u);
    // The number is the year in which the financial year starts; the label adds the last two
    // digits of the next one after an en dash, which a plain hyphen would not match.
    EXPECT_EQ(years.front(), (std::pair<int, std::string>{2020, "2020–21"}));
    EXPECT_EQ(years.back(), (std::pair<int, std::string>{2030, "2030–31"}));
}

// Two switches govern the guide: a collapse made through toggleGuide on the current page, and the
// "showNumberedSteps" preference, which removes both the guide and its toggle when false.
TEST(ContentModel, StepGuideAndToggleFollowPreferenceAndCollapsedPages) {
    // No flag is set yet, so the first expectation also shows that a missing "showNumberedSteps"
    // counts as on.
    MemoryPreferences preferences;
    ContentState state("Dashboard");
    EXPECT_TRUE(ContentModel::showsStepGuide(state, preferences));
    EXPECT_EQ(ContentModel::guideToggle(state).accessibleLabel, "Hide section guide");
    ContentModel::toggleGuide(state);
    EXPECT_FALSE(ContentModel::showsStepGuide(state, preferences));
    EXPECT_EQ(ContentModel::guideToggle(state).accessibleLabel, "Show section guide");
    EXPECT_EQ(ContentModel::guideToggle(state).symbol, "questionmark.circle");

    // The tax hub draws its own guide; the window's toggle still shows there.
    state.page = "Tax & BAS";
    EXPECT_FALSE(ContentModel::showsStepGuide(state, preferences));
    EXPECT_TRUE(ContentModel::showsGuideToggle(preferences));

    preferences.setFlag("showNumberedSteps", false);
    // Reports was not collapsed earlier in this test, so a hidden guide here is the preference's
    // doing and not a leftover of the toggle.
    state.page = "Reports";
    EXPECT_FALSE(ContentModel::showsStepGuide(state, preferences));
    EXPECT_FALSE(ContentModel::showsGuideToggle(preferences));
}

TEST(ContentModel, TodayIsTheLocalCalendarDay) {
    // In Pacific/Chatham (UTC+12:45, or +13:45 in summer) it is already the next calendar day
    // late in a UTC day.
    const char* previous = std::getenv("TZ");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes. The optional keeps "not set" apart from "set to an empty
    // text", which mean different zones.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("TZ", "Pacific/Chatham", 1);
    // Makes the C library read TZ again; without it the conversions could go on using the former
    // zone.
    tzset();
    // 13:00 UTC plus 12:45 is 01:45 on 1 July, so the day moves on; 09:00 in the next line gives
    // 21:45, still 30 June.
    EXPECT_EQ(ContentModel::localDay(Calendar::date(2025, 6, 30, 13, 0)), Calendar::date(2025, 7, 1));
    EXPECT_EQ(ContentModel::localDay(Calendar::date(2025, 6, 30, 9, 0)), Calendar::date(2025, 6, 30));
    // This one depends on summer time: 11:00 plus 13:45 is 00:45 on 1 January, while the winter
    // offset would give 23:45 and stay in the old year.
    EXPECT_EQ(ContentModel::localDay(Calendar::date(2025, 12, 31, 11, 0)), Calendar::date(2026, 1, 1));
    // The checks above are EXPECTs, so this is reached even when one fails, and later tests in the
    // process get their former zone back.
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Choosing a page empties the selection, but the workspace filter survives the move to Receipts.
// Choosing Transactions is different: it widens the workspace back to "All Transactions".
TEST(ContentModel, ChoosingAnEntryClearsTheSelection) {
    ContentState state("Dashboard");
    state.filter.workspace = "Tax";
    state.selection = {UUID::random()};
    ContentModel::choose(state, "Receipts");
    EXPECT_EQ(state.page, "Receipts");
    EXPECT_TRUE(state.selection.empty());
    EXPECT_EQ(state.filter.workspace, "Tax");
    ContentModel::choose(state, "Transactions");
    EXPECT_EQ(state.filter.workspace, "All Transactions");
}

// The year given is the one the period starts in: 2023 sets the filter from 1 July 2023 to 30 June
// 2024, both written as ISO dates.
TEST(ContentModel, YearPickerSetsTheFinancialYear) {
    ContentState state("BAS Preparation");
    ContentModel::setYear(state, 2023);
    EXPECT_EQ(state.year, 2023);
    EXPECT_EQ(state.filter.from, "2023-07-01");
    EXPECT_EQ(state.filter.to, "2024-06-30");
}

// Steps count from 0 and mean different things on different pages. A request is obeyed only if it
// names the page now shown: the row with "Import" open and a "Dashboard" request changes nothing.
TEST(ContentModel, GuideDispatcherActsOnRequestsForTheCurrentPage) {
    struct Case {
        const char* page;
        const char* requestPage;
        int step;
        bool selected;
        const char* pageAfter;
        bool fastReview, bulk, advanced, guideExport, datesExpanded, groupsShown;
    };
    // Step 2 on Transactions depends on the selection: with rows selected it opens bulk editing,
    // without any it starts the fast review. Step 1 on Reports moves to Transactions and also sets
    // advanced and the expanded dates, the same result as step 0 on Transactions itself.
    const Case cases[] = {
        {"Dashboard", "Dashboard", 0, false, "Import", false, false, false, false, false, false},
        {"Dashboard", "Dashboard", 1, false, "Dashboard", true, false, false, false, false, false},
        {"Dashboard", "Dashboard", 2, false, "Workspaces", false, false, false, false, false, false},
        {"Import", "Dashboard", 2, false, "Import", false, false, false, false, false, false},
        {"Import", "Import", 3, false, "Receipts", false, false, false, false, false, false},
        {"Import", "Import", 1, false, "Import", false, false, false, false, false, false},
        {"Transactions", "Transactions", 0, false, "Transactions", false, false, true, false, true, false},
        {"Transactions", "Transactions", 1, false, "Transactions", false, false, false, false, false, true},
        {"Transactions", "Transactions", 2, true, "Transactions", false, true, false, false, false, false},
        {"Transactions", "Transactions", 2, false, "Transactions", true, false, false, false, false, false},
        {"Transactions", "Transactions", 3, false, "Receipts", false, false, false, false, false, false},
        {"Reports", "Reports", 1, false, "Transactions", false, false, true, false, true, false},
        {"Reports", "Reports", 3, false, "Reports", false, false, false, true, false, false},
        {"Reports", "Reports", 0, false, "Reports", false, false, false, false, false, false},
        {"Plan", "Plan", 0, false, "Plan", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.requestPage + " step " + std::to_string(c.step));
        MemoryPreferences preferences;
        // Starts the flag at a known false, so a true afterwards can come only from the dispatch.
        preferences.setFlag("showMerchantGroups", false);
        ContentState state(c.page);
        if (c.selected) state.selection = {UUID::random(), UUID::random()};
        ContentModel::dispatch(state, preferences, GuideRequest{UUID::random(), c.requestPage, c.step});
        EXPECT_EQ(state.page, c.pageAfter);
        EXPECT_EQ(state.fastReview, c.fastReview);
        EXPECT_EQ(state.bulk, c.bulk);
        EXPECT_EQ(state.advanced, c.advanced);
        EXPECT_EQ(state.guideExport, c.guideExport);
        // A flag that was never written counts as false, so rows expecting no change pass without
        // the dispatcher having to store anything.
        EXPECT_EQ(preferences.flag("transactionsDatesExpanded").value_or(false), c.datesExpanded);
        EXPECT_EQ(preferences.flag("showMerchantGroups").value_or(false), c.groupsShown);
        // Shares the column of the flag above because showing the merchant groups and expanding
        // them go together.
        EXPECT_EQ(preferences.flag("expandMerchantGroups").value_or(false), c.groupsShown);
    }
}

// At most one sheet opens. An unfinished setup brings onboarding; a finished one brings the
// release notice when the build differs from the remembered one, or onboarding instead if
// "showSetupAfterUpdates" is on. A "Lorrimax-Demo" folder gets neither, and that name is matched
// by letter case.
TEST(ContentModel, StartChecksChooseOneSheetAndRememberTheBuild) {
    struct Case {
        const char* name;
        const char* folder;
        bool completed;
        bool showAfterUpdates;
        std::optional<std::string> seenBuild;
        bool onboarding, releaseNotice;
    };
    const Case cases[] = {
        {"new library", "Lorrimax", false, false, std::nullopt, true, false},
        {"new build", "Lorrimax", true, false, std::nullopt, false, true},
        {"same build again", "Lorrimax", true, false, "214", false, false},
        {"older build seen", "Lorrimax", true, false, "213", false, true},
        {"setup after updates", "Lorrimax", true, true, "213", true, false},
        {"setup after updates, same build", "Lorrimax", true, true, "214", false, false},
        {"demo library", "Lorrimax-Demo", false, false, std::nullopt, false, false},
        {"word in lower case is no demo", "lorrimax-demo", true, false, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferences preferences;
        preferences.setFlag("showSetupAfterUpdates", c.showAfterUpdates);
        const std::filesystem::path root = std::filesystem::path("/tmp/libraries") / c.folder;
        // Taken from the model so that the seen build is stored under the very key that
        // startChecks reads; the key's spelling is checked once, after the loop.
        const std::string key = ContentModel::presentedBuildKey(root);
        if (c.seenBuild) preferences.setText(key, *c.seenBuild);
        ContentState state("Dashboard");
        ContentModel::startChecks(state, preferences, StartCheckInput{root, c.completed, "NZD", "214", {}});
        EXPECT_EQ(state.onboarding, c.onboarding);
        EXPECT_EQ(state.releaseNotice, c.releaseNotice);
        // The build is remembered in every row, including those that open no sheet, so the next
        // start with "214" counts as already seen.
        EXPECT_EQ(preferences.text(key), "214");
        EXPECT_EQ(state.filter.currency, "NZD");
    }
    // The key is made from the tidied path: "a/.." and the closing slash drop out, so different
    // spellings of one folder share a remembered build.
    EXPECT_EQ(ContentModel::presentedBuildKey("/tmp/a/../Lorrimax/"), "setupPresentedBuild:/tmp/Lorrimax");
}

// A demo library overrides what the state held: the year becomes 2024 with its July to June dates,
// and the "Tax" workspace set beforehand is widened. The build is compared and kept as text, so
// "development" is as good as a number.
TEST(ContentModel, DemoLibraryOpensOnItsPeriod) {
    MemoryPreferences preferences;
    ContentState state("Dashboard");
    state.filter.workspace = "Tax";
    ContentModel::startChecks(state, preferences, StartCheckInput{"/data/Lorrimax-Demo", true, "AUD", "development", {}});
    EXPECT_EQ(state.year, 2024);
    EXPECT_EQ(state.filter.workspace, "All Transactions");
    EXPECT_EQ(state.filter.from, "2024-07-01");
    EXPECT_EQ(state.filter.to, "2025-06-30");
    EXPECT_EQ(preferences.text("setupPresentedBuild:/data/Lorrimax-Demo"), "development");
}

// The page name must be the argument after "--screen". The first pair wins when there are two; a
// missing value or the "--screen=Plan" form leaves the page as it was.
TEST(ContentModel, ScreenArgumentNamesTheStartPage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* page;
    };
    const Case cases[] = {
        {{"--screen", "Tax Summary"}, "Tax Summary"},
        {{"--demo", "--screen", "Reports", "--screen", "Plan"}, "Reports"},
        {{"--screen"}, "Dashboard"},
        {{"--screen=Plan"}, "Dashboard"},
        {{}, "Dashboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        MemoryPreferences preferences;
        ContentState state("Dashboard");
        ContentModel::startChecks(state, preferences, StartCheckInput{"/data/Lorrimax", true, "AUD", "1", c.arguments});
        EXPECT_EQ(state.page, c.page);
    }
}

// The argument may stand at any position but must match in full and in letter case, so "--demo=1",
// "--demos" and "--Demo" do not count.
TEST(ContentModel, DemoLaunchArgumentIsOneWholeArgument) {
    struct Case {
        std::vector<std::string> arguments;
        bool demo;
    };
    const Case cases[] = {
        {{"--demo"}, true},          {{"--screen", "Plan", "--demo"}, true}, {{"--demo=1"}, false},
        {{"--Demo"}, false},         {{"--demos"}, false},                   {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LaunchArguments::demo(c.arguments), c.demo);
}

// The count appears in the title and on the delete button, while the message carries none. The
// whole wording is compared, so a change to any sentence has to be made here too.
TEST(ContentModel, DeleteConfirmationNamesTheCount) {
    const DeleteConfirmation texts = ContentModel::deleteConfirmation(3);
    EXPECT_EQ(texts.title, "Delete 3 selected transactions?");
    EXPECT_EQ(texts.deleteButton, "Delete 3 transactions");
    EXPECT_EQ(texts.cancelButton, "Cancel");
    EXPECT_EQ(texts.message,
              "Removes these transactions from your library and reports. Receipts are kept and unlinked. Original "
              "statements and audit history are retained. A persistent recovery point is available in Recovery; "
              "session Undo is also available. Locked BAS records cannot be deleted.");
}

}  // namespace
}  // namespace wexlet
