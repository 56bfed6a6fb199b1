// The receipt editor over the demo library: the save checks, edits that never undo another
// change, matches, rejections, line items, locked quarters, calendar days and "Done".
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>

#include "../settings/TagRuleTestSupport.hpp"
#include "kit/DayPicker.hpp"
#include "receipts/ReceiptEditor.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

// Every test gets its own demo library and works on its first receipt. The store reference is
// taken from demo, so demo has to stay declared before it. Tests reach records by id through the
// helpers below, as a change to the library can replace or move them.
struct EditorOverDemo : ::testing::Test {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    UUID receiptID;

    void SetUp() override {
        store.setPanels(panels);
        ASSERT_FALSE(store.data().receipts.empty());
        receiptID = store.data().receipts[0].id;
    }
    // Looks the receipt up afresh at each call, so it shows the library as it is now. The receipt
    // must exist: a missing one gives a null pointer, which is dereferenced here.
    const Receipt& stored() const {
        return *store.data().receipts.find_if([&](const Receipt& r) { return r.id == receiptID; });
    }
    const Transaction& transaction(const UUID& id) const {
        return *store.data().transactions.find_if([&](const Transaction& t) { return t.id == id; });
    }
    // The editor starts from the receipt as stored at this moment, so a test that needs special
    // data changes the library before calling this. The caller owns the editor and drops it before
    // the fixture's window goes.
    std::unique_ptr<ReceiptEditor> open() { return std::make_unique<ReceiptEditor>(demo.host.environment, stored(), &demo.window); }
    // Two transactions of the library other than the receipt's own.
    std::pair<UUID, UUID> otherTransactions() const {
        // With fewer than two other transactions, at() throws and the test fails, where plain
        // indexing would read past the end.
        std::vector<UUID> ids;
        for (const Transaction& t : store.data().transactions)
            if (t.id != stored().transactionID && ids.size() < 2) ids.push_back(t.id);
        return {ids.at(0), ids.at(1)};
    }
    // Goes through real key presses because QLineEdit reports those as edits by the user, which
    // setText does not. Selecting everything first makes the typed text replace the old one.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // A match is kept on both sides: the receipt names its transaction, and the transaction lists
    // its receipts. This reads the second side, so tests can tell when the two disagree.
    static bool holds(const Transaction& t, const UUID& receipt) {
        return std::find(t.receiptIDs.begin(), t.receiptIDs.end(), receipt) != t.receiptIDs.end();
    }
};

