/*
 * Checks how typed text in a transaction editor becomes a stored record, by running editors
 * against a scratch Store. A typical test builds an EditorLibrary, opens an editor on one of its
 * rows, changes the editor's texts or draft, calls an action and reads the row back from the
 * Store. The fixture's callbacks count requests to move on and collect dirty reports, and the
 * editors it hands out share both. Changes made behind an editor's back are handed to it with
 * pass(). A few tests need no editor and check merchant proposals, the audit index and the
 * inspector's texts directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "transactions/TransactionEditor.hpp"
#include "transactions/TransactionInspector.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using Names = std::vector<std::string>;

// Amounts are in cents and negative for an expense, so -1850 is a cost of $18.50. The bank
// description repeats the merchant.
Transaction editorRow(const char* merchant, Date date, std::int64_t amount, std::vector<std::string> tags = {}) {
    Transaction t;
    t.source.filename = "Statement.csv";
    // The inspector's source line is expected to end in "row 4", so this number and that text
    // change together.
    t.source.row = 4;
    t.source.date = date;
    t.source.description = merchant;
    t.source.amount = amount;
    t.source.account = "Everyday";
    t.merchant = merchant;
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

// A small library: three rows of one cafe (one in a locked business quarter), a row of another
// merchant with a recorded GST, and a possible duplicate of it.
struct EditorLibrary {
    // Must stay above store: members are initialised in declaration order, and store binds a
    // reference to what library owns.
    testing::ScratchLibrary library;
    Store& store = *library.store;
    Transaction cafe = editorRow("Cafe Roma", Calendar::date(2024, 11, 4), -1850);
    // Other case and a doubled space: this row must still match "Cafe Roma" when a merchant
    // proposal looks for candidates.
    Transaction cafeAgain = editorRow("CAFE  roma", Calendar::date(2024, 12, 9), -2200);
    // 15 August falls in July to September 2024, the quarter the constructor locks. The other rows
    // are dated October to December 2024 and stay editable.
    Transaction cafeLocked = editorRow("Cafe Roma", Calendar::date(2024, 8, 15), -990, {"Business"});
    Transaction laptop = editorRow("Officeworks", Calendar::date(2024, 10, 1), -15000);
    Transaction laptopCopy = editorRow("Officeworks", Calendar::date(2024, 10, 1), -15000);

    // The recorded GST and the duplicate link are set before perform() copies the rows in. From
    // then on the members serve mainly as ids for stored() and editor(); their own values do not
    // follow later edits.
    EditorLibrary() {
        laptop.actualGST = 1250;
        laptopCopy.duplicateOf = laptop.id;
        EXPECT_TRUE(store.perform("Add rows", [this](AppData& d) {
            for (const Transaction* t : {&cafe, &cafeAgain, &cafeLocked, &laptop, &laptopCopy}) d.transactions.push_back(*t);
            BASPeriod quarter;
            quarter.year = 2024;
            quarter.quarter = 1;
            quarter.locked = true;
            quarter.status = "Locked";
            quarter.snapshotRows = RecordList<Transaction>{cafeLocked};
            d.periods.push_back(quarter);
        })) << store.error().value_or("");
    }
    // The id must belong to a row that is in the Store, since the result of find_if is
    // dereferenced directly. The reference points into the Store's data, so look the row up again
    // after each step instead of holding on to it.
    const Transaction& stored(const UUID& id) const {
        return *store.data().transactions.find_if([&](const Transaction& t) { return t.id == id; });
    }
    // Only the id of the argument matters: the editor opens on the stored version, with whatever
    // earlier steps did to it. The callbacks capture this fixture, which therefore has to outlive
    // the editors.
    TransactionEditor editor(const Transaction& t) {
        TransactionEditor e(store, stored(t.id));
        e.next = [this] { ++nexts; };
        e.dirtyChanged = [this](bool dirty) { reports.push_back(dirty); };
        return e;
    }
    // Counts for the whole fixture, not per editor, so a test that opens several editors compares
    // with a count taken just before.
    int nexts = 0;
    std::vector<bool> reports;
};

// Opening turns cents into text with two decimals: 1250 becomes "12.50". A row without a recorded
// GST opens with an empty GST text, while a reimbursement that was not set opens as "0.00".
TEST(TransactionEditor, TextsOpenFromTheRecordAndExactTextDecidesTheDirtyState) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.laptop);
    EXPECT_EQ(e.gstText, "12.50");
    EXPECT_EQ(e.reimbursement, "0.00");
    EXPECT_EQ(e.tags, "");
    EXPECT_EQ(e.tab, "Tags & Tax");
    EXPECT_FALSE(e.isDirty());
    EXPECT_EQ(l.editor(l.cafe).gstText, "");

    // The same amount in another spelling is an edit until the stored value comes back.
    e.gstText = "12.5";
    EXPECT_TRUE(e.isDirty());
    ASSERT_TRUE(e.save(false, false));
    EXPECT_EQ(l.stored(l.laptop.id).actualGST, 1250);
    // Saving leaves the typed spelling in the box even though the last dirty report is false. It
    // is pass() with the stored row that rewrites 1250 cents as "12.50".
    EXPECT_EQ(e.gstText, "12.5");
    EXPECT_EQ(e.savedMessage, "Saved");
    EXPECT_EQ(l.reports.back(), false);
    e.pass(l.stored(l.laptop.id));
    EXPECT_EQ(e.gstText, "12.50");
    EXPECT_FALSE(e.isDirty());

    // Clearing the GST text stores no actual GST; a blank that is not empty is refused.
    e.gstText = "";
    ASSERT_TRUE(e.save(false, false));
    EXPECT_EQ(l.stored(l.laptop.id).actualGST, std::nullopt);
    e.gstText = " ";
    EXPECT_FALSE(e.save(false, false));
    // The sentence quotes the text as typed, hence two spaces at the end: one belongs to the
    // message, the other is the blank itself.
    EXPECT_EQ(e.failure, "Invalid monetary value:  ");
    EXPECT_EQ(l.store.error(), std::nullopt);
}

// A refused step's sentence is shown once: in the editor's own line, and not left in the Store
// for the window's alert to show again.
TEST(TransactionEditor, ARefusedSaveKeepsTheDraftAndShowsTheSentenceInItsOwnLine) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.cafe);
    // A refused save must leave no undo step behind, so this count is compared again after the
    // refusals.
    const std::size_t undo = l.store.undoCount();
    struct Case {
        const char* reimbursement;
        const char* gst;
        std::int64_t work;
        const char* sentence;
    };
    // The cafe row is an expense of 1850 cents, which sets the limits: 19.00 exceeds it by 50
    // cents and a GST of 18.51 by a single cent. An amount with three decimals is refused, not
    // rounded. An empty reimbursement is invalid, whereas an empty GST simply means none was
    // entered.
    const Case cases[] = {
        {"", "", 100, "Invalid monetary value: "},
        {"abc", "", 100, "Invalid monetary value: abc"},
        {"0", "1.005", 100, "Invalid monetary value: 1.005"},
        {"19.00", "", 100, "Percentages must be 0–100 and reimbursement must be within the expense."},
        {"0", "18.51", 100, "GST must be between zero and the transaction total."},
        {"0", "", 140, "Percentages must be 0–100 and reimbursement must be within the expense."},
    };
    // A refused draft keeps its values, so each round sets every field it depends on; otherwise a
    // case could fail for its predecessor's reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        e.tags = "coffee";
        e.reimbursement = c.reimbursement;
        e.gstText = c.gst;
        e.draft.workPercent = c.work;
        EXPECT_FALSE(e.save(false, true));
        EXPECT_EQ(l.store.error(), std::nullopt);
        EXPECT_EQ(e.failure, c.sentence);
        EXPECT_EQ(e.tags, "coffee");
        EXPECT_EQ(e.reimbursement, c.reimbursement);
        EXPECT_TRUE(e.isDirty());
    }
    EXPECT_EQ(l.store.undoCount(), undo);
    EXPECT_EQ(l.nexts, 0);

    // A row of the locked quarter: the Store refuses the step, and its sentence moves into the line.
    TransactionEditor locked = l.editor(l.cafeLocked);
    locked.tags = "Business, Meals";
    EXPECT_FALSE(locked.save(false, true));
    EXPECT_EQ(locked.failure, "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    EXPECT_EQ(l.store.error(), std::nullopt);
    EXPECT_EQ(locked.tags, "Business, Meals");
    EXPECT_EQ(l.stored(l.cafeLocked.id).tags, (Names{"Business"}));
    EXPECT_EQ(l.store.undoCount(), undo);

    // An earlier sentence waiting in the Store: the next save succeeds on its own result.
    l.store.setError(std::string("An earlier message"));
    // The last refused case left 140 percent in the draft, so the fields are put back in range
    // here. The tags still read "coffee" from the loop and are stored as "Coffee".
    e.reimbursement = "0.00";
    e.gstText = "";
    e.draft.workPercent = 100;
    ASSERT_TRUE(e.save(false, false));
    EXPECT_EQ(e.failure, "");
    EXPECT_EQ(e.savedMessage, "Saved");
    EXPECT_EQ(l.stored(l.cafe.id).tags, (Names{"Coffee"}));
    // The draft is reloaded, so the library's defaults and spelling show at once.
    EXPECT_EQ(e.draft, l.stored(l.cafe.id));
    EXPECT_EQ(e.tags, "Coffee");
    EXPECT_TRUE(e.draft.reviewed);
}

TEST(TransactionEditor, SavingARecordDeletedMeanwhileIsRefusedAndKeepsTheDraft) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.cafe);
    e.tags = "Meals";
    e.draft.merchant = "Cafe Roma Fitzroy";
    ASSERT_TRUE(l.store.deleteTransactions({l.cafe.id}));
    // Taken after the deletion, so the comparison below measures the refused save alone.
    const std::size_t undo = l.store.undoCount();
    EXPECT_FALSE(e.save(false, true));
    EXPECT_EQ(l.store.error(), std::nullopt);
    EXPECT_EQ(e.failure, "This transaction is no longer in the library.");
    EXPECT_EQ(e.savedMessage, "");
    EXPECT_EQ(e.draft.merchant, "Cafe Roma Fitzroy");
    EXPECT_EQ(e.tags, "Meals");
    EXPECT_EQ(l.store.undoCount(), undo);
}

// pass() merges field by field: what the user changed stays, everything else follows the incoming
// record. Notes are changed on both sides here, and the typed text has to win.
TEST(TransactionEditor, AnOutsideChangeKeepsTypedEditsAndTakesTheRest) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.laptop);
    e.tags = "Equipment";
    e.draft.notes = "New laptop";
    e.reimbursement = "10.00";
    ASSERT_TRUE(e.isDirty());

    // A receipt attached meanwhile, together with a category from elsewhere.
    const UUID receipt = UUID::random();
    ASSERT_TRUE(l.store.perform("Add receipt", [&](AppData& d) {
        // edit() wants a position, so the row is first found by its id. The cast is sound because
        // the laptop row is in the library.
        Transaction& t = d.transactions.edit(static_cast<std::size_t>(d.transactions.index_if([&](const Transaction& x) { return x.id == l.laptop.id; })));
        t.receiptIDs.push_back(receipt);
        t.category = "Computers";
        t.notes = "Outside note";
    }));
    e.pass(l.stored(l.laptop.id));
    EXPECT_EQ(e.tags, "Equipment");
    EXPECT_EQ(e.draft.notes, "New laptop");
    EXPECT_EQ(e.reimbursement, "10.00");
    EXPECT_EQ(e.draft.receiptIDs, std::vector<UUID>{receipt});
    EXPECT_EQ(e.draft.category, "Computers");
    EXPECT_EQ(e.gstText, "12.50");
    EXPECT_TRUE(e.isDirty());
    // Undoing the outside change brings its fields back; the edits still stay.
    ASSERT_TRUE(l.store.undo());
    // Values taken over by the first pass() must not count as the user's edits. If they did,
    // "Computers" and the receipt would stay in the draft after the undo.
    e.pass(l.stored(l.laptop.id));
    EXPECT_TRUE(e.draft.receiptIDs.empty());
    EXPECT_EQ(e.draft.category, "");
    EXPECT_EQ(e.tags, "Equipment");
    // Saving stores both: the receipt-free record with the user's edits.
    ASSERT_TRUE(e.save(false, false));
    // The notes typed before both outside changes reach the record, and the text "10.00" is stored
    // as 1000 cents.
    EXPECT_EQ(l.stored(l.laptop.id).notes, "New laptop");
    EXPECT_EQ(l.stored(l.laptop.id).reimbursement, 1000);

    // Reverting every edit by hand makes the editor clean against the newest record.
    TransactionEditor clean = l.editor(l.cafe);
    clean.tags = "X";
    // Dirty depends on comparing the current text with the record, not on whether the field was
    // ever touched.
    clean.tags = "";
    EXPECT_FALSE(clean.isDirty());
    // A clean editor takes the incoming record whole.
    ASSERT_TRUE(l.store.bulk({l.cafe.id}, "Bulk apply tags", [](Transaction& t) { t.tags = {"Meals"}; }));
    // Without edits to protect, the tags box follows the record from "" to "Meals".
    clean.pass(l.stored(l.cafe.id));
    EXPECT_EQ(clean.tags, "Meals");
    EXPECT_FALSE(clean.isDirty());
}

TEST(TransactionEditor, QuickActionsAndRulesStartFromTheTypedTags) {
    EditorLibrary l;
    {
        TransactionEditor e = l.editor(l.laptop);
        // The laptop has a second row of the same merchant, so a proposal could open and hold back
        // the move to the next row. Switching proposals off lets nexts reach 1 at once.
        e.suggestMerchantBatch = false;
        e.tags = "Equipment";
        ASSERT_TRUE(e.quick(QuickAction::work));
        const Transaction& t = l.stored(l.laptop.id);
        // The work action appends "Tax" to the typed tags, confirms the tax status, sets 100
        // percent and marks the row reviewed, all in the stored record.
        EXPECT_EQ(t.tags, (Names{"Equipment", "Tax"}));
        EXPECT_EQ(t.tax, TaxStatus::confirmed);
        EXPECT_EQ(t.workPercent, 100);
        EXPECT_TRUE(t.reviewed);
        EXPECT_EQ(l.nexts, 1);
    }
    {
        TransactionEditor e = l.editor(l.cafeAgain);
        e.suggestMerchantBatch = false;
        e.tags = "Meals, Tax";
        ASSERT_TRUE(e.quick(QuickAction::work));
        EXPECT_EQ(l.stored(l.cafeAgain.id).tags, (Names{"Meals", "Tax"}));  // "Tax" not added twice
        // The action starts from this text and not from the stored tags, so the "Tax" stored a
        // moment ago is gone from the result.
        e.tags = "Meals";
        ASSERT_TRUE(e.quick(QuickAction::personal));
        EXPECT_EQ(l.stored(l.cafeAgain.id).tags, (Names{"Meals", "Private"}));
        EXPECT_EQ(l.stored(l.cafeAgain.id).tax, TaxStatus::personal);
        EXPECT_EQ(l.stored(l.cafeAgain.id).workPercent, 0);
        // A status button keeps the tags as typed and moves on only by the hide-tagged rule.
        e.hideTagged = false;
        // Earlier quick actions have already raised the shared count, so only the difference
        // matters.
        const int before = l.nexts;
        e.tags = "Meals, Parking";
        ASSERT_TRUE(e.quick(QuickAction::needsEvidence));
        EXPECT_EQ(l.stored(l.cafeAgain.id).tags, (Names{"Meals", "Parking"}));
        EXPECT_EQ(l.stored(l.cafeAgain.id).tax, TaxStatus::evidence);
        EXPECT_EQ(l.nexts, before);
    }
    {
        // Three rules with the same tag to add, of which one may be suggested: the automatic one
        // is left out for its mode, the empty one because it has no conditions to match.
        Rule rule;
        rule.name = "Stationery";
        rule.mode = "Suggested";
        rule.conditions = {RuleCondition{"Merchant contains", "Officeworks"}};
        rule.addTags = "Stationery";
        Rule automatic = rule;
        // A copied rule carries the id of its source, so each copy gets a fresh one to remain a
        // separate record.
        automatic.id = UUID::random();
        automatic.mode = "Automatic";
        Rule empty = rule;
        empty.id = UUID::random();
        empty.conditions.clear();
        ASSERT_TRUE(l.store.perform("Save rule", [&](AppData& d) {
            d.rules.push_back(rule);
            d.rules.push_back(automatic);
            d.rules.push_back(empty);
        }));
        TransactionEditor e = l.editor(l.laptopCopy);
        e.tags = "Office";
        const auto suggested = InspectorModel::suggestedRules(l.store.data(), e.draft);
        ASSERT_EQ(suggested.size(), 1u);
        ASSERT_TRUE(e.applySuggestion(*suggested.front()));
        // The rule's tag joins the unsaved "Office", which shows that a suggestion is applied to
        // the draft and saves it along the way.
        EXPECT_EQ(l.stored(l.laptopCopy.id).tags, (Names{"Office", "Stationery"}));
    }
}

TEST(TransactionEditor, TheProposalOpensOnlyWithCandidatesAndDecidesTheMoveOn) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.cafe);
    e.tags = "Meals";
    // The first argument asks to move on after saving. "CAFE  roma" still lacks "Meals", so a
    // proposal opens and the move waits in advanceAfterBatch until proposalFinished() is called.
    ASSERT_TRUE(e.save(true, true));
    ASSERT_TRUE(e.merchantProposal.has_value());
    // The proposal carries what this save changed: the new tag, and no status because the status
    // stayed as it was.
    EXPECT_EQ(e.merchantProposal->tags, (Names{"Meals"}));
    EXPECT_EQ(e.merchantProposal->tax, std::nullopt);
    EXPECT_EQ(l.nexts, 0);
    EXPECT_TRUE(e.advanceAfterBatch);
    // Cancelling keeps the editor on the transaction.
    e.proposalFinished(true);
    EXPECT_EQ(l.nexts, 0);
    EXPECT_FALSE(e.merchantProposal.has_value());

    // Saving again adds nothing: no proposal, and the hide-tagged rule moves on.
    ASSERT_TRUE(e.save(false, true));
    EXPECT_FALSE(e.merchantProposal.has_value());
    EXPECT_EQ(l.nexts, 1);

    // A status change offers the status alone; applying lets the save-and-next move on.
    e.draft.tax = TaxStatus::potential;
    ASSERT_TRUE(e.save(true, true));
    ASSERT_TRUE(e.merchantProposal.has_value());
    EXPECT_TRUE(e.merchantProposal->tags.empty());
    EXPECT_EQ(e.merchantProposal->tax, TaxStatus::potential);
    e.proposalFinished(false);
    EXPECT_EQ(l.nexts, 2);

    // A merchant without other rows opens nothing; with the preference off nothing opens either.
    const Transaction bakery = editorRow("Bakery Lane", Calendar::date(2024, 11, 5), -650);
    // The row needs to be in the Store before an editor can open on it, because editor() looks it
    // up by id.
    ASSERT_TRUE(l.store.perform("Add row", [&](AppData& d) { d.transactions.push_back(bakery); }));
    TransactionEditor single = l.editor(bakery);
    single.tags = "Meals";
    ASSERT_TRUE(single.save(false, false));
    EXPECT_FALSE(single.merchantProposal.has_value());
    TransactionEditor off = l.editor(l.cafeAgain);
    // Other cafe rows lack "Parking" and would be candidates, so the preference alone keeps the
    // proposal closed.
    off.suggestMerchantBatch = false;
    off.tags = "Parking";
    ASSERT_TRUE(off.save(false, true));
    EXPECT_FALSE(off.merchantProposal.has_value());

    // "Apply tags & status to merchant…" carries every tag and the status, and never moves on.
    const int before = l.nexts;
    // Opens on the cafe row as the saves above left it: tagged "Meals" with a potential status.
    // Nothing is unsaved, yet both are proposed, since this path offers the whole classification
    // and not just a change.
    TransactionEditor all = l.editor(l.cafe);
    ASSERT_TRUE(all.proposeForMerchant());
    ASSERT_TRUE(all.merchantProposal.has_value());
    EXPECT_EQ(all.merchantProposal->tags, (Names{"Meals"}));
    EXPECT_EQ(all.merchantProposal->tax, TaxStatus::potential);
    all.proposalFinished(false);
    EXPECT_EQ(l.nexts, before);
}

TEST(MerchantClassification, TheLockedCountAndCandidatesOfALockedQuarter) {
    EditorLibrary l;
    MerchantClassification proposal;
    proposal.merchant = "Cafe Roma";
    // Names the row the proposal came from, which keeps it out of its own candidates. Of the three
    // cafe rows, one is thus the source, one a candidate and one locked.
    proposal.sourceID = l.cafe.id;
    proposal.tags = {"Meals"};
    EXPECT_EQ(proposal.candidates(l.store.data()).size(), 1u);  // "CAFE  roma" only
    EXPECT_EQ(proposal.lockedCount(l.store.data()), 1u);
    // A row that already has everything proposed is neither a candidate nor counted.
    proposal.tags = {"Business"};
    EXPECT_EQ(proposal.lockedCount(l.store.data()), 0u);
    EXPECT_EQ(InspectorModel::lockedLine(1), std::optional<std::string>("1 transactions in locked BAS quarters are excluded."));
    // With nothing locked there is no line at all, not a line about zero rows.
    EXPECT_EQ(InspectorModel::lockedLine(0), std::nullopt);
    EXPECT_EQ(InspectorModel::proposalHeader(0), "0 other transactions found");
    EXPECT_EQ(InspectorModel::proposalQuestion(proposal), "Apply this classification to all matching Cafe Roma transactions?");
    // The status is optional: holding "unreviewed" is still a proposal to set that status, unlike
    // holding no value, so a status line is expected.
    proposal.tax = TaxStatus::unreviewed;
    EXPECT_EQ(InspectorModel::proposalStatus(proposal), std::optional<std::string>("Set tax status: Tax not assessed"));
    EXPECT_EQ(InspectorModel::proposalTags(proposal), std::optional<std::string>("Add tags: Business"));
    proposal.tags.clear();
    EXPECT_EQ(InspectorModel::proposalTags(proposal), std::nullopt);
}

TEST(TransactionEditor, SplitSavesThroughTheEditorAsOneStep) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.laptop);
    e.tags = "Equipment";  // typed after the sheet opened, saved with the lines
    Allocation work = SplitModel::line("Laptop", "100.00", 100);
    // 100.00 and 49.99 make 149.99, one cent short of the laptop's 150.00. The lines are refused
    // as a whole and none is stored.
    Allocation rest = SplitModel::line("Bag", "49.99", 0);
    const std::size_t undo = l.store.undoCount();
    EXPECT_FALSE(e.saveAllocations({work, rest}));
    EXPECT_EQ(e.failure, "Allocation lines must total exactly $150.00.");
    EXPECT_EQ(l.store.undoCount(), undo);
    EXPECT_TRUE(l.stored(l.laptop.id).allocations.empty());

    // Whole dollars parse too: "50" is 5000 cents, and 10000 + 5000 matches the 15000 of the bank
    // row.
    rest = SplitModel::line("Bag", "50", 0);
    ASSERT_TRUE(e.saveAllocations({work, rest}));
    // The lines and the typed tag go in together, so a single undo step covers both.
    EXPECT_EQ(l.store.undoCount(), undo + 1);
    EXPECT_EQ(l.stored(l.laptop.id).allocations.size(), 2u);
    EXPECT_EQ(l.stored(l.laptop.id).tags, (Names{"Equipment"}));
    // An empty list removes the split and is not held to the total.
    ASSERT_TRUE(e.saveAllocations({}));
    EXPECT_TRUE(l.stored(l.laptop.id).allocations.empty());

    struct Case {
        const char* text;
        std::optional<std::int64_t> cents;
        const char* sentence;
    };
    // Grouping commas, a dollar sign and surrounding blanks are accepted. "(5.00)" gets the
    // sentence about positive amounts, like zero, and not the one about invalid values: it is read
    // as an amount but does not qualify as an allocation.
    const Case cases[] = {
        {"1,234.50", 123450, ""},
        {" $20 ", 2000, ""},
        {"(5.00)", std::nullopt, "Enter a positive allocation."},
        {"0", std::nullopt, "Enter a positive allocation."},
        {"12.345", std::nullopt, "Invalid monetary value: 12.345"},
        {"", std::nullopt, "Invalid monetary value: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outcomes are checked. If line() returns where a refusal is expected, its amount is
        // compared with no value and the test fails; if it throws where cents are expected, the
        // check in the handler fails.
        try {
            const Allocation line = SplitModel::line("", c.text, 100);
            EXPECT_EQ(line.amount, c.cents);
        } catch (const std::exception& error) {
            EXPECT_FALSE(c.cents);
            EXPECT_STREQ(error.what(), c.sentence);
        }
    }
    // The bank amount is -15000, but the total to reach is shown without its sign.
    EXPECT_EQ(SplitModel::rule(l.laptop), "Allocations must equal $150.00. The original remains unchanged.");
    EXPECT_EQ(SplitModel::allocated({work, rest}, "AUD"), "Allocated: $150.00");
}

// The editor is open on the later copy, whose duplicateOf names the earlier row. Keeping this one
// excludes the earlier row, marks both as resolved and saves the typed tags, all in one undo step.
TEST(TransactionEditor, KeepThisExcludeEarlierIsOneStepRefusedAsAWhole) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.laptopCopy);
    e.tags = "Equipment";
    const std::size_t undo = l.store.undoCount();
    ASSERT_TRUE(e.resolveDuplicate(DuplicateChoice::keepThis));
    EXPECT_EQ(l.store.undoCount(), undo + 1);
    EXPECT_TRUE(l.stored(l.laptop.id).excluded);
    EXPECT_TRUE(l.stored(l.laptop.id).duplicateResolved);
    EXPECT_TRUE(l.stored(l.laptopCopy.id).duplicateResolved);
    EXPECT_EQ(l.stored(l.laptopCopy.id).tags, (Names{"Equipment"}));
    // One undo takes both back.
    ASSERT_TRUE(l.store.undo());
    EXPECT_FALSE(l.stored(l.laptop.id).excluded);
    EXPECT_FALSE(l.stored(l.laptopCopy.id).duplicateResolved);

    // When the earlier row lies in a locked quarter, neither row changes.
    ASSERT_TRUE(l.store.perform("Mark duplicate", [&](AppData& d) {
        d.transactions.modify_if([&](const Transaction& t) { return t.id == l.cafe.id; },
                                 [&](Transaction& t) { t.duplicateOf = l.cafeLocked.id; });
    }));
    TransactionEditor locked = l.editor(l.cafe);
    locked.tags = "Meals";
    EXPECT_FALSE(locked.resolveDuplicate(DuplicateChoice::keepThis));
    EXPECT_EQ(locked.failure, "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    EXPECT_TRUE(l.stored(l.cafe.id).tags.empty());
    EXPECT_FALSE(l.stored(l.cafeLocked.id).excluded);
    // The refused choice stays in the draft like any other unsaved edit, while the stored rows are
    // untouched.
    EXPECT_TRUE(locked.draft.duplicateResolved);
}

TEST(TransactionEditor, HistoryIsNewestFirstStableAndFollowsTheAuditList) {
    const UUID entity = UUID::random();
    const auto event = [&](const char* action, double seconds, std::optional<UUID> id) {
        AuditEvent e;
        e.action = action;
        e.date = Date{seconds};
        e.entityID = id;
        return e;
    };
    // "First" and "Second" share the time 100 and must keep their list order. "Later" stands last
    // in the list but has the newest time of this entity. "Other" belongs to another entity and
    // "Closing" to none, so neither appears.
    RecordList<AuditEvent> audit{event("First", 100, entity), event("Second", 100, entity), event("Other", 300, UUID::random()),
                                 event("Closing", 100, std::nullopt), event("Later", 200, entity)};
    // One index serves all the lists below on purpose: it keeps state between calls, and the test
    // checks when that state may be extended and when it has to be rebuilt.
    AuditIndex index;
    const auto actions = [&](const RecordList<AuditEvent>& list) {
        Names out;
        for (const auto& e : index.history(list, entity)) out.push_back(e.action);
        return out;
    };
    EXPECT_EQ(actions(audit), (Names{"Later", "First", "Second"}));
    // A grown list adds only its new events; a list that is not a continuation is indexed afresh.
    RecordList<AuditEvent> grown = audit;
    grown.push_back(event("Newest", 400, entity));
    EXPECT_EQ(actions(grown), (Names{"Newest", "Later", "First", "Second"}));
    RecordList<AuditEvent> other{event("Only", 50, entity)};
    EXPECT_EQ(actions(other), (Names{"Only"}));
    // This list is longer than the one just indexed but does not continue it, so "Only" must not
    // linger in the result.
    EXPECT_EQ(actions(audit), (Names{"Later", "First", "Second"}));
}

// Creating an asset reads the unsaved draft but does not save it: the asset gets the new merchant
// name while the stored row keeps "Officeworks". The cost is the bank amount without its sign, so
// -15000 gives 15000.
TEST(TransactionEditor, EveryAssetPressAddsOneRecordFromTheDraft) {
    EditorLibrary l;
    TransactionEditor e = l.editor(l.laptop);
    e.draft.merchant = "Officeworks Richmond";  // unsaved
    ASSERT_TRUE(e.createAsset());
    ASSERT_TRUE(e.createAsset());
    ASSERT_EQ(l.store.data().assets.size(), 2u);
    const Asset& asset = l.store.data().assets[0];
    EXPECT_EQ(asset.name, "Officeworks Richmond");
    EXPECT_EQ(asset.supplier, "Officeworks Richmond");
    EXPECT_EQ(asset.cost, 15000);
    EXPECT_EQ(asset.transactionID, l.laptop.id);
    EXPECT_EQ(asset.receiptID, std::nullopt);
    EXPECT_EQ(asset.treatment, "Needs accountant");
    // Two presses make two separate records; the second neither replaces nor reuses the first.
    EXPECT_NE(l.store.data().assets[0].id, l.store.data().assets[1].id);
    EXPECT_EQ(l.store.notice(), "Create asset");
    // The editor's history lists events of its own transaction, so creating an asset is logged
    // against the transaction it came from.
    EXPECT_EQ(e.history().front().action, "Create asset");
    EXPECT_EQ(l.stored(l.laptop.id).merchant, "Officeworks");
}

TEST(InspectorModel, ControlsTextsAndRules) {
    Transaction t = editorRow("Shop", Calendar::date(2024, 9, 1), -12000);
    t.workPercent = 50;
    // Half of 120.00 is 60.00, shown without the minus sign of the bank amount.
    EXPECT_EQ(InspectorModel::workAmountText(t), "60.00");
    struct Case {
        const char* text;
        std::int64_t bank;
        std::optional<std::int64_t> percent;
    };
    // 30 of 120 is 25 percent. Halves round up: 1.00 of 8.00 is 12.5 and gives 13, 0.01 of 0.40 is
    // 2.5 and gives 3. Amounts above the total, below zero or unreadable give no percentage, and
    // neither does a bank amount of zero, which would have nothing to divide by.
    const Case cases[] = {{"30", -12000, 25}, {"130", -12000, std::nullopt}, {"-5", -12000, std::nullopt},
                          {"x", -12000, std::nullopt}, {"1.00", -800, 13}, {"0.01", -40, 3}, {"0", 0, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InspectorModel::percentFromAmount(c.text, c.bank), c.percent);
    }
    EXPECT_EQ(InspectorModel::clampPercent(150), 100);
    EXPECT_EQ(InspectorModel::clampPercent(-3), 0);
    // A tab name that is not known falls back to "Evidence", so a stale value still shows a tab.
    EXPECT_EQ(InspectorModel::shownTab("Nonsense"), "Evidence");
    EXPECT_EQ(InspectorModel::shownTab("GST"), "GST");
    // Sorted and freed of repeats before being cut to three: a, b, c, d loses its last. Cutting
    // first would have kept "d" and lost "c".
    EXPECT_EQ(InspectorModel::chips("b, a, d, c, a"), (Names{"a", "b", "c"}));
    EXPECT_EQ(InspectorModel::sourceLine(t), "Source: Statement.csv • row 4");

    // Amounts show in the row's own currency.
    t.currency = "USD";
    t.gst = GSTTreatment::gst;
    // Guards the comparisons below: if both currencies were formatted alike, they would pass even
    // with the wrong currency. 1091 is one eleventh of 12000, rounded from 1090.9.
    ASSERT_NE(Money::currency(1091, "USD"), Money::currency(1091, "AUD"));
    EXPECT_EQ(InspectorModel::gstLine(t), "GST: " + Money::currency(1091, "USD") + " · inferred");
    t.actualGST = 1000;
    EXPECT_EQ(InspectorModel::gstLine(t), "GST: " + Money::currency(1000, "USD") + " · entered");
    t.gst = GSTTreatment::free;
    // A GST-free treatment shows zero although 1000 is still recorded, and the line still says
    // "entered".
    EXPECT_EQ(InspectorModel::gstLine(t), "GST: " + Money::currency(0, "USD") + " · entered");
    // 50 percent of 12000 is 6000; the recorded GST is not taken off.
    EXPECT_EQ(InspectorModel::potentialClaim(t), Money::currency(6000, "USD"));
    Receipt receipt;
    receipt.gst = 1234;
    EXPECT_EQ(InspectorModel::receiptGSTTitle(receipt, "USD"), "Use receipt GST " + Money::currency(1234, "USD"));
    receipt.gst.reset();
    EXPECT_EQ(InspectorModel::receiptGSTTitle(receipt, "USD"), std::nullopt);

    WorkflowData workflow;
    OwnerEntity owner;
    owner.name = "Sam";
    workflow.owners.push_back(owner);
    // Three sources for one filter: "Travel" drops out because its currency is not AUD, and "Old"
    // points at an owner that does not exist, so its label starts with an empty owner name instead
    // of being left out.
    FinancialSource aud, usd, orphan;
    aud.ownerID = owner.id;
    aud.name = "Card";
    aud.currency = "AUD";
    usd.ownerID = owner.id;
    usd.name = "Travel";
    usd.currency = "USD";
    orphan.ownerID = UUID::random();
    orphan.name = "Old";
    orphan.currency = "AUD";
    for (const auto* s : {&aud, &usd, &orphan}) workflow.sources.push_back(*s);
    Names labels;
    for (const auto& entry : InspectorModel::sourceEntries(workflow, "AUD")) labels.push_back(entry.label);
    EXPECT_EQ(labels, (Names{"Unassigned", "Sam · Card", " · Old"}));
    // Goes from a source's id to its owner. Having no source and having an unknown id both give no
    // owner.
    EXPECT_EQ(InspectorModel::ownerFor(workflow, aud.id), owner.id);
    EXPECT_EQ(InspectorModel::ownerFor(workflow, std::nullopt), std::nullopt);
    EXPECT_EQ(InspectorModel::ownerFor(workflow, UUID::random()), std::nullopt);
}

}  // namespace
}  // namespace wexlet
