// The tax profile: which guide areas a profile lists, the scope an area's candidate list
// searches, the "Update tax profile" step that never writes an old copy over a newer
// profile, and the candidate rows of an area.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../settings/TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"
#include "shell/ContentView.hpp"
#include "tax/GuideCandidateView.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "LorrimaxCore/exports/GuideAreas.hpp"
#include "kit/RecordRowDelegate.hpp"
#include "tax/TaxProfileView.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/DiskWrites.hpp"

namespace wexlet {
namespace {

// Two kinds of test run here: model functions are checked on hand-built values, and the widgets
// are driven over a demo library. In the widget tests the store is the meeting point: a test
// writes to it, and the form or candidate sheet has to follow without being told. An edit reaches
// the library only through a save, which merges it with what is stored by then. Tests that make
// disk writes fail heal them again before the next step that has to write.
std::vector<std::string> names(const std::vector<GuideArea>& areas) {
    std::vector<std::string> out;
    for (const GuideArea& area : areas) out.push_back(area.name);
    return out;
}

// The role, industry and arrangement have to be given because they decide the areas; state and
// employment come last with defaults. Passing "" for all three gives a profile that matches no
// area of its own, which a default-constructed TaxProfile does not.
TaxProfile profileOf(std::string role, std::string industry, std::string arrangement, std::string state = "Victoria",
                     std::string employment = "Employee (PAYG)") {
    TaxProfile profile;
    profile.state = std::move(state);
    profile.role = std::move(role);
    profile.industry = std::move(industry);
    profile.arrangement = std::move(arrangement);
    profile.employment = std::move(employment);
    return profile;
}

TEST(TaxProfileModel, RelevantAreasFollowRoleIndustryAndArrangementOnly) {
    // These three close every relevant list, whatever the profile says. The comparison below is of
    // whole vectors, so the order counts too: matched areas first, then these.
    const std::vector<std::string> everyone{"Donations", "Tax affairs", "Other work expenses"};
    const auto with = [&](std::vector<std::string> first) {
        first.insert(first.end(), everyone.begin(), everyone.end());
        return first;
    };
    struct Case {
        const char* what;
        TaxProfile profile;
        std::vector<std::string> listed;
    };
    // A default TaxProfile is not a blank one: it lists two areas of its own, while the state and
    // employment case, with its three deciding fields empty, gets only the common three. That case
    // also puts "Sales manager (digital)" in the employment field, words that would bring in more
    // areas if the field were searched.
    const Case cases[] = {
        {"a new library", TaxProfile{}, with({"Working from home", "Computers & technology"})},
        // A keyword inside a longer word counts.
        {"salesperson", profileOf("salesperson", "", ""), with({"Car expenses", "Phone & internet", "Travel expenses"})},
        // Capitals match the lower-case keywords.
        {"capitals", profileOf("SOFTWARE ENGINEER", "", ""),
         with({"Working from home", "Computers & technology", "Phone & internet"})},
        // State and employment never count.
        {"state and employment", profileOf("", "", "", "Queensland", "Sales manager (digital)"), everyone},
        {"industry", profileOf("", "Construction", ""), with({"Tools & equipment"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(TaxProfileModel::relevantAreas(c.profile, false)), c.listed);
    }
    // "Show all" lists the twelve in table order, and off again the relevant ones.
    EXPECT_EQ(names(TaxProfileModel::relevantAreas(profileOf("", "", ""), true)), names(guideAreas()));
}

// The text is put together from the fields without trimming. " Nurse" therefore leaves two spaces
// after "for", and "Health " a space before the full stop. An empty industry still leaves its
// separator, as in "· .", and a default profile reads "your role".
TEST(TaxProfileModel, SubtitleNamesRoleAndIndustryAsTyped) {
    EXPECT_EQ(TaxProfileModel::guideSubtitle(TaxProfile{}),
              "Guidance for your role · . Eligibility always depends on your circumstances.");
    EXPECT_EQ(TaxProfileModel::guideSubtitle(profileOf(" Nurse", "Health ", "")),
              "Guidance for  Nurse · Health . Eligibility always depends on your circumstances.");
}

// The first scope present wins: the host's, then the active workspace, and only without both is
// one made up from the country and the day.
TEST(TaxProfileModel, CandidateScopeIsTheHostsThenTheActiveThenTheCurrentYear) {
    WorkspaceDefinition host;
    host.name = "Host";
    WorkspaceDefinition active;
    active.name = "Active";
    const Date march2026 = Calendar::date(2026, 3, 10);
    EXPECT_EQ(TaxProfileModel::candidateScope(host, active, Country::australia, march2026).name, "Host");
    EXPECT_EQ(TaxProfileModel::candidateScope(std::nullopt, active, Country::australia, march2026).name, "Active");

    struct Case {
        Country country;
        Date today;
        const char* from;
        const char* to;
    };
    // The day decides which year is meant. 10 March 2026 lies before 1 July, so the Australian
    // year began in 2025, and before 6 April, so the British one did too. 1 July 2026 is already
    // the first day of the next Australian year, which checks the boundary itself.
    const Case cases[] = {
        {Country::australia, march2026, "2025-07-01", "2026-06-30"},
        {Country::australia, Calendar::date(2026, 7, 1), "2026-07-01", "2027-06-30"},
        // The unsaved scope is the user's own country's financial year.
        {Country::us, march2026, "2026-01-01", "2026-12-31"},
        {Country::uk, march2026, "2025-04-06", "2026-04-05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const WorkspaceDefinition made = TaxProfileModel::candidateScope(std::nullopt, std::nullopt, c.country, c.today);
        EXPECT_EQ(made.name, "Tax");
        EXPECT_EQ(made.from, c.from);
        EXPECT_EQ(made.to, c.to);
        // The made scope limits by dates alone. A tag, account, kind or owner left in it would
        // silently hide candidates.
        EXPECT_TRUE(made.tags.empty());
        EXPECT_TRUE(made.accounts.empty());
        EXPECT_FALSE(made.kind);
        EXPECT_FALSE(made.ownerIDs);
    }
}

// The draft compares three versions of each field: the profile it started from, the edited one and
// the newly stored one. Role went from Nurse to Midwife in the form, so the outside Doctor does
// not replace it; industry was still Health as at the start, so it takes Hospital.
TEST(TaxProfileModel, ADraftFollowsOutsideChangesOfTheFieldsNotBeingEdited) {
    TaxProfileModel::ProfileDraft draft(profileOf("Nurse", "Health", "Office"));
    draft.edited.role = "Midwife";
    // Rebasing also moves the starting point to the new profile. From here on the role counts as
    // edited because Midwife differs from Doctor, no longer because it differs from Nurse.
    draft.rebase(profileOf("Doctor", "Hospital", "Office", "Queensland"));
    EXPECT_EQ(draft.edited.role, "Midwife");
    EXPECT_EQ(draft.edited.industry, "Hospital");
    EXPECT_EQ(draft.edited.state, "Queensland");
    EXPECT_TRUE(draft.dirty());
    // An edit back to what is stored is no longer an edit.
    draft.edited.role = "Doctor";
    EXPECT_FALSE(draft.dirty());
}

// ---- The screen over the demo library -------------------------------------------------------

struct Profiles {
    // This has to stay the first member: the two references below are bound to objects inside it,
    // and members are initialised in the order they are declared.
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    LibraryEnvironment& environment = demo.host.environment;
};

// Plays two writers against each other: the form edits the role while the store receives a new
// role and industry. The save has to win for the edited role and leave the other writer's industry
// alone.
TEST(TaxProfileView, SaveDetailsStoresTheFormWithoutUndoingANewerProfile) {
    Profiles p;
    // With false the view shows the details form; with true it shows the guide, where roleField()
    // is null.
    TaxProfileView view(p.environment, 2024, false, std::nullopt);
    EXPECT_EQ(view.roleField()->text(), "Operations manager");
    EXPECT_EQ(view.stateBox()->currentText(), "Victoria");

    // Selecting first makes the typed text replace the old role. Key clicks are used because
    // setText() does not emit textEdited, the signal a line edit gives for a user's change.
    view.roleField()->selectAll();
    QTest::keyClicks(view.roleField(), "Nurse ");
    // The setup wizard (or another window) writes the profile meanwhile.
    ASSERT_TRUE(p.store.perform("Update local profile", [](AppData& d) {
        // One field the user has not touched and one being edited, so that both outcomes of the
        // rebase show up in the form.
        d.profile.industry = "Health";
        d.profile.role = "Chef";
    }));
    EXPECT_EQ(view.industryField()->text(), "Health");
    EXPECT_EQ(view.roleField()->text(), "Nurse ");

    // Counted after the outside write, so that any growth can only come from the save.
    const auto audits = p.store.data().audit.size();
    ASSERT_TRUE(view.save());
    EXPECT_EQ(p.store.notice(), "Update tax profile");
    EXPECT_GT(p.store.data().audit.size(), audits);
    const TaxProfile& stored = p.store.data().profile;
    EXPECT_EQ(stored.role, "Nurse ");  // stored as typed, untrimmed
    EXPECT_EQ(stored.industry, "Health");
    EXPECT_EQ(stored.arrangement, "Office + Working from home");
    // A clean draft is what lets the undo below reach the form. Were the role still counted as
    // edited, "Nurse " would stay in the field instead of giving way to "Chef".
    EXPECT_FALSE(view.draft().dirty());

    // Undo brings the older profile back into the form, nothing being edited.
    ASSERT_TRUE(p.store.undo());
    EXPECT_EQ(view.roleField()->text(), "Chef");
}

// Covers both ways an edit can fail to reach the library, a failed write and a "no" to the leave
// question. In each the stored state stays Victoria.
TEST(TaxProfileView, ARefusedSaveKeepsTheFormAndLeavingWithEditsAsks) {
    Profiles p;
    // The window is the view's parent and deletes it, so the test does not.
    auto* view = new TaxProfileView(p.environment, 2024, false, std::nullopt, &p.demo.window);
    int asked = 0;
    bool answer = false;
    // The returned bool decides: true saves the edit before the page goes, false leaves the
    // library as it is. The lambda captures by reference, so the test can change the answer
    // between two hides.
    view->setLeaveQuestion([&] {
        ++asked;
        return answer;
    });
    // Qt sends a hide event only to a widget that was visible. Without a shown window the hide()
    // calls below would pass unnoticed and nothing would be asked.
    p.demo.window.show();
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the next line emits it by hand.
    view->stateBox()->setCurrentIndex(2);
    emit view->stateBox()->activated(2);
    DiskWrites::failAfter(0);
    EXPECT_FALSE(view->save());
    DiskWrites::heal();
    EXPECT_EQ(view->draft().edited.state, "Queensland");
    EXPECT_EQ(p.store.data().profile.state, "Victoria");

    // Hidden with an edit (the page is left): asked; "Discard" stores nothing.
    view->hide();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p.store.data().profile.state, "Victoria");
    // The discarded edit is still in the draft. Showing and hiding the page again therefore asks a
    // second time, and the answer true now stores Queensland without anything being chosen anew.
    view->show();
    answer = true;
    view->hide();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(p.store.data().profile.state, "Queensland");
    // Nothing left to save: not asked again.
    view->show();
    view->hide();
    EXPECT_EQ(asked, 2);
}

// Leaving the page with unsaved details asks before the page goes, with a way back: "Keep
// editing" stays on the form with the edit, "Discard" leaves it, and the library keeps its
// profile.
TEST(TaxProfileView, LeavingThePageWithUnsavedDetailsAsksFirst) {
    Profiles p;
    // The scripted panels take each alert's answer from a list and record what was asked, so no
    // dialog waits for a user.
    auto panels = std::make_shared<testing::ScriptedPanels>();
    p.store.setPanels(panels);
    UserSetup setup = p.store.setup();
    setup.completed = true;
    p.store.saveSetup(setup);
    ContentView content(p.store, *p.demo.preferences, p.demo.desktop, p.demo.info, {}, "My Details");
    content.resize(1280, 820);
    content.show();
    auto* view = qobject_cast<TaxProfileView*>(content.hostedPage());
    ASSERT_NE(view, nullptr);
    // A copy, since it is compared with the store again after both attempts to leave.
    const std::string stored = p.store.data().profile.role;
    view->roleField()->setFocus();
    // Nothing is selected first, so the text is added to the stored role instead of replacing it.
    QTest::keyClicks(view->roleField(), " lead");
    ASSERT_TRUE(view->draft().dirty());

    // An answer is the index of a button in the order checked below: 0 saves, 1 discards, 2 keeps
    // editing.
    panels->alertAnswers = {2};  // "Keep editing"
    content.choose("Dashboard");
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Save your details?");
    EXPECT_EQ(panels->alerts[0].buttons, (std::vector<std::string>{"Save details", "Discard", "Keep editing"}));
    EXPECT_EQ(content.state().page, "My Details");
    // The same object, not a new page of the same kind: a rebuilt form would have lost the typed
    // text.
    EXPECT_EQ(content.hostedPage(), view);
    EXPECT_EQ(view->roleField()->text().toStdString(), stored + " lead");

    panels->alertAnswers = {1};  // "Discard": the page goes, asked once
    content.choose("Dashboard");
    EXPECT_EQ(content.state().page, "Dashboard");
    // The alerts add up over the test: one for each attempt to leave. A third would mean that
    // hiding the page had asked again after the choice was made.
    EXPECT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(p.store.data().profile.role, stored);
    EXPECT_TRUE(panels->allAnswered());
}

TEST(TaxProfileView, TheGuideListsTheRolesAreasAndACardOpensItsCandidates) {
    Profiles p;
    ASSERT_TRUE(p.store.perform("Update tax profile", [](AppData& d) { d.profile = profileOf("salesperson", "", ""); }));
    // The profile is written before the view is built, so the guide's first list already belongs
    // to the salesperson.
    auto* view = new TaxProfileView(p.environment, 2024, true, std::nullopt, &p.demo.window);
    EXPECT_EQ(view->roleField(), nullptr);
    EXPECT_EQ(view->guidePanel()->subtitleLabel()->text(),
              "Guidance for salesperson · . Eligibility always depends on your circumstances.");
    std::vector<std::string> shown;
    for (const GuideAreaCard* card : view->grid()->cards()) shown.push_back(card->area().name);
    EXPECT_EQ(shown, (std::vector<std::string>{"Car expenses", "Phone & internet", "Travel expenses", "Donations",
                                               "Tax affairs", "Other work expenses"}));
    // Showing all changes the positions as well as the number: Car expenses moves from the first
    // card to the second, its place in the table. The click below relies on that.
    view->showAllToggle()->click();
    EXPECT_EQ(view->grid()->cards().size(), 12u);

    view->grid()->cards()[1]->click();
    GuideCandidateView* sheet = view->candidateSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->area().name, "Car expenses");
    // The view was built without a host scope, so the sheet has to fall back to the active
    // workspace. This must exist before it is dereferenced.
    ASSERT_TRUE(p.store.activeWorkspace());
    EXPECT_EQ(sheet->scope(), *p.store.activeWorkspace());
    // The demo's fuel purchases are car candidates.
    EXPECT_GT(sheet->model().rows().size(), 0u);
    for (const Transaction& t : sheet->model().rows()) EXPECT_LT(t.amount(), 0);
    sheet->reject();
}

// A card's detail takes at most three whole lines in the narrowest column, the third ending in
// "…" when the sentence needs more, and stays inside its card above the chip.
TEST(GuideAreaCard, ADetailKeepsToThreeLinesInsideItsCard) {
    for (const GuideArea& given : guideAreas()) {
        // The copy lives across both passes of the inner loop. The short text has to come first,
        // because the second pass overwrites it with the tripled one, built from the untouched
        // original.
        GuideArea area = given;
        for (const bool longer : {false, true}) {
            if (longer) area.detail = given.detail + " " + given.detail + " " + given.detail;
            SCOPED_TRACE(area.detail);
            GuideAreaCard card(area);
            // heightForWidth() is -1 for a widget whose height does not depend on its width; the
            // size hint stands in then.
            card.resize(GuideAreaGrid::minimumColumn, card.heightForWidth(GuideAreaGrid::minimumColumn) > 0
                                                          ? card.heightForWidth(GuideAreaGrid::minimumColumn)
                                                          : card.sizeHint().height());
            card.show();
            // Lets the pending layout work run, so that the geometry measured below is the final
            // one.
            QCoreApplication::processEvents();
            auto* detail = card.findChild<WrappingLabel*>(QStringLiteral("areaDetail"));
            ASSERT_NE(detail, nullptr);
            const QStringList lines = detail->lines(detail->width());
            EXPECT_LE(lines.size(), 3);
            // Only the tripled text must be cut. The original may fit in three lines or not, so
            // nothing is asked of its ending.
            if (longer) {
                EXPECT_TRUE(detail->cut());
                EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
            }
            EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
            EXPECT_TRUE(card.rect().contains(detail->geometry()));
            const Chip* chip = card.findChild<Chip*>();
            ASSERT_NE(chip, nullptr);
            // QRect::bottom() is the last row inside the rectangle, not the one after it: a label
            // at y 40 with height 48 ends at 87, and the chip may start at 87 or lower.
            EXPECT_GE(chip->y(), detail->geometry().bottom());
            EXPECT_LE(chip->geometry().bottom(), card.height());
        }
    }
}

// ---- Candidate rows -----------------------------------------------------------------------

Transaction expense(std::string merchant, std::int64_t cents, TransactionKind kind, std::vector<std::string> tags = {}) {
    Transaction t;
    t.merchant = std::move(merchant);
    // Negative cents are money out. The sign matters as much as the kind in deciding whether a row
    // is a candidate.
    t.source.amount = cents;
    t.source.date = Calendar::date(2024, 9, 1);
    t.source.account = "Everyday";
    t.source.filename = "bank.csv";
    t.source.row = 4;
    t.currency = "AUD";
    t.kind = kind;
    t.tags = std::move(tags);
    return t;
}

TEST(GuideCandidates, OnlyMoneyOutOfTheExpenseKindsMatchingATermInAnyCase) {
    AppData data;
    data.transactions.push_back(expense("AMPOL Fuel", -5000, TransactionKind::purchase));            // capitals
    data.transactions.push_back(expense("Petrol refund", 2000, TransactionKind::purchase));          // a refund
    data.transactions.push_back(expense("Shell card top-up", -9000, TransactionKind::transfer));     // a transfer
    data.transactions.push_back(expense("Corner store", -1200, TransactionKind::unknown, {"Parking"}));  // tag
    data.transactions.push_back(expense("Bakery", -800, TransactionKind::purchase));
    // Given everything a completed row has, the confirmed status, all three checks and a receipt,
    // so that only its kind can keep it out of the completed count.
    Transaction capital = expense("Toll road tag", -30000, TransactionKind::capital);
    capital.tax = TaxStatus::confirmed;
    capital.allocationChecked = capital.assetChecked = capital.evidenceChecked = true;
    capital.receiptIDs = {UUID::random()};
    data.transactions.push_back(capital);
    Transaction done = expense("Parking station", -2500, TransactionKind::purchase);
    done.tax = TaxStatus::confirmed;
    done.allocationChecked = done.assetChecked = done.evidenceChecked = true;
    done.receiptIDs = {UUID::random(), UUID::random()};
    data.transactions.push_back(done);
    // Money out, and "Fuel" matches a term, so only the sale kind can exclude it.
    Transaction sale = expense("Fuel resale", -100, TransactionKind::sale);
    data.transactions.push_back(sale);

    WorkspaceDefinition scope;  // no tags: only untagged rows and rows with its tags count
    scope.tags = {"Parking"};
    const GuideArea& car = guideAreas()[1];
    const auto merchants = [](const RecordList<Transaction>& rows) {
        std::vector<std::string> out;
        for (const Transaction& t : rows) out.push_back(t.merchant);
        return out;
    };
    // Each missing row fails a different test: the refund is money in, the Shell card row is a
    // transfer, the bakery matches no term and the resale is a sale. Corner store gets in through
    // its tag, not its merchant.
    const auto matched = GuideCandidates::rows(data, scope, car, false);
    EXPECT_EQ(merchants(matched),
              (std::vector<std::string>{"AMPOL Fuel", "Corner store", "Toll road tag", "Parking station"}));
    // A capital purchase never counts as completed, whatever its checks say.
    EXPECT_EQ(GuideCandidates::headline(matched), "4 candidates · 1 with completed expense checks");
    // Showing all lifts only the search for terms. The bakery joins, while the refund, the
    // transfer and the sale stay out.
    const auto all = GuideCandidates::rows(data, scope, car, true);
    EXPECT_EQ(merchants(all), (std::vector<std::string>{"AMPOL Fuel", "Corner store", "Bakery", "Toll road tag",
                                                         "Parking station"}));
    EXPECT_EQ(GuideCandidates::detailLine(done), "2024-09-01 · Everyday · bank.csv, row 4");
    EXPECT_EQ(GuideCandidates::receiptLine(done), "2 linked receipts");
    EXPECT_EQ(GuideCandidates::receiptLine(data.transactions[0]), "No linked receipt");

    // The rows are from 2024 and the scope starts in 2030, so even showing all finds nothing: the
    // scope applies before anything else can let a row in.
    WorkspaceDefinition nothing;
    nothing.from = "2030-01-01";
    EXPECT_EQ(GuideCandidates::headline(GuideCandidates::rows(data, nothing, car, true)),
              "0 candidates · 0 with completed expense checks");
    EXPECT_EQ(GuideCandidates::searchExamples(car), "Search examples: fuel, petrol, ampol, shell, parking, toll");
}

TEST(GuideCandidateView, TheListFollowsTheLibraryAndShowsTheEmptyText) {
    Profiles p;
    WorkspaceDefinition scope;
    scope.name = "Nothing";
    scope.from = "2031-01-01";
    GuideCandidateView empty(p.environment, guideAreas()[0], scope, &p.demo.window);
    EXPECT_EQ(empty.headlineLabel()->text(), "0 candidates · 0 with completed expense checks");
    EXPECT_FALSE(empty.emptyLabel()->isHidden());

    const auto active = p.store.activeWorkspace();
    ASSERT_TRUE(active);
    GuideCandidateView phone(p.environment, guideAreas()[3], *active, &p.demo.window);
    // Checked to be above zero before use, as the first row is read below and before - 1 would
    // wrap around for an unsigned zero.
    const std::size_t before = phone.model().rows().size();
    ASSERT_GT(before, 0u);  // the demo's phone bills
    EXPECT_TRUE(phone.emptyLabel()->isHidden());
    const UUID first = phone.model().rows()[0].id;
    // Re-classified as a transfer, it leaves the list.
    ASSERT_TRUE(p.store.perform("Edit transaction", [&](AppData& d) {
        d.transactions.modify_if([&](const Transaction& t) { return t.id == first; },
                                 [](Transaction& t) { t.kind = TransactionKind::transfer; });
    }));
    // The sheet was not told to reload; the store's change alone has to remove the row.
    EXPECT_EQ(phone.model().rows().size(), before - 1);
    phone.setShowAll(true);
    // The transfer stays out here too, so the full list is sure to hold only the rows that still
    // matched.
    EXPECT_GE(phone.model().rows().size(), before - 1);
    EXPECT_EQ(phone.model().data(phone.model().index(0), RecordRowRoles::buttonText).toString(),
              "Review & attach evidence");

    // The row's editor closes through its own controls: one "Done" in the sheet.
    phone.review(phone.model().rows()[0].id);
    ASSERT_NE(phone.editorSheet(), nullptr);
    int dones = 0;
    // findChildren() searches all levels below the sheet, so a second "Done" nested deep in the
    // editor would be counted too.
    for (const QPushButton* button : phone.editorSheet()->findChildren<QPushButton*>())
        if (button->text() == "Done") ++dones;
    EXPECT_EQ(dones, 1);
    phone.editorSheet()->reject();
}

}  // namespace
}  // namespace wexlet