TEST_F(EditorOverDemo, SaveChecksTheTotalsInOrderAndStoresWhatPasses) {
    struct Case {
        const char* total;
        const char* gst;
        // Line items in cents, added before the save.
        std::vector<std::int64_t> lines;
        // No value means the save is expected to succeed.
        std::optional<std::string> refusal;
        std::int64_t storedAmount;               // the total in the working copy afterwards
        std::optional<std::int64_t> storedGST;   // the stored GST after a save
    };
    // Copied out now, because stored() follows the library and the cases below change it.
    const std::int64_t original = stored().amount;
    // A blank GST is stored as none, while "0" is stored as zero. A total of 0 passes, but a GST
    // of 11 on a total of 10 does not. Line items must match to the cent: 600 + 400 makes 1000,
    // while 1001 and 999 are refused. The last column is not read for refused cases.
    const Case cases[] = {
        {"12.34", "", {}, std::nullopt, 1234, std::nullopt},
        {"0", "", {}, std::nullopt, 0, std::nullopt},
        {"10", "0", {}, std::nullopt, 1000, 0},
        {"10", "1.10", {600, 400}, std::nullopt, 1000, 110},
        {"10", "11", {}, "Receipt total and GST must be valid positive amounts.", 1000, {}},
        {"-1", "", {}, "Receipt total and GST must be valid positive amounts.", -100, {}},
        {"10", "-0.01", {}, "Receipt total and GST must be valid positive amounts.", 1000, {}},
        {"10", "", {600, 401}, "Receipt line items must total the receipt amount.", 1000, {}},
        {"10", "", {600, 399}, "Receipt line items must total the receipt amount.", 1000, {}},
        {"abc", "", {}, "Invalid monetary value: abc", original, {}},
        // The total is written before the GST fails to parse.
        {"20", "x", {}, "Invalid monetary value: x", 2000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " / " + c.gst);
        // Each case starts from the receipt as first stored.
        ASSERT_TRUE(store.perform("Reset receipt", [&](AppData& d) {
            d.receipts.modify_if([&](const Receipt& r) { return r.id == receiptID; }, [&](Receipt& r) {
                r.amount = original;
                r.gst.reset();
                r.allocations.clear();
            });
        }));
        auto editor = open();
        // Each line is accepted on its own; the sum is compared with the total only in save(),
        // which is why 600 and 401 can both be added here and refused there.
        for (const std::int64_t cents : c.lines) {
            editor->lineAmountField()->setText(QString::fromStdString(Money::plain(cents)));
            ASSERT_TRUE(editor->addLine());
        }
        editor->totalField()->setText(c.total);
        editor->gstField()->setText(c.gst);
        // Emptied so that an error found after the save can only have come from the save.
        store.setError(std::nullopt);
        const bool saved = editor->save();
        EXPECT_EQ(saved, !c.refusal);
        EXPECT_EQ(editor->didSave(), saved);
        EXPECT_EQ(editor->savedLineShown(), saved);
        // Holds for refused saves too: a total that parses reaches the working copy even when a
        // later check fails, as with "-1", which leaves -100. One that does not parse leaves the
        // working copy at the original.
        EXPECT_EQ(editor->working().amount, c.storedAmount);
        if (c.refusal) {
            EXPECT_EQ(editor->failureText().toStdString(), *c.refusal);
            // Said once, in the sheet's line: nothing is left for the window's alert to repeat.
            EXPECT_EQ(store.error(), std::nullopt);
            // Whatever the working copy now holds, a refused save leaves the library's receipt
            // alone.
            EXPECT_EQ(stored().amount, original);
        } else {
            EXPECT_EQ(editor->failureText(), QString());
            EXPECT_EQ(stored().amount, c.storedAmount);
            EXPECT_EQ(stored().gst, c.storedGST);
            EXPECT_EQ(stored().allocations.size(), c.lines.size());
            EXPECT_FALSE(editor->dirty());
        }
    }
}

TEST_F(EditorOverDemo, AnUndoneMatchDoesNotComeBackWithTheNextSave) {
    // The demo's first receipt has to be matched already, or there would be no earlier link for
    // the undo to return to.
    const UUID own = *stored().transactionID;
    const auto [other, unused] = otherTransactions();
    auto editor = open();
    // Confirming writes to the library at once, without save(), so the undo below has a step to
    // take back.
    ASSERT_TRUE(editor->confirm(other));
    EXPECT_EQ(editor->matchedText().toStdString(), "Matched to " + transaction(other).merchant);
    ASSERT_TRUE(store.undo());
    // The editor follows the library: the link is its own transaction's again.
    EXPECT_EQ(editor->working().transactionID, own);
    EXPECT_EQ(editor->matchedText().toStdString(), "Matched to " + transaction(own).merchant);

    // An edit to another field gives the save something to write. If the editor wrote back its
    // whole copy from before the undo, the link would jump to the other transaction again; it has
    // to go own, other, own and then stay.
    type(editor->merchantField(), "Corrected Merchant");
    ASSERT_TRUE(editor->save()) << editor->failureText().toStdString();
    EXPECT_EQ(stored().merchant, "Corrected Merchant");
    EXPECT_EQ(stored().transactionID, own);
    EXPECT_FALSE(holds(transaction(other), receiptID));
    EXPECT_TRUE(holds(transaction(own), receiptID));
}

