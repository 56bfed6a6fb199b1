// The local tax information card and the local profile wizard: their texts as plain functions,
// and the wizard driven offscreen over a real Store (a fresh library and the demo one).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.hpp"
#include "shell/ContentView.hpp"
#include "kit/Kit.hpp"
#include "settings/LocalTaxInformationView.hpp"
#include "shell/ScreenFactory.hpp"
#include "settings/SetupView.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::ScratchLibrary;

// Checks the tax information card and the three-step profile wizard, from their text functions to
// the finished profile in the store. The wizard works on a draft: picks and typed text change the
// draft and the labels, and the store changes when the last step's button is accepted. Refused
// income stays in the wizard's own failure line and does not reach the store. Tests therefore
// compare the widgets and the store separately, before and after that last click. The final test
// runs the same wizard as the sheet that a new library's main window opens.
const std::string notInstalled =
    "Local year and currency settings are supported. Automated statutory tax calculations are not installed for this "
    "country.";

// Australia has three rows of different kinds, including the link to its rates; the other three
// countries share one plain sentence. The guidance title differs for all four, so it is checked
// outside the condition.
TEST(LocalTaxInformation, AustraliaListsItsRatesAndEveryOtherCountryTheOneLine) {
    using Row = LocalTaxInfo::Row;
    const std::vector<Row> australia{
        {Row::Kind::text, "Australian resident base income tax rates: 2024–25 to 2027–28. Checked 29 September 2026."},
        {Row::Kind::secondary,
         "Base tax only; excludes Medicare levy, HELP and offsets. Other tax tools have their own year and rule "
         "limitations."},
        {Row::Kind::rateLink, "View bundled rate source"},
    };
    EXPECT_EQ(LocalTaxInfo::rows(Country::australia), australia);
    struct Case {
        Country country;
        const char* guidance;
    };
    const Case cases[] = {{Country::australia, "Open current ATO guidance"},
                          {Country::canada, "Open current CRA guidance"},
                          {Country::uk, "Open current HMRC guidance"},
                          {Country::us, "Open current IRS guidance"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guidance);
        EXPECT_EQ(LocalTaxInfo::guidanceTitle(c.country), c.guidance);
        if (c.country != Country::australia) {
            EXPECT_EQ(LocalTaxInfo::rows(c.country), (std::vector<Row>{{Row::Kind::text, notInstalled}}));
        }
    }
}

TEST(LocalTaxInformation, CardFollowsItsCountryAndOpensItsLinksInTheBrowser) {
    ScratchLibrary library;
    ScreenFactory factory(library.host.environment);
    // The factory hands back a bare pointer without a parent, so the test takes ownership. The
    // cast then confirms the concrete card type, and ownership stays with the first pointer.
    std::unique_ptr<QWidget> made(factory.localTaxInformation(Country::australia));
    auto* card = qobject_cast<LocalTaxInformationView*>(made.get());
    ASSERT_NE(card, nullptr);
    const std::string bundled =
        "Setup confirms your details. It does not download new tax rules; app calculations use the bundled version.";
    EXPECT_EQ(card->texts(), (std::vector<std::string>{
                                 "Local tax information",
                                 "Australian resident base income tax rates: 2024–25 to 2027–28. Checked 29 September 2026.",
                                 "Base tax only; excludes Medicare levy, HELP and offsets. Other tax tools have their own "
                                 "year and rule limitations.",
                                 "View bundled rate source", bundled, "Open current ATO guidance"}));

    // Finds a link by its accessible name and gives null when there is none, so it serves to check
    // both presence and absence. It searches the card anew on each call, which matters because
    // changing the country replaces the links.
    const auto link = [&](const QString& title) -> QLabel* {
        for (QLabel* label : card->findChildren<QLabel*>())
            if (label->accessibleName() == title) return label;
        return nullptr;
    };
    ASSERT_NE(link("View bundled rate source"), nullptr);
    // Sending the signal stands in for a click. The link target is a bare placeholder, so the
    // address recorded at the end must come from the card itself.
    emit link("View bundled rate source")->linkActivated(QStringLiteral("#"));
    card->setCountry(Country::uk);
    EXPECT_EQ(card->texts(), (std::vector<std::string>{"Local tax information", notInstalled, bundled,
                                                        "Open current HMRC guidance"}));
    // The search covers hidden children too, so the Australian link must really be gone or
    // renamed, not just out of sight.
    EXPECT_EQ(link("View bundled rate source"), nullptr);
    emit link("Open current HMRC guidance")->linkActivated(QStringLiteral("#"));
    // The recording desktop keeps addresses in the order they were opened: the rate source first,
    // then the guidance of the country chosen afterwards.
    EXPECT_EQ(library.desktop.addresses, (std::vector<std::string>{rateSourceURL(), guidanceURL(Country::uk)}));
}

