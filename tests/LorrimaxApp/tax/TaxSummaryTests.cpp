// The tax summary: figures per currency, the categories and the rows to review, the year the
// pack is exported for, and the pack itself read back by an independent reader.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "../settings/TagRuleTestSupport.hpp"
#include "kit/Kit.hpp"
#include "tax/TaxSummaryView.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"
#include "WorkbookCells.hpp"

namespace wexlet {
namespace {

// Adds up hand-made transactions into the figures of the tax summary, works out the export year
// from a workspace's start date, and then runs the real view over a demo library up to a pack on
// disk. The figures are kept in maps from currency to cents, and the view's labels, lists and
// export all follow the active workspace. In the view test the dialog answers are queued before
// the click, because the export asks its questions while the click is handled.
Transaction taxRow(std::string merchant, std::int64_t cents, std::string currency, TaxStatus status,
                   std::string category, bool receipt) {
    Transaction t;
    t.merchant = std::move(merchant);
    t.source.amount = cents;
    t.source.date = Calendar::date(2024, 10, 2);
    t.currency = std::move(currency);
    t.kind = TransactionKind::purchase;
    t.tax = status;
    t.atoCategory = std::move(category);
    if (receipt) t.receiptIDs = {UUID::random()};
    return t;
}

TEST(TaxSummaryModel, FiguresAreKeptPerCurrency) {
    // Each row is there for one difference: a second currency, a category differing only in case,
    // a refund, an empty category, and a claim left to the accountant.
    const RecordList<Transaction> rows{
        taxRow("Laptop", -200000, "AUD", TaxStatus::confirmed, "Work equipment", true),
        taxRow("Conference", -50000, "USD", TaxStatus::confirmed, "work equipment", false),
        taxRow("Refund", 3000, "AUD", TaxStatus::personal, "Work equipment", false),
        taxRow("Books", -4000, "AUD", TaxStatus::unreviewed, "", true),
        taxRow("Advice", -10000, "AUD", TaxStatus::accountant, "Work equipment", true),
    };
    const TaxSummaryModel::Figures f = TaxSummaryModel::figures(rows);
    EXPECT_EQ(f.count, 5u);
    using Amounts = TaxSummaryModel::Amounts;
    // The net keeps the signs: -200000 + 3000 - 4000 - 10000 gives -211000 for AUD. Claims, by
    // contrast, are positive amounts.
    EXPECT_EQ(f.net, (Amounts{{"AUD", -211000}, {"USD", -50000}}));
    // A confirmed claim counts whatever its evidence checks say; never summed across currencies.
    EXPECT_EQ(f.confirmed, (Amounts{{"AUD", 200000}, {"USD", 50000}}));
    EXPECT_EQ(TaxSummaryModel::countLine(f, "AUD"),
              "5 transactions · Net " + Text::currency(-211000, "AUD") + ", " + Text::currency(-50000, "USD"));
    EXPECT_EQ(f.toCheck, 1u);
    EXPECT_EQ(f.needsAccountant, 1u);
    // Plain character order, letter case apart, an empty category a line of its own.
    ASSERT_EQ(f.categories.size(), 3u);
    EXPECT_EQ(f.categories[0].name, "");
    EXPECT_EQ(f.categories[1].name, "Work equipment");
    // The laptop's 200000 and the advice's 10000. A claim here need not be confirmed, so this
    // exceeds the confirmed figure, while the private refund of 3000 takes nothing off.
    EXPECT_EQ(f.categories[1].claims, (Amounts{{"AUD", 210000}}));
    EXPECT_EQ(f.categories[2].name, "work equipment");
    // An expense without a receipt is listed though confirmed; a private refund is not.
    std::vector<std::string> review;
    for (const Transaction& t : f.needsReview) review.push_back(t.merchant);
    // Books has its receipt but no assessment. Advice has both a receipt and a status, so it is
    // counted for the accountant and not listed here.
    EXPECT_EQ(review, (std::vector<std::string>{"Conference", "Books"}));

    const TaxSummaryModel::Figures none = TaxSummaryModel::figures({});
    // With no rows there is no currency to take from them, so the one passed in labels the zero.
    EXPECT_EQ(TaxSummaryModel::countLine(none, "AUD"), "0 transactions · Net " + Text::currency(0, "AUD"));
    EXPECT_EQ(TaxSummaryModel::badge(TaxStatus::unreviewed).text, "Tax not assessed");
    EXPECT_EQ(TaxSummaryModel::badge(TaxStatus::personal).color, "red");
    EXPECT_EQ(TaxSummaryModel::badge(TaxStatus::evidence).color, "orange");
    EXPECT_EQ(TaxSummaryModel::badge(TaxStatus::later).color, "accent");
}

TEST(TaxSummaryModel, ExportYearIsThePeriodsFinancialYearElseThePages) {
    const auto scope = [](const char* from) {
        WorkspaceDefinition w;
        w.from = from;
        return std::optional<WorkspaceDefinition>(w);
    };
    EXPECT_EQ(TaxSummaryModel::exportYear(scope("2024-07-01"), 2030), 2024);
    // March comes before July, so this start belongs to the year that began in 2024. An empty or
    // unreadable start, as below, falls back to the page's year.
    EXPECT_EQ(TaxSummaryModel::exportYear(scope("2025-03-01"), 2030), 2024);
    EXPECT_EQ(TaxSummaryModel::exportYear(scope(""), 2030), 2030);
    EXPECT_EQ(TaxSummaryModel::exportYear(scope("soon"), 2030), 2030);
    EXPECT_EQ(TaxSummaryModel::exportYear(std::nullopt, 2031), 2031);
}

TEST(TaxSummaryView, ShowsTheActiveWorkspaceAndExportsAPackThatOpens) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    store.setPanels(panels);
    TaxSummaryView view(demo.host.environment, 2024);
    const auto active = store.activeWorkspace();
    ASSERT_TRUE(active);
    EXPECT_EQ(view.scopeLabel()->text().toStdString(), active->summary());
    EXPECT_EQ(view.figures().count, active->rows(store.data(), false).size());
    EXPECT_EQ(std::size_t(view.reviewModel().rowCount()), view.figures().needsReview.size());

