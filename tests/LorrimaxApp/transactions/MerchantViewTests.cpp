/*
 * Checks the merchant page at two levels: the grouping logic on plain rows, then the widget that
 * shows it over a store. Rows pass through the filter, are grouped by merchant text, and each
 * group yields the card's figures and a ready-made rule. Changes go the other way: the alias form
 * and the card buttons run steps on the store, and the view regroups from the library's new data.
 * The widget tests read the store and the view's model side by side, since a step can be refused,
 * or its groups can arrive later than its data.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "TestDoubles.hpp"
#include "transactions/BulkView.hpp"
#include "shell/ContentModel.hpp"
#include "kit/Kit.hpp"
#include "transactions/MerchantView.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "StatementRows.hpp"
#include "settings/TagRuleTestSupport.hpp"

namespace wexlet {
namespace {

using Names = std::vector<std::string>;

// Amounts are whole cents, so -450 is 4.50 spent. The default description is shared by all rows
// that don't pass one, so tests that match on descriptions give their own.
Transaction purchase(const char* merchant, Date date, std::int64_t cents, std::vector<std::string> tags = {},
                     const char* description = "SHOP 1") {
    return testing::statementRow(merchant, date, cents, std::move(tags), description);
}

// Keeps the order of the groups, so a comparison with the result checks the sorting as well as the
// names.
Names merchants(const std::vector<MerchantGroup>& groups) {
    Names out;
    for (const auto& g : groups) out.push_back(g.merchant);
    return out;
}

TEST(MerchantsModel, GroupsByTheExactMerchantTextWithTheirFigures) {
    // The newest "Cafe" row carries two tags and two receipts; the expectations on evidence and on
    // the rule's tags below both depend on this row.
    Transaction twoReceipts = purchase("Cafe", Calendar::date(2024, 9, 3), -450, {"Coffee", "Tax"});
    twoReceipts.receiptIDs = {UUID::random(), UUID::random()};
    Transaction nzd = purchase("Cafe", Calendar::date(2024, 9, 1), -1000, {"Coffee"});
    nzd.currency = "NZD";
    const RecordList<Transaction> rows{
        twoReceipts,
        purchase("cafe", Calendar::date(2024, 9, 2), -300),
        nzd,
        purchase("Cafe", Calendar::date(2024, 8, 30), -250, {"Business"}),
        purchase("Cafe ", Calendar::date(2024, 8, 29), -100),
    };
    const auto groups = MerchantsModel::groups(rows);
    // Case and blanks make separate groups; plain order puts capitals first.
    ASSERT_EQ(merchants(groups), (Names{"Cafe", "Cafe ", "cafe"}));
    const MerchantGroup& cafe = groups[0];
    // The rows of "Cafe" are not adjacent in the input, so a group has to gather them from the
    // whole list. Its first row is the newest, the one of -450.
    ASSERT_EQ(cafe.rows.size(), 3U);
    EXPECT_EQ(cafe.rows[0].source.amount, -450);
    EXPECT_EQ(MerchantsModel::subtitle(cafe), "3 transactions • 2024-08-30 – 2024-09-03");
    // A group of one row still shows a range, with the same date at both ends.
    EXPECT_EQ(MerchantsModel::subtitle(groups[2]), "1 transactions • 2024-09-02 – 2024-09-02");
    // One total per currency, never added up under one code.
    EXPECT_EQ(MerchantsModel::total(cafe), Money::currency(-700, "AUD") + " · " + Money::currency(-1000, "NZD"));
    // Counts rows that have a receipt, not receipts: the one row with two receipts gives 1.
    EXPECT_EQ(MerchantsModel::evidence(cafe), "1 with evidence");
    // The tags of all rows of the group, each once and sorted: "Coffee" is on two rows but is
    // listed once.
    EXPECT_EQ(MerchantsModel::tags(cafe), (Names{"Business", "Coffee", "Tax"}));
    EXPECT_TRUE(MerchantsModel::tags(groups[1]).empty());

    // The rule of a group: its exact text, and the tags of its newest row.
    const Rule rule = MerchantsModel::ruleFor(cafe);
    EXPECT_EQ(rule.name, "Cafe classification");
    EXPECT_EQ(rule.mode, "Suggested");
    EXPECT_TRUE(rule.enabled);
    ASSERT_EQ(rule.conditions.size(), 1U);
    EXPECT_EQ(rule.conditions[0].field, "Merchant equals");
    EXPECT_EQ(rule.conditions[0].value, "Cafe");
    // "Business" is missing because only the oldest row has it, while the rule takes its tags from
    // the newest.
    EXPECT_EQ(rule.addTags, "Coffee, Tax");
    // The suggested rule only adds tags; every other effect stays unset, so applying it can't
    // change tax, GST or the work share.
    EXPECT_FALSE(rule.priority || rule.tax || rule.gst || rule.workPercent);
    EXPECT_TRUE(rule.removeTags.empty() && rule.merchant.empty() && rule.category.empty());
    EXPECT_EQ(MerchantsModel::ruleFor(groups[2]).addTags, "");
    EXPECT_EQ(MerchantsModel::ruleFor(groups[2]).conditions[0].value, "cafe");
}

TEST(MerchantsModel, TheSearchMeansWhatItMeansOnTheTransactionsPage) {
    testing::DemoLibrary demo;
    const AppData& data = demo.store->data();
    TransactionFilter filter;
    filter.search = "over 300";
    const auto rows = MerchantsModel::rows(data, filter);
    const auto page = ContentModel::rows(data, filter, false, "date", true);
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows.size(), page.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Compared index by index, so both pages must agree on the order as well as on the rows.
        EXPECT_TRUE(rows.sameRecord(i, page, i));
        // The search speaks of dollars and the amounts are cents: 300 becomes 30000, and a row of
        // exactly 300.00 doesn't count as over. The absolute value lets spending, which is
        // negative, match.
        EXPECT_GT(std::abs(rows[i].source.amount), 30000);
    }
    // Tagged rows are listed too: the page does not hide them.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const Transaction& t) { return !t.tags.empty(); }));
    EXPECT_FALSE(MerchantsModel::groups(rows).empty());
}

TEST(MerchantsModel, AnAliasRenamesEveryRowWithThatWholeDescriptionIgnoringCase) {
    AppData data;
    Transaction same = purchase("Shop", Calendar::date(2024, 9, 1), -100, {}, "SQ *BEAN ROASTERS");
    // A recognisable time, so that the check below can tell that the alias leaves the row's
    // modification time alone.
    same.modifiedAt = Date{1000};
    Transaction otherCase = purchase("Shop", Calendar::date(2024, 9, 2), -100, {}, "sq *bean roasters");
    // Contains the alias text but goes on after it, and the next row has a leading blank: neither
    // is the whole description, so both keep "Shop".
    Transaction longer = purchase("Shop", Calendar::date(2024, 9, 3), -100, {}, "SQ *BEAN ROASTERS SYDNEY");
    Transaction padded = purchase("Shop", Calendar::date(2024, 9, 4), -100, {}, " SQ *BEAN ROASTERS");
    data.transactions = RecordList<Transaction>{same, otherCase, longer, padded};
    MerchantsModel::aliasChange(data, "Sq *Bean Roasters", "Bean Roasters");
    Names renamed;
    for (const Transaction& t : data.transactions) renamed.push_back(t.merchant);
    EXPECT_EQ(renamed, (Names{"Bean Roasters", "Bean Roasters", "Shop", "Shop"}));
    EXPECT_EQ(data.transactions[0].modifiedAt.seconds, 1000);
    // Only the merchant changes; the description from the statement stays as it was, so it can
    // still be matched later.
    EXPECT_EQ(data.transactions[0].source.description, "SQ *BEAN ROASTERS");
    ASSERT_EQ(data.merchants.size(), 1U);
    EXPECT_EQ(data.merchants[0].name, "Bean Roasters");
    EXPECT_EQ(data.merchants[0].aliases, (Names{"Sq *Bean Roasters"}));
    EXPECT_TRUE(data.merchants[0].tags.empty());
    EXPECT_EQ(data.merchants[0].gst, GSTTreatment::review);
    // No duplicate check; a text that matches nothing still records the merchant.
    MerchantsModel::aliasChange(data, "NOTHING LIKE IT", "Nothing");
    MerchantsModel::aliasChange(data, "NOTHING LIKE IT", "Nothing");
    // One merchant from the first alias plus two from the repeated one.
    EXPECT_EQ(data.merchants.size(), 3U);
    EXPECT_FALSE(MerchantsModel::canSaveAlias("", "x"));
    EXPECT_FALSE(MerchantsModel::canSaveAlias("x", ""));
    // Only empty texts are refused; a single blank counts as text because nothing is trimmed.
    EXPECT_TRUE(MerchantsModel::canSaveAlias(" ", " "));
}

// A library with a row of a locked business quarter and rows outside the page's filter.
struct MerchantLibrary {
    // Must stay above the store reference: members are initialised in the order they are declared,
    // and the reference is taken from this one.
    testing::ScratchLibrary library;
    Store& store = *library.store;
    Transaction lockedRow = purchase("BUNNINGS", Calendar::date(2024, 8, 15), -9900, {"Business"}, "BUNNINGS 123");
    Transaction open = purchase("BEANS", Calendar::date(2024, 11, 2), -450, {}, "SQ *BEANS");
    Transaction outside = purchase("BEANS", Calendar::date(2023, 1, 2), -500, {"Coffee"}, "sq *beans");

    MerchantLibrary() {
        // The rows and the locked period go in as one step, so the library starts with a single
        // change behind it.
        EXPECT_TRUE(store.perform("Add rows", [this](AppData& d) {
            for (const auto& t : {lockedRow, open, outside}) d.transactions.push_back(t);
            d.periods.push_back(testing::lockedFirstQuarter());
        }));
    }
    TransactionFilter filter() const {
        TransactionFilter f;
        // Leaves out the row of January 2023 and keeps the other two, so the page shows two groups
        // although the library holds three rows.
        f.from = "2024-07-01";
        return f;
    }
    // Looks the row up in the store, because the fixture's own members are copies from before any
    // step and never show a rename. The id must belong to a stored row: the result is dereferenced
    // unchecked.
    const Transaction& stored(const UUID& id) const {
        return *store.data().transactions.find_if([&](const Transaction& t) { return t.id == id; });
    }
};

TEST(MerchantView, TheAliasFormIsClearedOnlyAfterAnAcceptedStep) {
    MerchantLibrary m;
    MerchantView view(m.library.host.environment, m.filter());
    EXPECT_EQ(view.model()->rowCount(), 2);
    // Qt reads a single "&" in a button text as a shortcut mark, so the doubled one is what shows
    // as "&".
    EXPECT_EQ(view.saveButton()->text(), QStringLiteral("Save alias && apply"));
    EXPECT_FALSE(view.saveButton()->isEnabled());

    // A renamed row of a locked quarter refuses the step: the typed texts stay.
    view.rawField()->setText(QStringLiteral("bunnings 123"));
    view.cleanField()->setText(QStringLiteral("Bunnings"));
    ASSERT_TRUE(view.saveButton()->isEnabled());
    // Counted after the fixture's own step, so the comparisons below see only what the button
    // does.
    const std::size_t undo = m.store.undoCount();
    view.saveButton()->click();
    EXPECT_EQ(m.store.undoCount(), undo);
    EXPECT_EQ(m.store.error(), std::optional<std::string>("Q1 FY2024 is locked. Reopen it with an adjustment note before editing."));
    EXPECT_EQ(view.rawField()->text(), QStringLiteral("bunnings 123"));
    EXPECT_EQ(view.cleanField()->text(), QStringLiteral("Bunnings"));
    EXPECT_TRUE(m.store.data().merchants.empty());

    // Accepted, with an earlier message still waiting: the rows outside the filter follow too.
    view.rawField()->setText(QStringLiteral("SQ *Beans"));
    view.cleanField()->setText(QStringLiteral("Bean Co"));
    view.saveButton()->click();
    // Two rows are renamed and a merchant is recorded, yet it is one step and so one undo.
    EXPECT_EQ(m.store.undoCount(), undo + 1);
    EXPECT_EQ(m.store.notice(), "Merchant alias");
    EXPECT_TRUE(view.rawField()->text().isEmpty());
    EXPECT_TRUE(view.cleanField()->text().isEmpty());
    EXPECT_EQ(m.stored(m.open.id).merchant, "Bean Co");
    EXPECT_EQ(m.stored(m.outside.id).merchant, "Bean Co");
    // The page follows the library.
    ASSERT_EQ(view.model()->rowCount(), 2);
    // Plain order again: the capital "U" of "BUNNINGS" sorts before the small "e" of "Bean Co".
    EXPECT_EQ(view.model()->groups()[0].merchant, "BUNNINGS");
    EXPECT_EQ(view.model()->groups()[1].merchant, "Bean Co");
}

// The groups of 100,000 rows take longer than a frame: each step's regrouping runs on the
// executor, the page shows the groups it had meanwhile, and only the newest run's groups show.
TEST(MerchantView, TheGroupsAfterAStepComeFromTheExecutorAndTheNewestRunWins) {
    testing::DemoLibrary demo;
    auto held = std::make_shared<testing::HeldExecutor>();
    // Set before the view is built, so that the very first grouping is held too and the page
    // starts with no groups.
    demo.store->setExecutor(held);
    MerchantView view(demo.host.environment, TransactionFilter{});
    EXPECT_EQ(view.model()->rowCount(), 0);
    ASSERT_EQ(held->pending(), 1u);
    held->finishAll();
    const int before = view.model()->rowCount();
    ASSERT_GT(before, 1);
    const std::string first = view.model()->groups()[0].merchant;
    const auto rename = [&](const std::string& from, const std::string& to) {
        return demo.store->perform("Rename merchant", [&](AppData& d) {
            d.transactions.modify_if([&](const Transaction& t) { return t.merchant == from; },
                                     [&](Transaction& t) { t.merchant = to; });
        });
    };
    ASSERT_TRUE(rename(first, "AAA First"));
    // Finds the rows by the name the first rename gave them: the store's data changes at once, and
    // only the page's groups wait for the executor.
    ASSERT_TRUE(rename("AAA First", "AAA Second"));
    EXPECT_EQ(view.model()->groups()[0].merchant, first);  // until the work is done
    ASSERT_EQ(held->pending(), 2u);
    held->finish();
    EXPECT_EQ(view.model()->groups()[0].merchant, first);  // an older run's groups are dropped
    held->finish();
    EXPECT_EQ(view.model()->groups()[0].merchant, "AAA Second");
    // Each rename moves a whole group to a text no other row has, so groups neither merge nor
    // split.
    EXPECT_EQ(view.model()->rowCount(), before);
    demo.store->setExecutor(nullptr);
}

TEST(MerchantView, CardButtonsCreateARuleAndOpenTheBulkSheet) {
    testing::DemoLibrary demo;
    MerchantView view(demo.host.environment, TransactionFilter{});
    view.resize(900, 700);
    view.show();
    // The click positions below come from the list's layout, so the window has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_GT(view.model()->rowCount(), 3);
    // A copy, so the name and row count from before the clicks stay at hand whatever the model
    // holds later.
    const MerchantGroup first = view.model()->groups()[0];

    // "Create rule", clicked where the card draws it.
    const std::size_t rules = demo.store->data().rules.size();
    // The rectangle is in the viewport's coordinates, which is why the clicks go to the viewport
    // and not to the list itself.
    const QRect card = view.list()->visualRect(view.model()->index(0));
    const QRect createRule = MerchantCardDelegate::buttonRect(card, MerchantCardDelegate::Button::createRule);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, createRule.center());
    ASSERT_EQ(demo.store->data().rules.size(), rules + 1);
    const Rule& rule = demo.store->data().rules.back();
    EXPECT_EQ(rule.name, first.merchant + " classification");
    EXPECT_EQ(rule.conditions[0].value, first.merchant);
    EXPECT_EQ(demo.store->notice(), "Create merchant rule");

    // "Apply to all…" opens the bulk sheet for every row of the group.
    const QRect apply = MerchantCardDelegate::buttonRect(card, MerchantCardDelegate::Button::applyToAll);
    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, apply.center());
    ASSERT_NE(view.bulkSheet(), nullptr);
    auto* bulk = view.bulkSheet()->findChild<BulkView*>();
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->headerText(), qs(BulkModel::header(first.rows.size())));
    bulk->cancelButton()->click();
    // Qt deletes an object given to deleteLater only when its event is delivered, and no event
    // loop runs here, so the events are sent by hand before the sheet is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.bulkSheet(), nullptr);
}

}  // namespace
}  // namespace wexlet