TEST_F(EditorOverDemo, AnOutsideChangeReachesOnlyTheFieldsNotEdited) {
    auto editor = open();
    type(editor->merchantField(), "Typed here");
    type(editor->totalField(), "99.99");
    // Three fields change outside, and two of them were typed over in the editor. Only the notes,
    // untouched there, take the outside value; the typed merchant and total win, both on screen
    // and in the save, so the amount ends at 9999 and not 4242.
    ASSERT_TRUE(store.perform("Outside edit", [&](AppData& d) {
        d.receipts.modify_if([&](const Receipt& r) { return r.id == receiptID; }, [&](Receipt& r) {
            r.merchant = "From elsewhere";
            r.notes = "Added by the phone";
            r.amount = 4242;
        });
    }));
    EXPECT_EQ(editor->merchantField()->text(), QStringLiteral("Typed here"));
    EXPECT_EQ(editor->totalField()->text(), QStringLiteral("99.99"));
    EXPECT_EQ(editor->notesField()->text(), QStringLiteral("Added by the phone"));
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(stored().merchant, "Typed here");
    EXPECT_EQ(stored().notes, "Added by the phone");
    EXPECT_EQ(stored().amount, 9999);
}

TEST_F(EditorOverDemo, ASecondConfirmMovesTheLink) {
    const UUID own = *stored().transactionID;
    const auto [first, second] = otherTransactions();
    auto editor = open();
    ASSERT_TRUE(editor->confirm(first));
    EXPECT_TRUE(holds(transaction(first), receiptID));
    // The earlier transaction has to let go of the receipt when the link moves; otherwise two
    // transactions would list the same one.
    EXPECT_FALSE(holds(transaction(own), receiptID));
    ASSERT_TRUE(editor->confirm(second));
    // The same holds for a link made in this editor: the receipt leaves the first match as it
    // joins the second.
    EXPECT_FALSE(holds(transaction(first), receiptID));
    EXPECT_TRUE(holds(transaction(second), receiptID));
    EXPECT_EQ(stored().transactionID, second);
    EXPECT_EQ(stored().confidence, "Confirmed by user");
    EXPECT_EQ(editor->matchedText().toStdString(), "Matched to " + transaction(second).merchant);
    EXPECT_TRUE(editor->savedLineShown());
}

TEST_F(EditorOverDemo, MatchesOfGoneRecordsAndInvalidTotalsAreRefused) {
    const UUID own = *stored().transactionID;
    const auto [gone, unused] = otherTransactions();
    auto editor = open();
    // Deleted after the editor opened, so confirm() has to look at the library as it is now and
    // not as it was then.
    ASSERT_TRUE(store.deleteTransactions({gone}));
    EXPECT_FALSE(editor->confirm(gone));
    EXPECT_EQ(editor->failureText(), QStringLiteral("This transaction is no longer in the library."));
    EXPECT_EQ(stored().transactionID, own);

    // An invalid total links nothing.
    editor->totalField()->setText("ten");
    // This transaction still exists, so the total is the only reason left to refuse.
    EXPECT_FALSE(editor->confirm(unused));
    EXPECT_EQ(editor->failureText(), QStringLiteral("Invalid monetary value: ten"));
    EXPECT_EQ(stored().transactionID, own);

    // A receipt removed meanwhile is not written back.
    editor->totalField()->setText("1.00");
    editor->gstField()->setText("");
    ASSERT_TRUE(store.perform("Remove receipt", [&](AppData& d) {
        d.receipts.erase(static_cast<std::size_t>(d.receipts.index_if([&](const Receipt& r) { return r.id == receiptID; })));
    }));
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(editor->failureText(), QStringLiteral("This receipt is no longer in the library."));
    // Asked of the list directly, since stored() needs the receipt to exist. The null result shows
    // that the refused save did not add it again.
    EXPECT_EQ(store.data().receipts.find_if([&](const Receipt& r) { return r.id == receiptID; }), nullptr);
}