    // A folder of its own, so that the one entry found in it later must be the pack.
    const std::filesystem::path out = demo.scratch.path() / "out";
    std::filesystem::create_directories(out);
    // The first button of the alert, then the target folder.
    panels->alertAnswers.push_back(0);
    panels->folderAnswers.push_back(out);
    view.exportButton()->click();
    EXPECT_TRUE(panels->allAnswered());
    EXPECT_EQ(store.notice(), "Preparation pack and evidence exported");
    std::vector<std::filesystem::path> packs;
    for (const auto& entry : std::filesystem::directory_iterator(out)) packs.push_back(entry.path());
    ASSERT_EQ(packs.size(), 1u);
    // rfind() with position 0 looks only at the start of the string, so this tests the prefix.
    EXPECT_EQ(packs[0].filename().string().rfind("wexlet-Tax-", 0), 0u);
    // Each sheet is read back as a pair, its name and then its rows, so [0][1][0] below is the
    // heading row of the first sheet.
    const Json sheets = testing::workbookCells(packs[0] / "Preparation.xlsx");
    ASSERT_TRUE(sheets.is_array());
    ASSERT_GT(sheets.size(), 0u);
    EXPECT_EQ(sheets[0][0], "Summary");
    EXPECT_EQ(sheets[0][1][0], Json::array({"Tax preparation", "Value"}));
    EXPECT_TRUE(std::filesystem::exists(packs[0] / "Readiness.txt"));

    // Without a workspace: the sentence, zero figures, the button still there.
    ASSERT_TRUE(store.data().workspaces);
    // With each workspace closed none can be active, and the view has to empty itself from the
    // store's changes alone.
    for (const WorkspaceDefinition& w : store.data().workspaces->values())
        ASSERT_TRUE(store.workspaceAction(w.id, "Close workspace", [](WorkspaceDefinition& d) { d.closed = true; }));
    EXPECT_EQ(view.scopeLabel()->text(), "Create a workspace in Workspaces to prepare a summary.");
    EXPECT_EQ(view.figures().count, 0u);
    EXPECT_TRUE(view.categoryLines().isEmpty());
    EXPECT_TRUE(view.exportButton()->isEnabled());
}

}  // namespace
}  // namespace wexlet
