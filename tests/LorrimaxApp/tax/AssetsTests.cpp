// The asset register and its editor over a real Store.
#include <gtest/gtest.h>

#include <QTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "../AppTestSupport.hpp"
#include "TestDoubles.hpp"
#include "kit/Sheet.hpp"
#include "tax/AssetsView.hpp"
#include "kit/DayPicker.hpp"
#include "kit/Kit.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::ScratchLibrary;

// The cost is held in cents, so 250 is 2.50. The id is left at the default of Asset, and the tests
// rely on two calls giving different ids: that is how a second asset is appended rather than taken
// for the first.
Asset assetNamed(const std::string& name, std::optional<UUID> transaction = std::nullopt) {
    Asset a;
    a.name = name;
    a.supplier = "Officeworks";
    a.date = Calendar::date(2024, 8, 3);
    a.cost = 250;
    a.transactionID = transaction;
    return a;
}

// Reduces a list to its names in order, so one comparison checks which assets are present and
// where they stand.
std::vector<std::string> names(const std::vector<Asset>& assets) {
    std::vector<std::string> out;
    for (const Asset& a : assets) out.push_back(a.name);
    return out;
}

TEST(AssetRegister, ListsAllOrOnlyTheWorkspacesLinkedAssetsInStoredOrder) {
    const UUID bought = UUID::random(), other = UUID::random();
    const RecordList<Asset> assets{assetNamed("Desk", bought), assetNamed("Chair"), assetNamed("Laptop", other),
                                   assetNamed("Monitor", bought)};
    struct Case {
        std::optional<std::set<UUID>> ids;
        std::vector<std::string> listed;
    };
    // No set at all means no filter, while an empty set is a filter that nothing passes. Chair has
    // no transaction, so it appears only in the unfiltered case. With both ids given, Laptop
    // stands between Desk and Monitor as it is stored, so the matches are not grouped by
    // transaction.
    const Case cases[] = {
        {std::nullopt, {"Desk", "Chair", "Laptop", "Monitor"}},
        {std::set<UUID>{bought}, {"Desk", "Monitor"}},
        {std::set<UUID>{bought, other}, {"Desk", "Laptop", "Monitor"}},
        {std::set<UUID>{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(AssetRegister::listed(assets, c.ids)), c.listed);
}

TEST(AssetRegister, CardAndEditorTexts) {
    Text::setCurrentLocale("en_AU");
    Asset a = assetNamed("");
    // With the supplier blank, the subtitle keeps its separator and the space after it. The
    // expected card cost is computed with Money::currency, so only the amount and the currency are
    // fixed here, whereas the editor's text is the bare number: 250 cents give "2.50".
    a.supplier.clear();
    a.workPercent = 40;
    EXPECT_EQ(AssetRegister::subtitle(a), "2024-08-03 • ");
    EXPECT_EQ(AssetRegister::costText(a), Money::currency(250, "AUD"));
    EXPECT_EQ(AssetRegister::workText(a), "40% work");
    EXPECT_EQ(AssetRegister::editCostText(a), "2.50");
    EXPECT_EQ(AssetRegister::workLabel(0), "Work use 0%");
    EXPECT_EQ(AssetRegister::businessLabel(100), "Business use 100%");

    // The caller's date is taken as given. A new asset starts with cost and effective life at 0,
    // both of which the save check accepts, and with no transaction, receipt or disposal date.
    const Asset fresh = AssetRegister::newAsset(Calendar::date(2025, 5, 10));
    EXPECT_EQ(fresh.date, Calendar::date(2025, 5, 10));
    EXPECT_EQ(fresh.cost, 0);
    EXPECT_EQ(fresh.workPercent, 100);
    EXPECT_EQ(fresh.businessPercent, 100);
    EXPECT_EQ(fresh.category, "Equipment");
    EXPECT_EQ(fresh.treatment, "Needs accountant");
    EXPECT_EQ(fresh.method, "Unconfirmed");
    EXPECT_EQ(fresh.effectiveLife, 0);
    EXPECT_FALSE(fresh.transactionID || fresh.receiptID || fresh.disposalDate);
}

// The check parses the two typed texts and gives back either an asset carrying the numbers or one
// sentence of refusal. The cents and years of a case are read only when it has no refusal, so the
// refused rows leave them out.
TEST(AssetRegister, SaveChecksCostThenEffectiveLife) {
    struct Case {
        std::string cost, life;
        std::optional<std::string> refusal;
        std::int64_t cents = 0;
        double years = 0;
    };
    // Spaces around the text, a dollar sign, grouping commas and the code AUD on either side are
    // accepted: " $1,200.00 " becomes 120000 cents. A third decimal as in "1.234" is refused, and
    // "(5)" counts as minus 5. An amount that cannot be read is repeated in its sentence exactly
    // as typed, even when it is empty.
    const Case cases[] = {
        {"2.5", "4", std::nullopt, 250, 4},
        {" $1,200.00 ", "2.5", std::nullopt, 120000, 2.5},
        {"12AUD", "1", std::nullopt, 1200, 1},
        {"$1,234.50 AUD", "3", std::nullopt, 123450, 3},
        {"AUD 1,234.50", "3", std::nullopt, 123450, 3},
        {"1.2.3", "4", "Invalid monetary value: 1.2.3"},
        {"0", "0", std::nullopt, 0, 0},
        {"abc", "4", "Invalid monetary value: abc"},
        {"", "4", "Invalid monetary value: "},
        {"1.234", "4", "Invalid monetary value: 1.234"},
        {"-5", "4", "Cost cannot be negative."},
        {"(5)", "4", "Cost cannot be negative."},
        {"5", "nan", "Effective life must be a finite number of years."},
        {"5", "inf", "Effective life must be a finite number of years."},
        {"5", "four", "Effective life must be a finite number of years."},
        {"5", "-1", "Effective life cannot be negative."},
        // The cost is judged first.
        {"-5", "nan", "Cost cannot be negative."},
    };
    Text::setCurrentLocale("en_AU");
    // A default-constructed QLocale takes the default then in force. It is kept because setDefault
    // acts on the whole process, and later tests would otherwise run under the Australian locale
    // set for these cases.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost + " / " + c.life);
        const auto outcome = AssetRegister::checked(assetNamed("Desk"), c.cost, c.life);
        if (c.refusal) {
            ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
            EXPECT_EQ(std::get<std::string>(outcome), *c.refusal);
        } else {
            // The text after the assertion is evaluated only when the assertion fails. That
            // matters here, since std::get for a string would throw on an outcome that holds an
            // asset.
            ASSERT_TRUE(std::holds_alternative<Asset>(outcome)) << std::get<std::string>(outcome);
            EXPECT_EQ(std::get<Asset>(outcome).cost, c.cents);
            EXPECT_EQ(std::get<Asset>(outcome).effectiveLife, c.years);
        }
    }
    QLocale::setDefault(before);
}

TEST(AssetRegister, SaveReplacesInPlaceOrAppends) {
    AppData library;
    const Asset desk = assetNamed("Desk"), chair = assetNamed("Chair");
    library.assets = RecordList<Asset>{desk, chair};
    // The copy keeps the id of the desk, and that id is what lets the save find the entry to
    // replace although the name has changed. Lamp has an id the register does not hold, so it goes
    // to the end.
    Asset renamed = desk;
    renamed.name = "Standing desk";
    AssetRegister::save(library, renamed);
    AssetRegister::save(library, assetNamed("Lamp"));
    EXPECT_EQ(names(std::vector<Asset>(library.assets.begin(), library.assets.end())),
              (std::vector<std::string>{"Standing desk", "Chair", "Lamp"}));
}

// The library is declared first because the store reference is bound to an object inside it. A
// test creates its views after this fixture, so they are destroyed before it and detach themselves
// from the window that is their parent.
struct Register {
    ScratchLibrary library;
    QWidget window;
    Store& store = *library.store;

    // Assets are appended, so the order of the calls is the order in the register. A failed
    // assertion in here ends only this helper, not the test that called it.
    void add(const Asset& asset) {
        ASSERT_TRUE(store.perform("Test setup", [&](AppData& d) { d.assets.push_back(asset); }));
    }
    // Clicks and then runs events until the sheet is visible. It expects rather than asserts
    // because an assertion cannot leave a function that returns a value. After a failure the
    // result may be null, so callers compare it with nullptr before going on.
    AssetEditor* open(AssetsView& view, QPushButton* button) {
        button->click();
        EXPECT_TRUE(processUntil([&] { return view.editor() && view.editor()->isVisible(); }));
        return view.editor();
    }
};

TEST(AssetsView, AddingSavesANewAssetThatTheRegisterListsAtOnce) {
    Register r;
    AssetsView view(r.library.host.environment, std::nullopt, &r.window);
    EXPECT_TRUE(view.cards().empty());
    AssetEditor* editor = r.open(view, view.addButton());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->costField()->text(), "0.00");
    EXPECT_EQ(editor->datePicker()->date(), CalendarDays::today());
    editor->nameField()->setText("Laptop");
    // QLineEdit emits textEdited for a user's typing but not for setText, so the signal is sent by
    // hand to let the editor see the change. The cost below gets no such signal and is still
    // stored as 250, since it is read from the field on saving.
    emit editor->nameField()->textEdited("Laptop");
    editor->costField()->setText("2.5");
    editor->workStepper()->setValue(40);
    EXPECT_EQ(editor->workLabel()->text(), "Work use 40%");
    // The stepper clamps 150 to its upper limit of 100. It is then set back to 40 so that the
    // stored percentage differs from the 100 a new asset starts with.
    editor->workStepper()->setValue(150);
    EXPECT_EQ(editor->workStepper()->value(), 100);
    editor->workStepper()->setValue(40);
    editor->saveButton()->click();
    EXPECT_TRUE(processUntil([&] { return !view.editor(); }));

    ASSERT_EQ(r.store.data().assets.size(), 1u);
    const Asset& stored = r.store.data().assets[0];
    EXPECT_EQ(stored.name, "Laptop");
    EXPECT_EQ(stored.cost, 250);
    EXPECT_EQ(stored.workPercent, 40);
    // The picker works with a calendar day and the asset with a stored date, so today's day goes
    // through the same conversion before the two are compared.
    EXPECT_EQ(stored.date, *CalendarDays::stored(CalendarDays::today()));
    EXPECT_EQ(r.store.notice(), "Save asset");
    ASSERT_EQ(view.cards().size(), 1u);
    EXPECT_EQ(qobject_cast<Panel*>(view.cards()[0])->titleLabel()->text(), "Laptop");

    // Opening it again shows the cost with two decimals.
    AssetEditor* again = r.open(view, view.editButton(stored.id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->costField()->text(), "2.50");
    again->reject();
}

TEST(AssetsView, ARefusedSaveKeepsTheSheetAndTheInputAndStoresNothing) {
    Register r;
    Asset desk = assetNamed("Desk");
    desk.effectiveLife = 3;
    r.add(desk);
    AssetsView view(r.library.host.environment, std::nullopt, &r.window);
    AssetEditor* editor = r.open(view, view.editButton(desk.id));
    ASSERT_NE(editor, nullptr);
    // The whole record is compared as text, so a change to any field written there would show. The
    // undo count is kept as well, because a refused save must not leave an undo step that reverts
    // nothing.
    const std::string before = jsonText(r.store.data().assets[0]);
    const std::size_t undo = r.store.undoCount();

    struct Case {
        QString cost, life, sentence;
    };
    const Case cases[] = {
        {"-5", "3", "Cost cannot be negative."},
        {"2.5", "nan", "Effective life must be a finite number of years."},
        {"2.5", "-2", "Effective life cannot be negative."},
        {"12x", "3", "Invalid monetary value: 12x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost.toStdString() + " " + c.life.toStdString());
        editor->costField()->setText(c.cost);
        editor->lifeField()->setText(c.life);
        EXPECT_FALSE(editor->save());
        EXPECT_TRUE(editor->isVisible());
        // The refusal belongs to the sheet: its sentence stands in the failure line while the
        // error of the store stays empty. The fields keep the rejected text so the user can
        // correct it.
        EXPECT_EQ(editor->failureLine()->text(), c.sentence);
        EXPECT_EQ(editor->costField()->text(), c.cost);
        EXPECT_EQ(editor->lifeField()->text(), c.life);
        EXPECT_EQ(jsonText(r.store.data().assets[0]), before);
        EXPECT_EQ(r.store.undoCount(), undo);
        EXPECT_FALSE(r.store.error());
    }
    // Mended, it saves and closes.
    editor->costField()->setText("9");
    // The same open sheet is used again, which shows that a refusal leaves it able to save. The
    // typed "9" is stored as 900 cents.
    editor->lifeField()->setText("4");
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(r.store.data().assets[0].cost, 900);
    EXPECT_EQ(r.store.data().assets[0].effectiveLife, 4);
}

TEST(AssetsView, EditKeepsLinksAndPositionAndCancelChangesNothing) {
    Register r;
    Receipt receipt;
    receipt.filename = "desk.pdf";
    // The receipt has to be in the library before the editor opens, since the picker offers stored
    // receipts: "None" at index 0 and this one at index 1.
    ASSERT_TRUE(r.store.perform("Test setup", [&](AppData& d) { d.receipts.push_back(receipt); }));
    const UUID bought = UUID::random();
    Asset desk = assetNamed("Desk", bought);
    desk.disposalDate = Calendar::date(2026, 1, 1);
    r.add(desk);
    r.add(assetNamed("Chair"));
    AssetsView view(r.library.host.environment, std::nullopt, &r.window);

    // Cancel: the typed change is asked about first ("Keep editing" stays, "Discard changes"
    // closes), and the library is as it was.
    auto panels = std::make_shared<testing::ScriptedPanels>();
    r.store.setPanels(panels);
    // The answers are used in order, one for each click on Cancel: 0 keeps editing and 1 discards.
    // The keys are typed through QTest so that the field reports them as edits; a sheet without
    // changes would have nothing to ask about.
    panels->alertAnswers = {0, 1};
    const std::string before = jsonText(r.store.data().assets);
    AssetEditor* editor = r.open(view, view.editButton(desk.id));
    QTest::keyClicks(editor->nameField(), " changed");
    editor->cancelButton()->click();
    EXPECT_TRUE(editor->isVisible());
    editor->cancelButton()->click();
    EXPECT_TRUE(processUntil([&] { return !view.editor(); }));
    EXPECT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(panels->alerts[0].title, SheetTexts::discardQuestion);
    EXPECT_TRUE(panels->allAnswered());
    EXPECT_EQ(jsonText(r.store.data().assets), before);

    // A receipt chosen, then saved: id, link, disposal and position survive.
    editor = r.open(view, view.editButton(desk.id));
    ASSERT_EQ(editor->receiptPicker()->count(), 2);
    EXPECT_EQ(editor->receiptPicker()->itemText(0), "None");
    editor->receiptPicker()->setCurrentIndex(1);
    editor->supplierField()->setText("IKEA");
    emit editor->supplierField()->textEdited("IKEA");
    ASSERT_TRUE(editor->save());
    // Reading index 0 checks the position along with the content, as Chair must still follow at
    // index 1. The transaction and the disposal date are not touched in this edit, so they have to
    // come through from the asset that was opened.
    const Asset& saved = r.store.data().assets[0];
    EXPECT_EQ(saved.id, desk.id);
    EXPECT_EQ(saved.supplier, "IKEA");
    EXPECT_EQ(saved.receiptID, receipt.id);
    EXPECT_EQ(saved.transactionID, bought);
    EXPECT_EQ(saved.disposalDate, desk.disposalDate);
    EXPECT_EQ(r.store.data().assets[1].name, "Chair");

    // "None" removes the link again.
    editor = r.open(view, view.editButton(desk.id));
    EXPECT_EQ(editor->receiptPicker()->currentIndex(), 1);
    editor->receiptPicker()->setCurrentIndex(0);
    ASSERT_TRUE(editor->save());
    EXPECT_FALSE(r.store.data().assets[0].receiptID);
}

TEST(AssetsView, AWorkspacesRegisterDoesNotListAnAssetAddedThere) {
    Register r;
    const UUID bought = UUID::random();
    r.add(assetNamed("Desk", bought));
    AssetsView scoped(r.library.host.environment, std::set<UUID>{bought}, &r.window);
    ASSERT_EQ(scoped.cards().size(), 1u);
    AssetEditor* editor = r.open(scoped, scoped.addButton());
    // The new asset is saved without a transaction, so the filter on the bought id leaves it out.
    // The scoped register stays at one card while the store and the unfiltered view count two.
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(r.store.data().assets.size(), 2u);
    EXPECT_EQ(scoped.cards().size(), 1u);
    AssetsView all(r.library.host.environment, std::nullopt, &r.window);
    EXPECT_EQ(all.cards().size(), 2u);
}

TEST(AssetsView, AnAssetRemovedWhileEditedIsAddedBackAtTheEnd) {
    Register r;
    const Asset desk = assetNamed("Desk");
    r.add(desk);
    r.add(assetNamed("Chair"));
    AssetsView view(r.library.host.environment, std::nullopt, &r.window);
    AssetEditor* editor = r.open(view, view.editButton(desk.id));
    // Desk is erased while its sheet is open. The editor still holds its own values, so the save
    // finds no entry with that id and takes the appending path: Desk comes back after Chair
    // instead of at its old first place.
    ASSERT_TRUE(r.store.perform("Test setup", [&](AppData& d) { d.assets.erase(0); }));
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(names(std::vector<Asset>(r.store.data().assets.begin(), r.store.data().assets.end())),
              (std::vector<std::string>{"Chair", "Desk"}));
}

}  // namespace
}  // namespace wexlet