TEST(SetupModel, HeaderAndButtonTextsFollowModeStepAndLibrary) {
    EXPECT_EQ(SetupModel::title(false, false), "A few details. Then your first import.");
    // The same first run, but for a library that already holds records; the demo library test
    // below expects this greeting from the live wizard.
    EXPECT_EQ(SetupModel::title(false, true), "Let’s set up your experience.");
    EXPECT_EQ(SetupModel::title(true, false), "Your local profile");
    EXPECT_EQ(SetupModel::note(false), "Records stay on this computer. You can change every setting later.");
    EXPECT_EQ(SetupModel::note(true), "Your existing details are prefilled. Transactions, tags and tagging history are kept.");
    EXPECT_EQ(SetupModel::dismissTitle(true), "Cancel");
    struct Case {
        bool editing;
        int step;
        bool welcome;
        const char* forward;
    };
    // Covers both modes at each of the three steps. The welcome belongs to one combination, the
    // first step of a first run, and the button changes its text on the last step.
    const Case cases[] = {{false, 0, true, "Continue"},        {false, 1, false, "Continue"},
                          {false, 2, false, "Start organising"}, {true, 0, false, "Continue"},
                          {true, 1, false, "Continue"},          {true, 2, false, "Save profile"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.editing) + " step " + std::to_string(c.step));
        EXPECT_EQ(SetupModel::showsWelcome(c.editing, c.step), c.welcome);
        EXPECT_EQ(SetupModel::forwardTitle(c.editing, c.step), c.forward);
    }
    // An untouched draft is already a usable Australian profile, which is why the wizard can be
    // finished without picking a country.
    UserSetup draft;
    EXPECT_EQ(SetupModel::summary(draft), "Australia · AUD · ATO");
    // Super is mentioned for Australia and left out for the United Kingdom.
    EXPECT_EQ(SetupModel::salaryTitle(Country::australia), "Annual income before tax, excluding super (optional)");
    EXPECT_EQ(SetupModel::salaryTitle(Country::uk), "Annual income before tax (optional)");
    EXPECT_EQ(SetupModel::countryCaption(Country::canada),
              "CRA terminology and local year boundaries. Records are organised in all four countries; automated "
              "statutory estimates are currently limited to the supported Australian resident rate years.");
}

TEST(SetupModel, CountryPickSetsCurrencyAndDateFormatAndKeepsTheRegion) {
    UserSetup draft;
    draft.region = "Ontario";
    // The function returns a changed draft and leaves saving to the caller. Going through the
    // United States first makes the date format differ, so the return to day-first order for
    // Canada is a real change.
    draft = SetupModel::countryChanged(draft, Country::us);
    EXPECT_EQ(draft.currency, "USD");
    EXPECT_EQ(draft.dateFormat, "MM/dd/yyyy");
    draft = SetupModel::countryChanged(draft, Country::canada);
    EXPECT_EQ(draft.country, Country::canada);
    EXPECT_EQ(draft.currency, "CAD");
    EXPECT_EQ(draft.dateFormat, "dd/MM/yyyy");
    EXPECT_EQ(draft.region, "Ontario");
    // A hand-picked currency stays until the country changes again.
    draft.currency = "USD";
    // Picking the country that is already set is not a change, so CAD does not overwrite the USD
    // chosen by hand.
    EXPECT_EQ(SetupModel::countryChanged(draft, Country::canada).currency, "USD");
}

