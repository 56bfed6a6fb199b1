// The business and privacy settings pane over a real Store.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "AppTestSupport.hpp"
#include "kit/DayPicker.hpp"
#include "shell/ScreenFactory.hpp"
#include "settings/SettingsHub.hpp"
#include "settings/SettingsView.hpp"
#include "SettingsTestSupport.hpp"

namespace wexlet {
namespace {

using testing::ScratchLibrary;

// Checks the business profile from two pure helpers of BusinessSettings up to SettingsView, which
// is driven through its own widgets. What is typed or picked goes into the view's draft, and the
// save button offers that draft to the store, which takes it or sets an error. The tests therefore
// read both sides: the store's data, notice or error for what was kept, and the view for what the
// user still sees. The last two tests cover a preference that lives outside the library data, and
// the hub that hosts the pane.
TEST(BusinessSettings, PreferencesLineShowsTheProfilesOwnCurrencyAndDateInput) {
    struct Case {
        Country country;
        const char* currency;
        const char* format;
        const char* line;
    };
    // Canada is paired with USD and the UK with yyyy-MM-dd, so a line derived from the country
    // alone would fail. The country gives only the adjective; the currency code and the words for
    // the date order come from their own fields.
    const Case cases[] = {
        {Country::australia, "AUD", "dd/MM/yyyy", "Currency: AUD • Australian day/month date input"},
        {Country::canada, "USD", "dd/MM/yyyy", "Currency: USD • Canadian day/month date input"},
        {Country::us, "USD", "MM/dd/yyyy", "Currency: USD • American month/day date input"},
        {Country::uk, "GBP", "yyyy-MM-dd", "Currency: GBP • British year-month-day date input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UserSetup setup;
        setup.country = c.country;
        setup.currency = c.currency;
        setup.dateFormat = c.format;
        EXPECT_EQ(BusinessSettings::preferencesLine(setup), c.line);
    }
}

TEST(BusinessSettings, AnOutsideChangeReachesOnlyTheFieldsTheUserLeftAlone) {
    BusinessProfile base;
    BusinessProfile draft = base;
    draft.name = "Tran Design";  // edited here
    BusinessProfile stored = base;
    stored.name = "Other name";
    stored.registered = true;  // saved by the wizard meanwhile
    // A three-way merge, field by field. The draft's name differs from the base, so "Tran Design"
    // wins over "Other name"; registered is the same in draft and base, so the stored true is
    // taken; basis changed on neither side and stays "Cash".
    const BusinessProfile rebased = BusinessSettings::rebase(draft, base, stored);
    EXPECT_EQ(rebased.name, "Tran Design");
    EXPECT_TRUE(rebased.registered);
    EXPECT_EQ(rebased.basis, "Cash");
}

TEST(SettingsView, NewLibraryShowsTheDefaultsAndSavesBasisAndRegistration) {
    ScratchLibrary library;
    Store& store = *library.store;
    // The factory hands back a plain QWidget, so the cast proves which screen it built. The
    // pointer is declared after the library and is destroyed before it, while the store still
    // exists.
    std::unique_ptr<QWidget> made(ScreenFactory(library.host.environment).settings());
    auto* view = qobject_cast<SettingsView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    EXPECT_EQ(view->nameField()->text(), "My business");
    EXPECT_EQ(view->abnField()->text(), "");
    EXPECT_EQ(view->workspaceLabel()->text(), "Business workspace: Business");
    EXPECT_FALSE(view->registeredSwitch()->isChecked());
    EXPECT_EQ(view->registrationPicker()->date(), QDate(2024, 7, 1));
    EXPECT_EQ(view->basisPicker()->currentText(), "Cash");
    EXPECT_EQ(view->frequencyPicker()->currentText(), "Quarterly");
    EXPECT_EQ(view->reportingField()->text(), "Simpler BAS");
    EXPECT_EQ(view->libraryPathLabel()->text().toStdString(), store.root().string());
    EXPECT_EQ(view->preferencesLabel()->text(), "Currency: AUD • Australian day/month date input");

    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sets the index and then emits the signal by hand. Both are needed to look like a real
    // choice.
    view->basisPicker()->setCurrentIndex(1);
    emit view->basisPicker()->activated(1);
    EXPECT_EQ(view->basisPicker()->currentText(), "Non-cash — unsupported preparation");
    view->registeredSwitch()->click();
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.notice(), "Update business profile");
    // The picker's caption and the stored value are different strings here: the entry reads
    // "Non-cash — unsupported preparation" while the profile keeps "Non-cash".
    EXPECT_EQ(store.data().business.basis, "Non-cash");
    EXPECT_TRUE(store.data().business.registered);
    // The GST switch is the profile's too.
    ASSERT_TRUE(store.data().workflow.has_value());
    // One click on the switch has to arrive in business.registered, in the workflow's setup and in
    // what setup() returns. The assertion above stops the test first if there is no workflow,
    // because dereferencing an empty optional is undefined.
    EXPECT_TRUE(store.data().workflow->setup.indirectTaxRegistered);
    EXPECT_TRUE(store.setup().indirectTaxRegistered);

    view->basisPicker()->setCurrentIndex(0);
    emit view->basisPicker()->activated(0);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.data().business.basis, "Cash");

