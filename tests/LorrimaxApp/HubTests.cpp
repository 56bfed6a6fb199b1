/*
 * Checks the hubs at two levels: first the models' static functions, which turn texts, countries
 * and guide steps into choices without any widget, then SettingsHub and ReportsHub as live widgets
 * over a real Store. Each live test builds its scratch folder, preferences, desktop, Store and
 * ScreenHost before the hub, since each step uses earlier ones and C++ destroys them in reverse.
 * Hub and test share the host's GuideNavigation: choosing a tab writes a position there, and a
 * request sent through it can change the tab.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <tuple>

#include "AppTestSupport.hpp"
#include "recovery/FactoryResetView.hpp"
#include "settings/HelpViews.hpp"
#include "kit/Kit.hpp"
#include "recovery/RecoveryView.hpp"
#include "tax/ReportsHub.hpp"
#include "settings/SettingsHub.hpp"
#include "tax/TaxHub.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// Keeps order and duplicates, so comparing the result also checks the order in which the options
// are offered.
std::vector<std::string> values(const std::vector<TaxHubModel::Option>& options) {
    std::vector<std::string> shown;
    for (const auto& option : options) shown.push_back(option.title);
    return shown;
}

TEST(TaxHubModel, SectionsDependOnTheCountry) {
    EXPECT_EQ(values(TaxHubModel::sections(Country::australia)),
              (std::vector<std::string>{"Personal Tax", "BAS", "Tools", "Guide & mappings"}));
    // Outside Australia both "BAS" and "Tools" go, and the two remaining sections keep their
    // order.
    for (const Country other : {Country::canada, Country::uk, Country::us})
        EXPECT_EQ(values(TaxHubModel::sections(other)), (std::vector<std::string>{"Personal Tax", "Guide & mappings"}));

    struct Case {
        const char* section;
        Country country;
        TaxHubModel::Content content;
    };
    // The key "Guide" is shorter than the displayed title "Guide & mappings", and its content
    // depends on the country: the tax profile guide for Australia, the category mappings for the
    // US. A text that matches no section falls back to personal tax.
    const Case cases[] = {
        {"BAS", Country::canada, TaxHubModel::Content::bas},  // chosen before the country changed
        {"Tools", Country::australia, TaxHubModel::Content::tools},
        {"Guide", Country::australia, TaxHubModel::Content::taxProfileGuide},
        {"Guide", Country::us, TaxHubModel::Content::categoryMappings},
        {"Personal Tax", Country::australia, TaxHubModel::Content::personalTax},
        {"anything", Country::uk, TaxHubModel::Content::personalTax},
    };
    for (const Case& c : cases) EXPECT_EQ(TaxHubModel::content(c.section, c.country), c.content) << c.section;
}

TEST(TaxHubModel, GuideRequestsAndYear) {
    // The first argument is the section shown now, the second the page a guide request names. A
    // request for "Tax & BAS" moves "Tools" to "Personal Tax" but leaves "BAS" where it is; a
    // request for another page changes nothing.
    EXPECT_EQ(TaxHubModel::afterRequest("Tools", "Tax & BAS"), "Personal Tax");
    EXPECT_EQ(TaxHubModel::afterRequest("BAS", "Tax & BAS"), "BAS");
    EXPECT_EQ(TaxHubModel::afterRequest("Tools", "Reports"), "Tools");
    EXPECT_EQ(TaxHubModel::guidePage("BAS"), "BAS Preparation");
    EXPECT_EQ(TaxHubModel::guidePage("Tools"), "Tax & BAS");
    EXPECT_EQ(TaxHubModel::introduction("BAS"), "Quarterly cash-basis Simpler BAS preparation");
    EXPECT_EQ(TaxHubModel::introduction("Guide"), "Your tax records, together");
    EXPECT_TRUE(TaxHubModel::showsYearPicker("BAS"));
    EXPECT_TRUE(TaxHubModel::showsYearPicker("Tools"));
    EXPECT_FALSE(TaxHubModel::showsYearPicker("Guide"));
    // Pins the two ends of the list, not the years between them.
    EXPECT_EQ(TaxHubModel::yearOptions().front(), 2020);
    EXPECT_EQ(TaxHubModel::yearOptions().back(), 2035);
    // The Australian financial year starts on 1 July and is named here by the year it starts in,
    // so two adjacent days give 2024 and 2025.
    EXPECT_EQ(TaxHubModel::currentYear(Country::australia, Calendar::date(2025, 6, 30)), 2024);
    EXPECT_EQ(TaxHubModel::currentYear(Country::australia, Calendar::date(2025, 7, 1)), 2025);
}

TEST(ReportsHubModel, TabsAndGuideRequests) {
    // These texts are keys as well as labels: the functions below take the same strings, so a
    // renamed tab has to change in both places.
    EXPECT_EQ(ReportsHubModel::tabs(), (std::vector<std::string>{"Overview", "By owner", "By source", "Coverage",
                                                                 "Duplicates", "Evidence to check", "History"}));
    EXPECT_EQ(ReportsHubModel::content("Coverage"), ReportsHubModel::Content::coverage);
    EXPECT_EQ(ReportsHubModel::content("Nothing"), ReportsHubModel::Content::overview);
    // A report kind can differ from its tab's text, and a tab without one, such as "By owner",
    // gives no value instead of a default.
    EXPECT_EQ(ReportsHubModel::reportKind("Duplicates"), "Duplicate Transactions");
    EXPECT_EQ(ReportsHubModel::reportKind("Evidence to check"), "Evidence Required");
    EXPECT_EQ(ReportsHubModel::reportKind("History"), "History");
    EXPECT_EQ(ReportsHubModel::reportKind("By owner"), std::nullopt);
    // Steps 0 and 2 lead back to the overview, while 1 and 3 keep the current tab. The page counts
    // too: step 0 of another page leaves "Coverage" alone.
    for (int step : {0, 2}) EXPECT_EQ(ReportsHubModel::afterRequest("Coverage", "Reports", step), "Overview");
    for (int step : {1, 3}) EXPECT_EQ(ReportsHubModel::afterRequest("Coverage", "Reports", step), "Coverage");
    EXPECT_EQ(ReportsHubModel::afterRequest("Coverage", "Tax & BAS", 0), "Coverage");
}

Transaction row(const UUID& source, const UUID& file, const char* filename, Date date) {
    Transaction t;
    t.financialSourceID = source;
    t.source.fileID = file;
    t.source.filename = filename;
    t.source.date = date;
    return t;
}

TEST(SourceCoverage, FilesPerSourceOrderedByFileIDText) {
    AppData data;
    // Sections come from the sources, so a library without sources has none.
    EXPECT_TRUE(SourceCoverage::sections(data).empty());

    FinancialSource card;
    card.name = "Visa";
    FinancialSource savings;
    savings.name = "Savings";
    // An archived source still gets its section, as sections[1] shows below.
    savings.archived = true;
    FinancialSource quiet;
    quiet.name = "Cheque";
    data.editWorkflow().sources = {card, savings, quiet};
    // The ids differ in their first digit, so as text "1…" sorts before "F…", although the row
    // with the later id is added first.
    const UUID later = *UUID::parse("F0000000-0000-4000-8000-000000000000");
    const UUID earlier = *UUID::parse("10000000-0000-4000-8000-000000000000");
    data.transactions.push_back(row(card.id, later, "visa-march.csv", Calendar::date(2024, 3, 9)));
    data.transactions.push_back(row(card.id, earlier, "visa-may.csv", Calendar::date(2024, 5, 2)));
    // Same file id as the first row but another filename and an earlier day: it joins that file's
    // line, which keeps the name visa-march.csv, widens its range to 1–9 March and counts 2.
    data.transactions.push_back(row(card.id, later, "visa-march-again.csv", Calendar::date(2024, 3, 1)));
    // The same file also holds a row of another source: counted there only.
    data.transactions.push_back(row(savings.id, later, "visa-march.csv", Calendar::date(2024, 3, 5)));
    // This row's source id matches none of the three sources, so it appears in no section and adds
    // none.
    data.transactions.push_back(row(UUID::random(), earlier, "unknown.csv", Calendar::date(2024, 1, 1)));

    const auto sections = SourceCoverage::sections(data);
    // Stops the test here on a wrong count, because the lines below index three sections.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "Visa");
    EXPECT_EQ(sections[0].files, (std::vector<std::string>{"visa-may.csv · 2024-05-02 → 2024-05-02 · 1 transactions",
                                                           "visa-march.csv · 2024-03-01 → 2024-03-09 · 2 transactions"}));
    EXPECT_EQ(sections[1].name, "Savings");
    EXPECT_EQ(sections[1].files, (std::vector<std::string>{"visa-march.csv · 2024-03-05 → 2024-03-05 · 1 transactions"}));
    // A source without rows keeps its place in the list, with no files but still with the coverage
    // notice.
    EXPECT_EQ(sections[2].name, "Cheque");
    EXPECT_TRUE(sections[2].files.empty());
    EXPECT_EQ(sections[2].coverage,
              (std::vector<std::string>{"Coverage is inferred from transaction dates, not proof of complete statements."}));
}

TEST(SettingsModel, TabsGuideStepsAndProfileTexts) {
    EXPECT_EQ(SettingsModel::tabs(), (std::vector<std::string>{"Profile", "Display", "People & sources", "Tags", "Mappings",
                                                               "Rules", "Storage", "Recovery", "iPhone", "Help", "Reset"}));
    EXPECT_EQ(SettingsModel::pane("Reset"), SettingsModel::Pane::reset);
    // Matching is case-sensitive and unknown text falls back to the storage pane, so a near miss
    // does not open the reset pane.
    EXPECT_EQ(SettingsModel::pane("reset"), SettingsModel::Pane::storage);
    const std::pair<int, const char*> steps[] = {{0, "Profile"}, {1, "People & sources"}, {2, "Display"}, {3, "Recovery"}};
    for (const auto& [step, tab] : steps) EXPECT_EQ(SettingsModel::tabForGuideStep(step), tab);
    EXPECT_EQ(SettingsModel::tabForGuideStep(4), std::nullopt);
    // Roughly the inverse of the steps above, but not reversible: a tab that is no guide target
    // gets 2, the position of "Display". "Tags" gives 2, and step 2 leads to "Display".
    const std::pair<const char*, int> positions[] = {{"Profile", 0}, {"People & sources", 1}, {"Recovery", 3}, {"Tags", 2}, {"Help", 2}};
    for (const auto& [tab, position] : positions) EXPECT_EQ(SettingsModel::guidePosition(tab), position) << tab;

    UserSetup setup;
    EXPECT_EQ(SettingsModel::profileTitle(setup), "Your profile");
    EXPECT_EQ(SettingsModel::currencyLine(setup), "AUD · ATO");
    // The separator only between two texts.
    const std::tuple<const char*, const char*, const char*> lines[] = {
        {"", "", ""}, {"Nurse", "", "Nurse"}, {"", "Health", "Health"}, {"Nurse", "Health", "Nurse · Health"}};
    for (const auto& [occupation, industry, line] : lines) {
        UserSetup described;
        described.occupation = occupation;
        described.industry = industry;
        EXPECT_EQ(SettingsModel::occupationLine(described), line);
    }
    EXPECT_EQ(SettingsModel::catalogueLine(AppData{}), "Merchant catalogue: bundled-2026-09");
    EXPECT_EQ(SettingsModel::incomeLine(setup), "Estimated annual income: $0.00 before tax, excluding employer super");
    setup.country = Country::canada;
    // Assigning the country directly changes the tax authority but not the stored currency, hence
    // AUD beside CRA. The currency follows when the change goes through countryChange.
    EXPECT_EQ(SettingsModel::currencyLine(setup), "AUD · CRA");
    EXPECT_TRUE(SettingsModel::incomeLine(setup).ends_with(" before tax, excluding employer retirement contributions"));
}

TEST(SettingsModel, CountryChangeSetsCurrencyDatesAndRegion) {
    UserSetup setup;
    setup.region = "NSW";
    setup.name = "Sam";
    // Choosing the country already set gives no value, which tells the caller that nothing
    // changed.
    EXPECT_EQ(SettingsModel::countryChange(setup, Country::australia), std::nullopt);
    const auto us = SettingsModel::countryChange(setup, Country::us);
    ASSERT_TRUE(us);
    EXPECT_EQ(us->currency, "USD");
    EXPECT_EQ(us->dateFormat, "MM/dd/yyyy");
    // "NSW" is an Australian state, so the region is emptied, while the name, which does not
    // depend on the country, is carried over.
    EXPECT_EQ(us->region, "");
    EXPECT_EQ(us->name, "Sam");
    const auto canada = SettingsModel::countryChange(setup, Country::canada);
    EXPECT_EQ(canada->currency, "CAD");
    EXPECT_EQ(canada->dateFormat, "dd/MM/yyyy");
    EXPECT_EQ(SettingsModel::countryChange(setup, Country::uk)->currency, "GBP");
}

// The settings hub over a real Store: tabs, their panes and the page's guide.
TEST(SettingsHub, TabsHostTheirScreensAndFollowTheGuide) {
    testing::Scratch scratch;
    auto preferences = scratch.preferences();
    testing::RecordingDesktop desktop;
    Store store(false, scratch.path() / "Lorrimax", std::nullopt, preferences);
    const ApplicationInfo info(Json::object());
    testing::ScreenHost host(store, *preferences, desktop, info);
    GuideNavigation& guide = host.guide;
    SettingsHub hub(host.environment);
    bool editorAsked = false;
    // Keeps the flag of the latest signal. It starts false, so a true value at the end proves that
    // a request with editing set arrived.
    QObject::connect(&hub, &SettingsHub::setupRequested, [&](bool editing) { editorAsked = editing; });

    hub.selectTab("Tags");
    // "Tags" is no guide target, so the position written is guidePosition's fallback of 2.
    EXPECT_EQ(guide.positions().at("Settings"), 2);
    EXPECT_EQ(hub.pane()->objectName(), "Tags");
    hub.selectTab("Recovery");
    // qobject_cast gives null for another class, so this proves which screen the tab built. The
    // pane is asked for again after each change of tab.
    EXPECT_NE(qobject_cast<RecoveryView*>(hub.pane()), nullptr);
    hub.selectTab("Reset");
    EXPECT_NE(qobject_cast<FactoryResetView*>(hub.pane()), nullptr);
    hub.selectTab("Help");
    EXPECT_NE(qobject_cast<LaunchHelpView*>(hub.pane()), nullptr);

    guide.go("Settings", 3);
    EXPECT_EQ(hub.tab(), "Recovery");
    // The guide is shared by all pages, so the hub has to ignore a request that names another one.
    guide.go("Reports", 0);
    EXPECT_EQ(hub.tab(), "Recovery");
    guide.go("Settings", 0);
    EXPECT_EQ(hub.tab(), "Profile");
    EXPECT_TRUE(editorAsked);
}

TEST(ReportsHub, ChoosingATabMovesTheGuideAndARequestReturnsToOverview) {
    testing::Scratch scratch;
    auto preferences = scratch.preferences();
    testing::RecordingDesktop desktop;
    Store store(false, scratch.path() / "Lorrimax", std::nullopt, preferences);
    const ApplicationInfo info(Json::object());
    testing::ScreenHost host(store, *preferences, desktop, info);
    GuideNavigation& guide = host.guide;
    ReportsHub hub(host.environment, TransactionFilter{});
    hub.selectKind("Coverage");
    EXPECT_EQ(guide.positions().at("Reports"), 2);
    EXPECT_NE(qobject_cast<SourceCoverageView*>(hub.content()), nullptr);
    // The position 2 written by selectKind is not a request, so the hub stayed on "Coverage". Step
    // 1 keeps it there too; a request for step 2 is what returns it to "Overview".
    guide.go("Reports", 1);
    EXPECT_EQ(hub.kind(), "Coverage");
    guide.go("Reports", 2);
    EXPECT_EQ(hub.kind(), "Overview");
}

}  // namespace
}  // namespace wexlet