TEST_F(EditorOverDemo, ARejectedSuggestionLeavesTheListEvenWhenTheSaveFails) {
    auto editor = open();
    ASSERT_FALSE(editor->candidates().empty());
    EXPECT_LE(editor->candidates().size(), ReceiptEditorModel::shownCandidateLimit);
    // The id is copied before rejecting, because the candidate list changes with the rejection.
    const UUID first = editor->candidates().front().transaction->id;
    ASSERT_TRUE(editor->rejectCandidate(first));
    for (const auto& candidate : editor->candidates()) EXPECT_NE(candidate.transaction->id, first);
    EXPECT_EQ(stored().rejectedMatches, std::vector<UUID>{first});

    // With a single suggestion in the demo there is nothing left to reject, and the second half is
    // skipped.
    if (editor->candidates().empty()) return;
    const UUID next = editor->candidates().front().transaction->id;
    // A negative total makes the save fail. The suggestion still leaves the list on screen, while
    // the library keeps only the first rejection.
    editor->totalField()->setText("-5");
    EXPECT_FALSE(editor->rejectCandidate(next));
    for (const auto& candidate : editor->candidates()) EXPECT_NE(candidate.transaction->id, next);
    EXPECT_EQ(stored().rejectedMatches, std::vector<UUID>{first});
}

TEST_F(EditorOverDemo, LineItemsInTheReceiptsCurrencyReachTheTransaction) {
    ASSERT_TRUE(store.perform("Foreign receipt", [&](AppData& d) {
        d.receipts.modify_if([&](const Receipt& r) { return r.id == receiptID; }, [&](Receipt& r) { r.companionCurrency = "USD"; });
    }));
    auto editor = open();
    EXPECT_EQ(editor->lineWorkField()->value(), 100);
    // Zero is not a positive amount. The refused text stays in the field, where it can be
    // corrected.
    editor->lineAmountField()->setText("0");
    EXPECT_FALSE(editor->addLine());
    EXPECT_EQ(editor->failureText(), QStringLiteral("Enter a positive amount."));
    EXPECT_EQ(editor->lineAmountField()->text(), QStringLiteral("0"));
    editor->lineWorkField()->setValue(40);
    editor->lineAmountField()->setText("5.00");
    ASSERT_TRUE(editor->addLine());
    // A successful add empties the amount and the name for the next line but keeps the work
    // percentage, so several lines can share one setting.
    EXPECT_EQ(editor->lineAmountField()->text(), QString());
    EXPECT_EQ(editor->lineNameField()->text(), QString());
    EXPECT_EQ(editor->lineWorkField()->value(), 40);
    EXPECT_EQ(editor->lineAmountTexts(), std::vector<QString>{QString::fromStdString(Text::currency(500, "USD"))});

    // Copied as they stand, unsaved, onto the transaction as it is in the library now; lines
    // the transaction's own checks refuse leave it as it was.
    const UUID own = *stored().transactionID;
    // The line items are positive, so they are measured against the size of the transaction's
    // amount, whatever its sign.
    const std::int64_t whole = std::abs(transaction(own).source.amount);
    // The refusal below depends on the 5.00 line not covering the transaction; were the amount
    // exactly 500, the copy would succeed.
    ASSERT_NE(whole, 500);
    EXPECT_FALSE(editor->applyLineItems());
    EXPECT_FALSE(editor->failureText().isEmpty());
    EXPECT_TRUE(transaction(own).allocations.empty());
    // The short line is swapped for one of the full amount, which the transaction accepts. It
    // carries 40 percent, because the field kept that value from the first add.
    editor->removeLine(editor->working().allocations.front().id);
    editor->lineAmountField()->setText(QString::fromStdString(Money::plain(whole)));
    ASSERT_TRUE(editor->addLine());
    ASSERT_TRUE(editor->applyLineItems()) << editor->failureText().toStdString();
    ASSERT_EQ(transaction(own).allocations.size(), 1u);
    EXPECT_EQ(transaction(own).allocations[0].amount, whole);
    EXPECT_EQ(transaction(own).allocations[0].workPercent, 40);
    // Copying to the transaction does not save the receipt: its own lines are still only in the
    // editor's working copy.
    EXPECT_TRUE(stored().allocations.empty());
}