TEST(SetupModel, IncomeTextIsReadAsMoneyAndNeverNegative) {
    struct Case {
        const char* salary;
        std::optional<std::int64_t> cents;
        const char* refusal;
    };
    // The comma and the dollar sign are dropped: 85,000.50 gives 85000 * 100 + 50 = 8500050 cents.
    // Parentheses mean a negative amount, so (5.00) is readable and fails the income rule instead
    // of the parser. Three decimals are refused rather than rounded, and that message repeats the
    // input as typed, which explains its double space.
    const Case cases[] = {
        {"", 0, ""},
        {"0.00", 0, ""},
        {"85,000.50", 8500050, ""},
        {"$1200", 120000, ""},
        {"(5.00)", std::nullopt, "Income must be non-negative."},
        {"abc", std::nullopt, "Invalid monetary value: abc"},
        {" 12.345", std::nullopt, "Invalid monetary value:  12.345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salary);
        const auto outcome = SetupModel::finished(UserSetup{}, c.salary);
        // Tests whether a value is present, not whether it is nonzero, so the rows that expect 0
        // cents take this branch too.
        if (c.cents) {
            ASSERT_TRUE(std::holds_alternative<UserSetup>(outcome));
            EXPECT_EQ(std::get<UserSetup>(outcome).annualIncome, *c.cents);
            // The draft passed in was not completed; a successful finish sets the flag.
            EXPECT_TRUE(std::get<UserSetup>(outcome).completed);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
            EXPECT_EQ(std::get<std::string>(outcome), c.refusal);
        }
    }
    EXPECT_EQ(SetupModel::salaryText(0), "0.00");
    // The text for the field has no thousands separator, though the reader accepts one.
    EXPECT_EQ(SetupModel::salaryText(8500050), "85000.50");
}

// Chooses an entry as a user would. Setting the index from code does not send activated, so the
// signal is sent by hand afterwards, once the picker already shows the new entry. A missing text
// gives index -1 and stops the helper there.
void pick(QComboBox* picker, const QString& text) {
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

// A wizard sheet over `window`, shown, kept alive by the test rather than deleted on close.
std::unique_ptr<SetupView> openWizard(LibraryEnvironment& environment, bool editing, QWidget* window) {
    auto wizard = std::make_unique<SetupView>(environment, editing, window);
    // Must be set before anything can close the wizard. If closing deleted it, the tests could not
    // read its result afterwards, and the returned pointer would delete it a second time.
    wizard->setAttribute(Qt::WA_DeleteOnClose, false);
    wizard->show();
    return wizard;
}

TEST(SetupView, FirstRunThroughTheThreeStepsSetsCountryCurrencyAndFirstOwner) {
    ScratchLibrary library;
    Store& store = *library.store;
    QWidget window;
    // The window is declared first and so outlives its child, the wizard. In the other order the
    // window would delete the wizard and the owning pointer would delete it again.
    const auto opened = openWizard(library.host.environment, false, &window);
    SetupView& view = *opened;
    // Asks whether the widget would show inside the wizard, so the answer does not depend on the
    // outer window, which is never shown.
    EXPECT_TRUE(view.welcome()->isVisibleTo(&view));
    EXPECT_EQ(view.titleLabel()->text(), "A few details. Then your first import.");
    EXPECT_EQ(view.noteLabel()->text(), "Records stay on this computer. You can change every setting later.");
    EXPECT_EQ(view.salaryField()->text(), "0.00");
    EXPECT_FALSE(view.backButton()->isVisibleTo(&view));
    EXPECT_EQ(view.forwardButton()->text(), "Continue");
    EXPECT_TRUE(view.forwardButton()->isDefault());
    EXPECT_EQ(view.dismissButton()->text(), "Set up later");

    // The region is typed before both country picks, to show that neither of them clears it.
    QTest::keyClicks(view.regionField(), "Ontario");
    pick(view.countryPicker(), "United States");
    EXPECT_EQ(view.currencyPicker()->currentText(), "USD");
    EXPECT_EQ(view.dateFormatPicker()->currentText(), "MM/dd/yyyy");
    pick(view.countryPicker(), "Canada");
    EXPECT_EQ(view.currencyPicker()->currentText(), "CAD");
    EXPECT_EQ(view.dateFormatPicker()->currentText(), "dd/MM/yyyy");
    EXPECT_EQ(view.regionField()->text(), "Ontario");
    // Entry 0 is the card's heading, so entry 1 is its first row. The card has followed the picker
    // to Canada.
    EXPECT_EQ(view.taxInformation()->texts().at(1), notInstalled);
    EXPECT_EQ(store.setup().country, Country::australia);  // nothing saved yet

    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(view.step(), 1);
    EXPECT_FALSE(view.welcome()->isVisibleTo(&view));
    EXPECT_TRUE(view.backButton()->isVisibleTo(&view));
    EXPECT_EQ(view.salaryTitleLabel()->text(), "Annual income before tax (optional)");
    QTest::keyClicks(view.nameField(), "Robin Tran");

    // Both incomes are refused on the last step although the field belongs to an earlier one. The
    // two messages come from different causes: a negative amount and text that is not money.
    for (const auto& [salary, refusal] : {std::pair{"(5.00)", "Income must be non-negative."},
                                          std::pair{"abc", "Invalid monetary value: abc"}}) {
        SCOPED_TRACE(salary);
        view.salaryField()->setText(QString::fromUtf8(salary));
        view.setStep(2);
        QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(view.failureLine()->text(), refusal);
        EXPECT_TRUE(view.failureLine()->isVisibleTo(&view));
        EXPECT_FALSE(store.setup().completed);
        // The store reports no error because the income is refused before a save is tried.
        EXPECT_EQ(store.error(), std::nullopt);
    }
    // An empty income is accepted and saved as 0, so the wizard can be finished without one.
    view.salaryField()->clear();
    EXPECT_EQ(view.summaryLabel()->text(), "Canada · CAD · CRA");
    EXPECT_EQ(view.forwardButton()->text(), "Start organising");
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    const UserSetup saved = store.setup();
    EXPECT_TRUE(saved.completed);
    EXPECT_EQ(saved.country, Country::canada);
    EXPECT_EQ(saved.currency, "CAD");
    EXPECT_EQ(saved.region, "Ontario");
    EXPECT_EQ(saved.annualIncome, 0);
    const auto& owners = store.data().workflowOrDefault().owners;
    // The library had no owner before; the name typed on the second step becomes its first.
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners[0].name, "Robin Tran");
    EXPECT_EQ(store.notice(), "Update local profile");
}

TEST(SetupView, PostponingSavesNothingAndAStoredProfileLoadsUnchanged) {
    ScratchLibrary library;
    Store& store = *library.store;
    QWidget window;
    {
        const auto opened = openWizard(library.host.environment, false, &window);
        SetupView& view = *opened;
        // The pick changes the draft alone. Dismissing the wizard must leave the stored country on
        // Australia.
        pick(view.countryPicker(), "United Kingdom");
        QTest::mouseClick(view.dismissButton(), Qt::LeftButton);
        EXPECT_EQ(view.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(store.setup().completed);
    EXPECT_EQ(store.setup().country, Country::australia);
    EXPECT_TRUE(store.data().workflowOrDefault().owners.empty());

    // A Canadian profile kept in US dollars stays in US dollars when the editor loads and saves it.
    UserSetup stored = store.setup();
    // Currency and date format both differ from what picking Canada would set (CAD and
    // dd/MM/yyyy). If loading the profile ran the country change, both would be overwritten.
    stored.country = Country::canada;
    stored.currency = "USD";
    stored.dateFormat = "yyyy-MM-dd";
    stored.completed = true;
    ASSERT_TRUE(store.saveSetup(stored));
    const auto opened = openWizard(library.host.environment, true, &window);
    SetupView& editor = *opened;
    EXPECT_FALSE(editor.welcome()->isVisibleTo(&editor));
    EXPECT_EQ(editor.titleLabel()->text(), "Your local profile");
    EXPECT_EQ(editor.dismissButton()->text(), "Cancel");
    EXPECT_EQ(editor.countryPicker()->currentText(), "Canada");
    EXPECT_EQ(editor.currencyPicker()->currentText(), "USD");
    EXPECT_EQ(editor.dateFormatPicker()->currentText(), "yyyy-MM-dd");
    // Jumping to the last step with the tab strip and saving stores the draft as loaded.
    editor.stepTabs()->buttons().at(2)->click();
    EXPECT_EQ(editor.step(), 2);
    EXPECT_EQ(editor.forwardButton()->text(), "Save profile");
    QTest::mouseClick(editor.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(store.setup().currency, "USD");
    EXPECT_EQ(store.setup().dateFormat, "yyyy-MM-dd");
}

TEST(SetupView, DemoLibraryWithTransactionsGreetsWithItsPrefilledDetails) {
    testing::Scratch scratch;
    auto preferences = scratch.preferences();
    testing::RecordingDesktop desktop;
    ApplicationInfo info{Json::object()};
    // Built by hand instead of with the fixture, so the order of declarations matters: the store
    // uses the scratch folder and preferences, the host uses the store, and the wizard uses the
    // host. They are destroyed in reverse.
    Store store(true, scratch.path() / "Lorrimax-Demo", std::nullopt, preferences);
    testing::ScreenHost host(store, *preferences, desktop, info);
    QWidget window;
    // This wizard lives on the stack and is not closed in the test, so it does not need the helper
    // that turns off deletion on close.
    SetupView view(host.environment, false, &window);
    view.show();
    // The wizard is not in editing mode here. The greeting and the note change because the library
    // already has transactions.
    EXPECT_EQ(view.titleLabel()->text(), "Let’s set up your experience.");
    EXPECT_EQ(view.noteLabel()->text(),
              "Your existing details are prefilled. Transactions, tags and tagging history are kept.");
    // Compared with the store's own figure, so the test does not depend on the demo profile's
    // income.
    EXPECT_EQ(view.salaryField()->text().toStdString(), SetupModel::salaryText(store.setup().annualIncome));
}

// A fresh library opens on the wizard; finishing it there closes the sheet for good.
TEST(SetupView, FreshLibraryWindowOpensOnTheWizardUntilItIsFinished) {
    ScratchLibrary library;
    ContentView content(*library.store, *library.preferences, library.desktop, library.info, {});
    content.resize(1280, 820);
    content.show();
    auto* wizard = qobject_cast<SetupView*>(content.sheet("onboarding"));
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(wizard->editing());
    EXPECT_TRUE(wizard->isVisible());
    // Jumps to the last step with nothing entered, so the name stays blank and the owner is saved
    // as Me.
    wizard->setStep(2);
    QTest::mouseClick(wizard->forwardButton(), Qt::LeftButton);
    // The sheet is taken away once events have run, so the test has to wait for it. The wizard
    // pointer is not used after this point, because the object may be gone.
    EXPECT_TRUE(processUntil([&] { return content.sheet("onboarding") == nullptr; }));
    EXPECT_FALSE(content.state().onboarding);
    // The completed flag is in the store and not just in the window's state, so the finished setup
    // is recorded with the library.
    EXPECT_TRUE(library.store->setup().completed);
    ASSERT_EQ(library.store->data().workflowOrDefault().owners.size(), 1u);
    EXPECT_EQ(library.store->data().workflowOrDefault().owners[0].name, "Me");
}

}  // namespace
}  // namespace wexlet