    view->showLibraryButton()->click();
    // Comparing the whole list shows that the folder was opened once and that nothing else was.
    EXPECT_EQ(library.desktop.folders, (std::vector<std::filesystem::path>{store.root()}));

    // The profile's own currency and date format, whatever they are.
    UserSetup setup = store.setup();
    // Only country and currency change in this copy; the date format stays, so the line keeps its
    // day/month wording while the adjective becomes Canadian.
    setup.country = Country::canada;
    setup.currency = "CAD";
    ASSERT_TRUE(store.saveSetup(setup));
    // The view is not told about the save, so the label must follow the store by itself while the
    // pane stays open.
    EXPECT_EQ(view->preferencesLabel()->text(), "Currency: CAD • Canadian day/month date input");
}

TEST(SettingsView, BasisOrWorkspaceChangeIsRefusedWhileAQuarterIsLockedAndTheDraftStays) {
    ScratchLibrary library;
    Store& store = *library.store;
    ASSERT_TRUE(testing::lockQuarter(store, 2024, 1));
    SettingsView view(library.host.environment);
    view.show();
    // A second, harmless edit goes along with the basis change to show that a refusal covers the
    // whole profile: the agent must not be stored on its own.
    QTest::keyClicks(view.agentField(), "Jo Agent");
    view.basisPicker()->setCurrentIndex(1);
    emit view.basisPicker()->activated(1);
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.error(), "Reopen locked quarters before changing the business workspace or accounting basis.");
    EXPECT_EQ(store.data().business.basis, "Cash");
    EXPECT_EQ(store.data().business.agent, "");
    // The draft keeps both edits after the refusal, so the user can put the basis back without
    // typing the agent again.
    EXPECT_EQ(view.draft().basis, "Non-cash");
    EXPECT_EQ(view.agentField()->text(), "Jo Agent");

    // A workspace changed elsewhere in the draft is refused the same way.
    store.setError(std::nullopt);
    // The old error was cleared just above, so the same sentence can only come from this second
    // refusal. Starting from the stored profile leaves the workspace as the one difference.
    BusinessProfile moved = store.data().business;
    moved.workspace = "Consulting";
    EXPECT_FALSE(store.saveBusiness(moved));
    EXPECT_EQ(store.error(), "Reopen locked quarters before changing the business workspace or accounting basis.");

    // Other fields still save under the lock.
    view.basisPicker()->setCurrentIndex(0);
    emit view.basisPicker()->activated(0);
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    // The agent was typed before the first refusal and not since, so this value came from the
    // draft that was kept.
    EXPECT_EQ(store.data().business.agent, "Jo Agent");
}

TEST(SettingsView, MerchantSuggestionPreferenceIsOnForANewUserAndKeptAcrossARestart) {
    testing::Scratch scratch;
    {
        // Each run builds its own preferences, store and view over one scratch folder. The end of
        // this block destroys the first set, so the second run can know the choice only from what
        // was written down.
        auto preferences = scratch.preferences();
        testing::RecordingDesktop desktop;
        ApplicationInfo info{Json::object()};
        Store store(false, scratch.path() / "Lorrimax", std::nullopt, preferences);
        testing::ScreenHost host(store, *preferences, desktop, info);
        SettingsView view(host.environment);
        EXPECT_TRUE(view.suggestSwitch()->isChecked());
        view.suggestSwitch()->click();
        EXPECT_EQ(store.undoCount(), 0u);  // a preference, not a library step
    }
    auto preferences = scratch.preferences();
    testing::RecordingDesktop desktop;
    ApplicationInfo info{Json::object()};
    Store store(false, scratch.path() / "Lorrimax", std::nullopt, preferences);
    testing::ScreenHost host(store, *preferences, desktop, info);
    SettingsView view(host.environment);
    EXPECT_FALSE(view.suggestSwitch()->isChecked());
    // Reading the key directly as well shows that the switch reflects the stored preference and
    // not a default of its own.
    EXPECT_FALSE(PreferenceKeys::suggestMerchantBatch.read(*preferences));
}

TEST(SettingsView, StorageTabOfTheSettingsHubIsThePane) {
    ScratchLibrary library;
    SettingsHub hub(library.host.environment);
    hub.selectTab("Storage");
    EXPECT_NE(qobject_cast<SettingsView*>(hub.pane()), nullptr);
    // The caption sends the user to a place that exists: the hub's own Recovery tab.
    const QLabel* where = nullptr;
    for (const QLabel* label : hub.pane()->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Deletion recovery points"))) where = label;
    // The label is found by its opening words and then compared in full, so a changed ending fails
    // clearly. Without this stop a missing label would be dereferenced as null.
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->text().toStdString(), "Deletion recovery points are in Settings ▸ Recovery.");
    const auto& tabs = SettingsModel::tabs();
    // The caption names the tab in plain text, so renaming the tab without the caption has to fail
    // here.
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Recovery"), tabs.end());
}

}  // namespace
}  // namespace wexlet