TEST_F(EditorOverDemo, EvidenceOfALockedQuarterIsRefused) {
    // A copy, because the transaction is used inside the change below while the library is being
    // altered.
    const Transaction own = transaction(*stored().transactionID);
    ASSERT_TRUE(store.perform("Lock quarter", std::nullopt, true, true, [&](AppData& d) {
        // The period is the one the matched transaction's date falls in, and its snapshot holds
        // that transaction. This is what ties the receipt to the locked quarter.
        BASPeriod period = store.period(Day::fy(own.source.date), Day::quarter(own.source.date));
        period.locked = true;
        period.status = "Locked";
        period.snapshotRows = RecordList<Transaction>{own};
        d.periods.push_back(period);
    }));
    auto editor = open();
    type(editor->merchantField(), "Changed");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(editor->failureText(), QStringLiteral("This evidence belongs to a locked BAS quarter. Reopen the quarter first."));
    EXPECT_NE(stored().merchant, "Changed");
    // The refused edit stays in the editor as unsaved, so the typed text is not lost.
    EXPECT_TRUE(editor->dirty());
}

// The editor in Sydney, where the local day runs ahead of the UTC one for part of every day.
class SydneyEditor : public EditorOverDemo {
protected:
    // The old value is copied before setenv, which may overwrite what getenv pointed to. tzset
    // makes the C library read the new zone. The demo library is a member and so was built before
    // this ran; the editor is opened afterwards and works in Sydney time.
    void SetUp() override {
        if (const char* previous = std::getenv("TZ")) saved_ = previous;
        setenv("TZ", "Australia/Sydney", 1);
        tzset();
        EditorOverDemo::SetUp();
    }
    // The zone belongs to the whole process, so it is put back for the tests that follow. A
    // variable that was not set before is removed again instead of being left empty.
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(SydneyEditor, ThePickedDayIsStoredAsMidnightUTCOfThatDay) {
    ASSERT_TRUE(store.perform("Dated receipt", [&](AppData& d) {
        d.receipts.modify_if([&](const Receipt& r) { return r.id == receiptID; },
                             [&](Receipt& r) { r.date = Calendar::date(2024, 8, 15); });
    }));
    auto editor = open();
    EXPECT_EQ(editor->datePicker()->date(), QDate(2024, 8, 15));
    // In Sydney, 1 September 2024 begins at 14:00 UTC on 31 August. Storing the local midnight
    // would therefore read back as 2024-08-31; the stored date has to keep the picked year, month
    // and day.
    editor->datePicker()->setDate(QDate(2024, 9, 1));
    // Emitted by hand to stand for the user leaving the field after choosing the day.
    emit editor->datePicker()->editingFinished();
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(stored().date, Calendar::date(2024, 9, 1));
    EXPECT_EQ(Day::text(stored().date), "2024-09-01");
}

TEST_F(EditorOverDemo, DoneWithUnsavedEditsAsksFirst) {
    auto editor = open();
    QSignalSpy finished(editor.get(), &QDialog::finished);
    // Nothing was edited, so the editor closes without asking.
    editor->done();
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_EQ(finished.count(), 1);

    editor = open();
    // A spy watches a single editor, so each newly opened one gets its own.
    QSignalSpy closed(editor.get(), &QDialog::finished);
    type(editor->merchantField(), "Edited");
    // The answers are positions in the button list and are used up in order: 2 is "Keep editing"
    // for the first question, 0 is "Save" for the second.
    panels->alertAnswers = {std::size_t{2}, std::size_t{0}};
    editor->done();  // Keep editing
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Save changes to this receipt?");
    EXPECT_EQ(panels->alerts[0].buttons, (std::vector<std::string>{"Save", "Discard", "Keep editing"}));
    EXPECT_EQ(closed.count(), 0);
    editor->done();  // Save
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(stored().merchant, "Edited");

    editor = open();
    QSignalSpy discarded(editor.get(), &QDialog::finished);
    type(editor->merchantField(), "Thrown away");
    // Position 1 is "Discard": the editor closes and the library keeps the merchant saved before.
    panels->alertAnswers = {std::size_t{1}};
    editor->reject();  // Escape asks the same
    EXPECT_EQ(discarded.count(), 1);
    EXPECT_EQ(stored().merchant, "Edited");
}

}  // namespace
}  // namespace wexlet
