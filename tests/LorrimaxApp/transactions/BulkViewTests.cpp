/*
 * Checks how one set of bulk fields is applied to several transactions, first as plain functions
 * and then through the form. The BulkModel tests feed texts to the static functions and compare
 * the changed transaction. The BulkView tests fill in the widgets, click a button and read the
 * outcome from three places: the finished signal, the failure line and the store. They share a
 * library fixture with one open row and one row in a locked quarter, so a single step can be made
 * to succeed or be refused.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "transactions/BulkView.hpp"
#include "transactions/TagEntryField.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using Names = std::vector<std::string>;

Transaction row(const char* merchant, Date date, std::vector<std::string> tags) {
    Transaction t;
    t.source.filename = "Statement.csv";
    t.source.date = date;
    t.source.description = merchant;
    t.source.amount = -4500;
    t.source.account = "Everyday";
    t.merchant = merchant;
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

// Accepting and reading are separate answers. "101" and "-1" are read as numbers yet not accepted,
// while an empty text is accepted with nothing to read, which means the field is left out of the
// change. The twenty nines exceed a 64-bit integer and must give no number, not a wrapped one.
TEST(BulkModel, WorkPercentageReadsOnlyAWholeNumberFromZeroToHundred) {
    struct Case {
        const char* text;
        bool accepted;
        std::optional<std::int64_t> read;
    };
    const Case cases[] = {
        {"", true, std::nullopt},
        {"+40", true, 40},
        {"100", true, 100},
        {"0", true, 0},
        {"-0", true, 0},
        {"101", false, 101},
        {"-1", false, -1},
        {" 40", false, std::nullopt},
        {"40%", false, std::nullopt},
        {"4.5", false, std::nullopt},
        {"+", false, std::nullopt},
        {"99999999999999999999", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BulkModel::workAccepted(c.text), c.accepted);
        EXPECT_EQ(BulkModel::readWork(c.text), c.read);
    }
    EXPECT_EQ(BulkModel::header(0), "Apply tags 0 transactions");
    EXPECT_EQ(BulkModel::applyTitle(3), "Apply tags 3");
}

// The base starts with a confirmed GST treatment, a category and 60 percent, so a field that a
// case leaves out shows up if it is overwritten. For "union", Work plus the typed Travel and Meals
// gives three tags in sorted order.
TEST(BulkModel, TheChangeOfOneTransaction) {
    const Transaction base = [] {
        Transaction t = row("SHOP", Calendar::date(2024, 8, 15), {"Work"});
        t.gst = GSTTreatment::gst;
        t.gstConfirmed = true;
        t.category = "Supplies";
        t.workPercent = 60;
        return t;
    }();
    struct Case {
        const char* name;
        BulkFields fields;
        Names tags;
        std::string category;
        bool gstConfirmed;
        std::int64_t work;
    };
    const Case cases[] = {
        // Tags are a set: repeats, blanks and empty entries go; then the removals.
        {"union", {.tags = "Travel, Travel , , Meals"}, {"Meals", "Travel", "Work"}, "Supplies", true, 60},
        {"in both fields", {.tags = "Meals, Travel", .remove = "Travel"}, {"Meals", "Work"}, "Supplies", true, 60},
        // Exact texts at this point; code point order puts capitals first.
        {"exact removal", {.tags = "alpha", .remove = "work"}, {"Work", "alpha"}, "Supplies", true, 60},
        {"blank category replaces", {.category = "  "}, {"Work"}, "  ", true, 60},
        // The same treatment again still clears the confirmation.
        {"gst", {.gst = "GST"}, {"Work"}, "Supplies", false, 60},
        {"not a treatment", {.gst = "Unchanged"}, {"Work"}, "Supplies", true, 60},
        {"work", {.work = "+40"}, {"Work"}, "Supplies", true, 40},
    };
    // Each case works on a fresh copy of the base, so no result leaks into the next. The treatment
    // stays GST throughout because the one case that sets it picks the same value, and "Unchanged"
    // names no treatment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction t = base;
        BulkModel::change(c.fields, t);
        EXPECT_EQ(t.tags, c.tags);
        EXPECT_EQ(t.category, c.category);
        EXPECT_EQ(t.gstConfirmed, c.gstConfirmed);
        EXPECT_EQ(t.gst, GSTTreatment::gst);
        EXPECT_EQ(t.workPercent, c.work);
        EXPECT_TRUE(t.reviewed);
    }
    // Removing the last tag leaves "reviewed" as it was; tax and kind by their texts.
    Transaction t = base;
    BulkModel::change({.remove = "Work", .tax = "Unreviewed", .kind = "Capital purchase"}, t);
    EXPECT_TRUE(t.tags.empty());
    EXPECT_FALSE(t.reviewed);
    EXPECT_EQ(t.tax, TaxStatus::unreviewed);
    EXPECT_EQ(t.kind, TransactionKind::capital);
}

// The two rows are members so that tests can find them again by id after the store has taken
// copies. Being initialised before the constructor body, they are complete when the lambda adds
// them. 15 August falls in the July to September quarter, 2 November does not.
struct BulkLibrary {
    testing::ScratchLibrary library;
    Transaction open = row("OFFICEWORKS", Calendar::date(2024, 11, 2), {});
    Transaction locked = row("BUNNINGS", Calendar::date(2024, 8, 15), {"Business"});

    BulkLibrary() {
        // Q1 of FY2024 is locked for the business; `locked` lies in it.
        EXPECT_TRUE(library.store->perform("Add rows", [this](AppData& d) {
            d.transactions.push_back(open);
            d.transactions.push_back(locked);
            BASPeriod quarter;
            quarter.year = 2024;
            quarter.quarter = 1;
            quarter.locked = true;
            quarter.status = "Locked";
            quarter.snapshotRows = RecordList<Transaction>{locked};
            d.periods.push_back(quarter);
        }));
    }
    // The id must belong to a stored row, because the search result is dereferenced directly.
    const Transaction& stored(const UUID& id) const { return *library.store->data().transactions.find_if([&](const Transaction& t) { return t.id == id; }); }
};

TEST(BulkView, AppliesOneStepAndFinishesOnItsOwnResult) {
    BulkLibrary b;
    Store& store = *b.library.store;
    // A message left from earlier does not make the step look refused.
    store.setError(std::string("An earlier message"));
    const std::size_t undo = store.undoCount();
    const UUID missing = UUID::random();
    // The second id matches no row. It still counts in the header and on the button, which both
    // say 2, and it does not stop the step.
    BulkView view(store, {b.open.id, missing});
    EXPECT_EQ(view.headerText(), QStringLiteral("Apply tags 2 transactions"));
    EXPECT_EQ(view.applyButton()->text(), QStringLiteral("Apply tags 2"));
    QSignalSpy finished(&view, &BulkView::finished);
    view.tagsField()->setText("meals, travel");
    // The entry is looked up by its data, not by its visible label.
    view.gstPicker()->setCurrentIndex(view.gstPicker()->findData(QStringLiteral("GST-free")));
    view.applyButton()->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(store.undoCount(), undo + 1);
    EXPECT_EQ(store.notice(), "Bulk apply tags");
    // The lower-case input is stored as "Meals" and "Travel", whereas BulkModel::change keeps
    // "alpha" as typed. The spelling is therefore settled outside that function.
    EXPECT_EQ(b.stored(b.open.id).tags, (Names{"Meals", "Travel"}));
    EXPECT_EQ(b.stored(b.open.id).gst, GSTTreatment::free);
    EXPECT_TRUE(view.failureText().isEmpty());
}

TEST(BulkView, ARefusalKeepsTheSheetAndEveryField) {
    BulkLibrary b;
    Store& store = *b.library.store;
    const std::size_t undo = store.undoCount();
    BulkView view(store, {b.open.id, b.locked.id});
    QSignalSpy finished(&view, &BulkView::finished);

    // Out of range: nothing is changed and the sentence shows.
    view.workField()->setText(QStringLiteral("101"));
    view.applyButton()->click();
    EXPECT_EQ(finished.count(), 0);
    // Said once, in the sheet's line: nothing is left for the window's alert to repeat.
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_EQ(view.failureText(), QStringLiteral("Work percentage must be 0–100."));

    // A locked quarter refuses the whole step: the open row is not changed either.
    view.workField()->setText(QStringLiteral("40"));
    view.tagsField()->setText("Travel");
    view.categoryField()->setText(QStringLiteral("Trips"));
    view.applyButton()->click();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(view.failureText(), QStringLiteral("Q1 FY2024 is locked. Reopen it with an adjustment note before editing."));
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_EQ(store.undoCount(), undo);
    EXPECT_TRUE(b.stored(b.open.id).tags.empty());
    EXPECT_EQ(view.tagsField()->text(), "Travel");
    EXPECT_EQ(view.categoryField()->text(), QStringLiteral("Trips"));
    EXPECT_EQ(view.workField()->text(), QStringLiteral("40"));

    // "Cancel" finishes without a change; an empty set cannot be applied.
    view.cancelButton()->click();
    // A count of one also proves that neither refused apply emitted the signal.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    BulkView empty(store, {});
    EXPECT_FALSE(empty.applyButton()->isEnabled());
    EXPECT_EQ(empty.headerText(), QStringLiteral("Apply tags 0 transactions"));
}

}  // namespace
}  // namespace wexlet
