/*
 * Checks the queue that tags transactions merchant by merchant, from its bare state up to the
 * finished sheet with keyboard input. FastReviewState holds the groups, the skipped ids and the
 * entry for the current group; FastReviewModel turns them into texts and store steps;
 * FastReviewView connects both to widgets. Rebuilds run on the store's executor, so tests that
 * care about their order install one that holds each job until told to finish. The later tests
 * open an editor over the queue, follow the guide and drive the whole sheet through Escape, Return
 * and shortcuts.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "kit/EditorClosing.hpp"
#include "transactions/FastReviewView.hpp"
#include "kit/Kit.hpp"
#include "shell/ScreenFactory.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "StatementRows.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "settings/TagRuleTestSupport.hpp"

namespace wexlet {
namespace {

using Names = std::vector<std::string>;

// Every row takes the group id as its merchant and is otherwise a default transaction. That is
// enough for queue tests, which look at ids and suggestions rather than amounts or dates.
FastReviewGroup group(const std::string& id, std::vector<std::string> suggestion, std::size_t rows = 1) {
    FastReviewGroup g;
    g.id = id;
    for (std::size_t i = 0; i < rows; ++i) {
        Transaction t;
        t.merchant = id;
        g.rows.push_back(t);
    }
    g.suggestion = std::move(suggestion);
    g.confidence = "Low";
    g.reason = "Choose the appropriate tags";
    return g;
}

// Runs a full rebuild with a token that is still current, so the groups are accepted and the first
// suggestion is already loaded as the tag text. A state filled by hand would miss that loading.
FastReviewState queueOf(std::vector<FastReviewGroup> groups) {
    FastReviewState state;
    state.finishRebuild(state.beginRebuild(), std::move(groups));
    return state;
}

// Copies the ids out, in queue order, because remaining() hands back pointers to the groups
// themselves.
Names remainingIDs(const FastReviewState& state) {
    Names out;
    for (const FastReviewGroup* g : state.remaining()) out.push_back(g->id);
    return out;
}

TEST(FastReviewState, SkipAndBackWalkTheSkippedGroupsMostRecentFirst) {
    FastReviewState state = queueOf({group("A", {"Coffee"}), group("B", {"Fuel", "Tax"}), group("C", {})});
    EXPECT_EQ(state.tags, "Coffee");

    state.skip();
    // The switch is turned on before the skip so that the later check can see it being reset; left
    // off, it would prove nothing.
    state.useAllocation = true;
    state.skip();
    EXPECT_EQ(remainingIDs(state), (Names{"C"}));
    EXPECT_EQ(state.tags, "");
    EXPECT_FALSE(state.useAllocation);

    // Each "Back" reloads the group's suggestion and turns the allocation off.
    state.useAllocation = true;
    ASSERT_TRUE(state.goBack());
    EXPECT_EQ(remainingIDs(state), (Names{"B", "C"}));
    EXPECT_EQ(state.tags, "Fuel, Tax");
    EXPECT_FALSE(state.useAllocation);
    ASSERT_TRUE(state.goBack());
    EXPECT_EQ(remainingIDs(state), (Names{"A", "B", "C"}));
    EXPECT_EQ(state.tags, "Coffee");
    // With the skip history used up, going back reports false.
    EXPECT_FALSE(state.goBack());

    // A group brought back stays at the front; the others return to their queue places.
    state = queueOf({group("A", {}), group("B", {}), group("C", {}), group("D", {})});
    state.skip();  // A
    state.skip();  // B
    state.skip();  // C
    // Back undoes the latest skip, so C comes first again while A and B remain skipped. Returning
    // to all skipped groups then releases A and B behind C, ahead of D, which gives C, A, B, D
    // instead of the original order.
    ASSERT_TRUE(state.goBack());
    EXPECT_EQ(remainingIDs(state), (Names{"C", "D"}));
    state.returnToAllSkipped();
    EXPECT_EQ(remainingIDs(state), (Names{"C", "A", "B", "D"}));
    EXPECT_TRUE(state.skipHistory.empty());
}

// The skip history and the set of skipped ids are kept apart. Going back consumes entries of the
// history, including the one for the vanished B, but takes an id out of the set only when its
// group is shown again. That is why the history ends empty while the completion text still counts
// one.
TEST(FastReviewState, BackPassesOverAGroupARebuildDropped) {
    FastReviewState state = queueOf({group("A", {"Coffee"}), group("B", {}), group("C", {})});
    state.skip();  // A
    state.skip();  // B
    state.skip();  // C
    // The rebuild no longer has B: Back skips over it to A; B still counts as skipped.
    state.finishRebuild(state.beginRebuild(), {group("A", {"Coffee"}), group("C", {})});
    EXPECT_TRUE(state.remaining().empty());
    EXPECT_EQ(state.skipped, (std::set<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(state.goBack());  // C
    ASSERT_TRUE(state.goBack());  // B is gone, so A
    EXPECT_EQ(remainingIDs(state), (Names{"A", "C"}));
    EXPECT_EQ(state.skipped, (std::set<std::string>{"B"}));
    EXPECT_TRUE(state.skipHistory.empty());
    EXPECT_EQ(FastReviewModel::completionText(state.skipped.size()),
              "1 groups skipped. Continue with exceptions and evidence in your workspace.");
}

// Each beginRebuild hands out a token and makes the earlier ones stale. finishRebuild compares the
// token and returns whether the groups were taken, so the order in which the answers arrive does
// not matter.
TEST(FastReviewState, AnOlderRebuildNeverReplacesANewerOne) {
    FastReviewState state;
    EXPECT_TRUE(state.loading);
    const auto first = state.beginRebuild();
    const auto second = state.beginRebuild();
    // The older one ends first: dropped, and the spinner stays for the newer one.
    EXPECT_FALSE(state.finishRebuild(first, {group("old", {})}));
    EXPECT_TRUE(state.loading);
    EXPECT_TRUE(state.groups.empty());
    EXPECT_TRUE(state.finishRebuild(second, {group("new", {"Tax"})}));
    EXPECT_FALSE(state.loading);
    EXPECT_EQ(remainingIDs(state), (Names{"new"}));
    EXPECT_EQ(state.tags, "Tax");
    // The older one ends last: still dropped.
    const auto third = state.beginRebuild();
    const auto fourth = state.beginRebuild();
    EXPECT_TRUE(state.finishRebuild(fourth, {group("newest", {})}));
    EXPECT_FALSE(state.finishRebuild(third, {group("stale", {})}));
    EXPECT_EQ(remainingIDs(state), (Names{"newest"}));
}

// Personal and Mixed turn the switch on and bring their own percentage, 0 and 50. Tax leaves the
// switch as it was, shown by its two cases, and Review turns it off. The business tag takes its
// text from the second argument, here "Consulting".
TEST(FastReviewState, QuickTagsReplaceTheTextAndSetTheAllocation) {
    struct Case {
        QuickTag tag;
        bool startOn;
        std::string tags;
        bool useAllocation;
        double allocation;
    };
    const Case cases[] = {
        {QuickTag::personal, false, "Private", true, 0},
        {QuickTag::tax, true, "Tax", true, 75},
        {QuickTag::tax, false, "Tax", false, 75},
        {QuickTag::business, false, "Consulting", false, 75},
        {QuickTag::mixed, false, "Mixed", true, 50},
        {QuickTag::review, true, "Review", false, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        FastReviewState state = queueOf({group("A", {"Coffee", "Snacks"})});
        state.useAllocation = c.startOn;
        // 75 differs from both 0 and 50, so a quick tag that writes the percentage can be told
        // from one that leaves it alone.
        state.allocation = 75;
        state.quickTag(c.tag, "Consulting");
        EXPECT_EQ(state.tags, c.tags);
        EXPECT_EQ(state.useAllocation, c.useAllocation);
        EXPECT_EQ(state.allocation, c.allocation);
    }
    // Only commas and blanks cannot be applied.
    FastReviewState state = queueOf({group("A", {})});
    state.tags = " , ,";
    EXPECT_FALSE(state.canApply());
    state.tags = "Tax,";
    EXPECT_TRUE(state.canApply());
}

// Finite values are limited to 0 to 100 and then lose their fraction, so 99.999 gives 99 and not
// 100. Infinity gives 0 rather than 100, which shows that values that are not finite are caught
// before the limiting. Converting such a value to an integer is undefined in C++. With the switch
// off there is no percentage at all, which is different from 0.
TEST(FastReviewModel, WorkPercentIsLimitedAndCutTowardZero) {
    struct Case {
        bool on;
        double allocation;
        std::optional<std::int64_t> percent;
    };
    const Case cases[] = {
        {true, 150, 100},
        {true, -5, 0},
        {true, 33.7, 33},
        {true, 99.999, 99},
        {true, std::nan(""), 0},
        {true, std::numeric_limits<double>::infinity(), 0},
        {true, 50, 50},
        {false, 50, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allocation);
        EXPECT_EQ(FastReviewModel::workPercent(c.on, c.allocation), c.percent);
    }
}

TEST(FastReviewModel, TextsOfTheGroupAndTheProgress) {
    WorkflowData workflow;
    OwnerEntity owner;
    owner.name = "Sam";
    workflow.owners.push_back(owner);
    // The last source is not added to the workflow, so its id later stands for a source that
    // cannot be found.
    FinancialSource card, everyday, otherOwners;
    card.name = "Visa";
    everyday.name = "Everyday";
    workflow.sources = RecordList<FinancialSource>{card, everyday};

    FastReviewGroup g = group("k", {}, 3);
    g.rows.edit(0).ownerID = owner.id;
    g.rows.edit(0).merchant = "Cafe Nero";
    g.rows.edit(0).financialSourceID = card.id;
    g.rows.edit(1).financialSourceID = everyday.id;
    g.rows.edit(2).financialSourceID = card.id;
    g.confidence = "High";
    g.reason = "Your consistent previous choice for this owner and merchant";
    EXPECT_EQ(FastReviewModel::groupTitle(g), "Cafe Nero");
    // The three rows name Visa, Everyday and Visa. The line lists each source once and in
    // alphabetical order, not in row order.
    EXPECT_EQ(FastReviewModel::ownerLine(g, workflow), "Owner: Sam · Everyday, Visa");
    EXPECT_EQ(FastReviewModel::confidenceLine(g),
              "3 transactions · High confidence · Your consistent previous choice for this owner and merchant");
    EXPECT_EQ(FastReviewModel::applyTitle(3), "Apply & next (3)");

    // An owner or source the workflow section does not hold.
    g.rows.edit(0).ownerID = UUID::random();
    for (std::size_t i = 0; i < 3; ++i) g.rows.edit(i).financialSourceID = otherOwners.id;
    // Unknown sources add no name, but the separator stays, so the expected text ends in a blank.
    EXPECT_EQ(FastReviewModel::ownerLine(g, workflow), "Owner: Unassigned · ");
    // A group without rows has no first row to take a merchant from and falls back to a fixed
    // word.
    EXPECT_EQ(FastReviewModel::groupTitle(FastReviewGroup{}), "Merchant");

    EXPECT_EQ(FastReviewModel::progressLine({12345, 67890}, 1200), "12345 of 67890 tagged · 1200 merchant groups remaining");
    // An empty library still gets a total of 1, because a QProgressBar whose minimum and maximum
    // are both 0 shows a busy indicator instead of a value.
    EXPECT_EQ(FastReviewModel::progressTotal({0, 0}), 1U);
    EXPECT_EQ(FastReviewModel::completionText(0), "0 groups skipped. Continue with exceptions and evidence in your workspace.");

    using Action = FastReviewModel::GuideAction;
    // Steps 0 to 2 have actions of their own. Any other number tried here, even -1, falls through
    // to the apply button.
    const std::pair<int, Action> steps[] = {{0, Action::inspectFirstRow}, {1, Action::focusTags}, {2, Action::allocationOn},
                                            {3, Action::focusApply},      {5, Action::focusApply}, {-1, Action::focusApply}};
    for (const auto& [step, action] : steps) EXPECT_EQ(FastReviewModel::guideAction(step), action) << step;
}

using testing::statementRow;

// A small library: two rows of one merchant, one of another inside a locked quarter, a row in
// another currency and a tagged one.
struct ReviewLibrary {
    testing::ScratchLibrary library;
    // Bound to the library declared above it, so the order of these two members matters.
    Store& store = *library.store;
    Transaction cafe1 = statementRow("CAFE NERO", Calendar::date(2024, 11, 2), -450);
    // The accent, the letter case and the double blank differ from the first row on purpose. Both
    // rows must end up under the key "cafe nero".
    Transaction cafe2 = statementRow("Café  Nero", Calendar::date(2024, 11, 9), -520);
    Transaction locked = statementRow("BUNNINGS", Calendar::date(2024, 8, 15), -9900);
    Transaction foreign = statementRow("CAFE NERO", Calendar::date(2024, 11, 3), -300);
    Transaction tagged = statementRow("OFFICEWORKS", Calendar::date(2024, 10, 1), -2000, {"Office"});

    ReviewLibrary() {
        // Set before the lambda copies the rows. The merchant is the same as that of the first
        // row, so the currency alone keeps this one out of its group.
        foreign.currency = "NZD";
        EXPECT_TRUE(store.perform("Add rows", [this](AppData& d) {
            for (const auto& t : {cafe1, cafe2, locked, foreign, tagged}) d.transactions.push_back(t);
            d.periods.push_back(testing::lockedFirstQuarter());
        }));
    }
    const Transaction& stored(const UUID& id) const {
        return *store.data().transactions.find_if([&](const Transaction& t) { return t.id == id; });
    }
};

TEST(FastReviewModel, ApplyIsOneStepJudgedByItsOwnResult) {
    ReviewLibrary r;
    FastReviewState state = queueOf(FastReviewQueue::build(r.store.data()));
    // Larger groups come first, so the two cafe rows precede the single Bunnings row although
    // their key sorts later. The part before the bar stands for rows without an owner.
    ASSERT_EQ(remainingIDs(state), (Names{"unassigned|cafe nero", "unassigned|bunnings"}));
    // One tagged row out of four: the row in NZD is left out of both numbers.
    EXPECT_EQ(FastReviewModel::counts(r.store.data(), "AUD"), (FastReviewModel::Counts{1, 4}));

    // "Personal" with a stale message waiting in the Store: the step's own result counts.
    r.store.setError(std::string("An earlier message"));
    const std::size_t undo = r.store.undoCount();
    state.quickTag(QuickTag::personal, "Business");
    ASSERT_TRUE(FastReviewModel::apply(r.store, state));
    EXPECT_EQ(r.store.undoCount(), undo + 1);
    EXPECT_EQ(r.store.notice(), "Classify merchant group");
    for (const UUID& id : {r.cafe1.id, r.cafe2.id}) {
        const Transaction& t = r.stored(id);
        EXPECT_EQ(t.tags, (Names{"Private"}));
        EXPECT_EQ(t.workPercent, 0);
        EXPECT_EQ(t.allocationChecked, std::optional<bool>(true));
        EXPECT_TRUE(t.reviewed);
    }
    EXPECT_TRUE(r.stored(r.foreign.id).tags.empty());
    // The applied group leaves the queue at once, without a rebuild. The next group has no
    // suggestion, so the tag text is empty again.
    EXPECT_EQ(remainingIDs(state), (Names{"unassigned|bunnings"}));
    EXPECT_EQ(state.tags, "");
    EXPECT_FALSE(state.useAllocation);
    EXPECT_EQ(FastReviewModel::counts(r.store.data(), "AUD"), (FastReviewModel::Counts{3, 4}));

    // Adding the business tag to a row of the locked quarter is refused: the group, the tag
    // text and the allocation stay; the message waits for the window's alert.
    state.quickTag(QuickTag::business, "Business");
    state.useAllocation = true;
    state.allocation = 40;
    EXPECT_FALSE(FastReviewModel::apply(r.store, state));
    EXPECT_EQ(r.store.undoCount(), undo + 1);
    EXPECT_EQ(r.store.error(), std::optional<std::string>("Q1 FY2024 is locked. Reopen it with an adjustment note before editing."));
    EXPECT_EQ(remainingIDs(state), (Names{"unassigned|bunnings"}));
    EXPECT_EQ(state.tags, "Business");
    EXPECT_TRUE(state.useAllocation);
    EXPECT_EQ(state.allocation, 40);

    // With the switch off the work percentage is left as it was.
    state.tags = "Tools";
    state.useAllocation = false;
    ASSERT_TRUE(FastReviewModel::apply(r.store, state));
    EXPECT_EQ(r.stored(r.locked.id).tags, (Names{"Tools"}));
    // The state still holds 40 from the refused attempt, so a stored 100 proves that the
    // percentage was not written.
    EXPECT_EQ(r.stored(r.locked.id).workPercent, 100);
    EXPECT_TRUE(state.remaining().empty());
    // With no group left there is nothing to apply, which counts as a failure rather than an empty
    // success.
    EXPECT_FALSE(FastReviewModel::apply(r.store, state));
}

// An editor that holds unsaved edits until the test lets it go.
class HeldEditor final : public QWidget, public EditorClosing {
public:
    using QWidget::QWidget;
    // The sheet closes when the callback is run. A declined request is not remembered, so after
    // letGo is set the sheet has to be asked again.
    void requestClose(std::function<void()> close) override {
        ++asked;
        if (letGo) close();
    }
    int asked = 0;
    bool letGo = false;
};

// Members are destroyed in reverse order, so the view goes before the window that is its parent,
// and the window before the store. The view must stay last: if the window went first it would
// delete its child, and the unique pointer would delete it a second time.
struct ReviewScreen {
    ReviewLibrary r;
    std::shared_ptr<testing::HeldExecutor> executor = std::make_shared<testing::HeldExecutor>();
    HeldEditor* editor = nullptr;
    QWidget window;
    std::unique_ptr<FastReviewView> view;

    explicit ReviewScreen(bool heldEditor = true) {
        // The executor goes in before the view is built, because the view starts its first rebuild
        // on construction and that one has to be held too.
        r.store.setExecutor(executor);
        FastReviewView::EditorMaker make;
        // The parent widget owns the new editor; the fixture keeps a plain pointer to question it.
        // Without a maker the view falls back to its factory's editor.
        if (heldEditor) make = [this](const UUID&, QWidget* parent) { return editor = new HeldEditor(parent); };
        view = std::make_unique<FastReviewView>(r.library.host.environment, make, &window);
    }
};

TEST(FastReviewView, TheQueueArrivesFromTheExecutorAndTheNewestRebuildWins) {
    ReviewScreen s;
    FastReviewView& view = *s.view;
    EXPECT_TRUE(view.loadingShown());
    // The counts come straight from the store, so they are right before the queue arrives, while
    // the number of groups is still 0.
    EXPECT_EQ(view.progressText(), QStringLiteral("1 of 4 tagged · 0 merchant groups remaining"));
    ASSERT_EQ(s.executor->pending(), 1U);

    // A second rebuild starts before the first ends; the first one's answer is dropped.
    ASSERT_TRUE(s.r.store.bulk({s.r.cafe1.id}, "Tag", [](Transaction& t) { t.tags = {"Coffee"}; }));
    view.rebuild();
    // Ends the older job alone. The spinner must stay, since the newer one is still waiting.
    s.executor->finish();
    EXPECT_TRUE(view.loadingShown());
    s.executor->finish();
    ASSERT_TRUE(view.groupShown());
    // Two groups of one row: by key, so Bunnings first.
    EXPECT_EQ(view.groupTitleText(), QStringLiteral("BUNNINGS"));
    EXPECT_EQ(view.groupTotalText(), qs(Money::currency(-9900, "AUD")));
    EXPECT_EQ(view.ownerText(), QStringLiteral("Owner: Unassigned · "));
    EXPECT_EQ(view.progressText(), QStringLiteral("2 of 4 tagged · 2 merchant groups remaining"));
    EXPECT_EQ(view.progressBar()->maximum(), 4);
    EXPECT_EQ(view.progressBar()->value(), 2);
    view.skipButton()->click();
    EXPECT_EQ(view.groupTitleText(), QStringLiteral("Café  Nero"));
    EXPECT_EQ(view.rowsModel()->rowCount(), 1);
    // The tagged row is history: its tags come back as the suggestion.
    EXPECT_EQ(view.tagsField()->text(), "Coffee");
    EXPECT_EQ(view.confidenceText(),
              QStringLiteral("1 transactions · High confidence · Your consistent previous choice for this owner and merchant"));
    EXPECT_EQ(view.progressText(), QStringLiteral("2 of 4 tagged · 1 merchant groups remaining"));

    // A screen closed while its rebuild runs ignores the answer.
    view.rebuild();
    // The reference above is dead from here on. The held job then ends without its view, and the
    // test passes if that does no harm.
    s.view.reset();
    s.executor->finishAll();
}

TEST(FastReviewView, ApplySkipAndBackThroughTheControls) {
    ReviewScreen s;
    s.executor->finishAll();
    FastReviewView& view = *s.view;
    GuideNavigation& guide = s.r.library.host.guide;
    ASSERT_EQ(view.groupTitleText(), QStringLiteral("Café  Nero"));
    // Qt reads a single ampersand in a button text as a mnemonic mark, so the view has to double
    // it to show one.
    EXPECT_EQ(view.applyButton()->text(), QStringLiteral("Apply && next (2)"));
    // The group has no suggestion, so the tag text is empty and there is nothing to apply yet.
    EXPECT_FALSE(view.applyButton()->isEnabled());
    EXPECT_FALSE(view.backButton()->isEnabled());
    EXPECT_EQ(view.quickButton(QuickTag::tax)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    EXPECT_EQ(view.skipButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_TRUE(view.applyButton()->isDefault());

    // "Mixed" shows the allocation at 50 with its preset tinted; positions follow the guide.
    view.quickButton(QuickTag::mixed)->click();
    EXPECT_EQ(view.tagsField()->text(), "Mixed");
    EXPECT_TRUE(view.allocationSwitch()->isChecked());
    EXPECT_FALSE(view.allocationRow()->isHidden());
    EXPECT_EQ(view.allocationField()->text(), QStringLiteral("50"));
    EXPECT_EQ(view.allocationSlider()->value(), 50);
    EXPECT_EQ(view.presetButtons()[2]->palette().color(QPalette::ButtonText), BrandTheme::accent());
    EXPECT_NE(view.presetButtons()[0]->palette().color(QPalette::ButtonText), BrandTheme::accent());
    EXPECT_EQ(guide.positions().at("Fast Review"), 2);
    view.allocationField()->setText(QStringLiteral("33.7"));
    // Qt emits textEdited for typing but not for setText, so the signal is sent by hand to make
    // the view read the new text.
    emit view.allocationField()->textEdited(view.allocationField()->text());
    EXPECT_EQ(view.state().allocation, 33.7);
    view.applyButton()->click();
    // 33.7 is kept in the state as typed and cut to 33 only when it is written to the rows.
    EXPECT_EQ(s.r.stored(s.r.cafe1.id).workPercent, 33);
    EXPECT_EQ(s.r.stored(s.r.cafe2.id).tags, (Names{"Mixed"}));

    // The next group opens with the switch off; the progress line counts the applied rows.
    ASSERT_EQ(view.groupTitleText(), QStringLiteral("BUNNINGS"));
    EXPECT_FALSE(view.allocationSwitch()->isChecked());
    EXPECT_TRUE(view.allocationRow()->isHidden());
    EXPECT_EQ(view.progressText(), QStringLiteral("3 of 4 tagged · 1 merchant groups remaining"));

    // Skip, then the completion view's Back and "Return to all skipped groups".
    view.skipButton()->click();
    ASSERT_TRUE(view.completionShown());
    EXPECT_EQ(view.completionText(), QStringLiteral("1 groups skipped. Continue with exceptions and evidence in your workspace."));
    // The window is never shown in this test, so isVisible would be false for every widget.
    // isVisibleTo asks whether the button would show together with the view.
    EXPECT_TRUE(view.returnButton()->isVisibleTo(&view));
    view.completionBackButton()->click();
    ASSERT_TRUE(view.groupShown());
    view.skipButton()->click();
    view.returnButton()->click();
    ASSERT_TRUE(view.groupShown());
    EXPECT_EQ(view.groupTitleText(), QStringLiteral("BUNNINGS"));

    // Typing tags enables the apply; the last apply ends the queue.
    view.tagsField()->lineEdit()->setFocus();
    QTest::keyClicks(view.tagsField()->lineEdit(), "Tools");
    EXPECT_EQ(view.state().tags, "Tools");
    // Editing the tags moves the guide to position 1, just as the allocation moved it to position
    // 2 above.
    EXPECT_EQ(guide.positions().at("Fast Review"), 1);
    view.applyButton()->click();
    ASSERT_TRUE(view.completionShown());
    EXPECT_EQ(view.completionText(), QStringLiteral("0 groups skipped. Continue with exceptions and evidence in your workspace."));
    EXPECT_FALSE(view.returnButton()->isVisibleTo(&view));

    QSignalSpy finished(&view, &FastReviewView::finished);
    view.finishButton()->click();
    EXPECT_EQ(finished.count(), 1);
}

// In the smallest window the completion view shows its title and sentence whole: each as wide
// as its text needs (or wrapped to the view's width) and as tall as its lines.
TEST(FastReviewView, TheCompletionViewShowsItsTitleAndSentenceWhole) {
    ReviewScreen s;
    s.window.resize(960, 650);
    s.window.show();
    s.executor->finishAll();
    FastReviewView& view = *s.view;
    // The size its sheet has in the smallest window.
    view.resize(QSize(1000, 730).boundedTo(s.window.size()));
    view.show();
    while (view.groupShown()) view.skipButton()->click();
    ASSERT_TRUE(view.completionShown());
    // Lets the pending layout run, because the label sizes are measured next.
    QCoreApplication::processEvents();
    EXPECT_LE(view.height(), s.window.height());
    int checked = 0;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        if (label->text() != "Tagging queue complete" && label->text() != view.completionText()) continue;
        SCOPED_TRACE(label->text().toStdString());
        ++checked;
        EXPECT_TRUE(testing::shownInFull(label));
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        if (label->text() == "Tagging queue complete") {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
    // Makes sure that both labels were found. If a text changed or a label were hidden, the loop
    // would skip it and pass without checking anything.
    EXPECT_EQ(checked, 2);
    // The picture is saved only when the variable names a folder, so an ordinary run writes no
    // file.
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        view.grab().save(folder + QStringLiteral("/fast-review-complete-960x650.png"));
}

TEST(FastReviewView, TheEditorSheetAsksTheEditorBeforeClosingAndThenRebuilds) {
    ReviewScreen s;
    s.executor->finishAll();
    FastReviewView& view = *s.view;
    ASSERT_EQ(view.rowsModel()->rowCount(), 2);
    // The rows are newest first; "Inspect" opens the editor on that row.
    const QModelIndex inspect = view.rowsModel()->index(0, FastReviewRowsModel::inspectColumn);
    EXPECT_EQ(inspect.data().toString(), QStringLiteral("Inspect"));
    EXPECT_EQ(view.rowsModel()->index(0, FastReviewRowsModel::dateColumn).data().toString(), QStringLiteral("2024-11-09"));
    emit view.rowsTable()->clicked(inspect);
    ASSERT_NE(view.editorSheet(), nullptr);
    ASSERT_NE(s.editor, nullptr);
    EXPECT_EQ(view.state().inspected->id, s.r.cafe2.id);
    EXPECT_EQ(view.editorSheet()->size(), QSize(480, 800));

    // Unsaved edits: "Done" and Escape both leave the decision to the editor.
    auto* done = view.editorSheet()->findChild<QPushButton*>(QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    done->click();
    // Qt's dialogs answer Escape by calling reject, so this call takes the same path as the key.
    view.editorSheet()->reject();
    EXPECT_EQ(s.editor->asked, 2);
    EXPECT_TRUE(view.editorSheet()->isVisible());
    // A refused close must not start a rebuild, or the queue could change under an editor that is
    // still open.
    EXPECT_EQ(s.executor->pending(), 0U);

    // The editor saved a tag and lets go: the sheet closes and the queue is rebuilt.
    ASSERT_TRUE(s.r.store.bulk({s.r.cafe2.id}, "Update transaction", [](Transaction& t) { t.tags = {"Coffee"}; }));
    s.editor->letGo = true;
    done->click();
    EXPECT_FALSE(view.state().inspected.has_value());
    EXPECT_TRUE(view.loadingShown());
    s.executor->finishAll();
    ASSERT_TRUE(view.groupShown());
    const auto& groups = view.state().groups;
    // Searched by id because the order has changed: with one row in each group, Bunnings now comes
    // first.
    const auto cafe = std::find_if(groups.begin(), groups.end(), [](const FastReviewGroup& g) { return g.id == "unassigned|cafe nero"; });
    ASSERT_NE(cafe, groups.end());
    EXPECT_EQ(cafe->rows.size(), 1U);
    // The row tagged in the editor is no longer in the group and serves as history, which supplies
    // the suggestion for the row that is left.
    EXPECT_EQ(cafe->suggestion, (Names{"Coffee"}));
}

// An editor without the closing interface: its Escape runs its own closing rule, which keeps
// the edits until the test lets it close its dialog.
class EscapeEditor final : public QWidget {
public:
    using QWidget::QWidget;
    int asked = 0;
    bool letGo = false;

protected:
    // Escape is not passed on to the base class, so the event counts as handled and does not
    // travel up to the dialog. When letting go, the editor rejects its own dialog from inside the
    // request that asked it.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
        ++asked;
        if (letGo) qobject_cast<QDialog*>(window())->reject();
    }
};

TEST(FastReviewView, AnyEditorIsAskedThroughItsExitCommand) {
    ReviewLibrary r;
    EscapeEditor* editor = nullptr;
    QWidget window;
    // No held executor is installed here, so the queue is complete when the constructor returns.
    FastReviewView view(r.library.host.environment, [&](const UUID&, QWidget* parent) { return editor = new EscapeEditor(parent); },
                        &window);
    ASSERT_TRUE(view.groupShown());
    view.inspect(view.state().current()->rows.front());
    QPointer<Sheet> sheet = view.editorSheet();
    ASSERT_FALSE(sheet.isNull());
    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("done"));
    done->click();
    sheet->reject();
    EXPECT_EQ(editor->asked, 2);
    EXPECT_TRUE(sheet->isVisible());
    editor->letGo = true;
    done->click();
    // Three requests and no fourth: the reject that the editor sends back closes the sheet without
    // asking the editor again.
    EXPECT_EQ(editor->asked, 3);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(view.state().inspected.has_value());
}

TEST(FastReviewView, GuideStepsActOnTheScreen) {
    ReviewScreen s(false);
    s.executor->finishAll();
    FastReviewView& view = *s.view;
    GuideNavigation& guide = s.r.library.host.guide;
    // A guide step for another screen must be ignored, even though its number is one this screen
    // knows.
    guide.go("Transactions", 0);
    EXPECT_EQ(view.editorSheet(), nullptr);
    guide.go("Fast Review", 2);
    EXPECT_TRUE(view.allocationSwitch()->isChecked());
    // Step 0 opens the editor on the first row; without an editor of its own the factory's
    // closes at once.
    guide.go("Fast Review", 0);
    ASSERT_NE(view.editorSheet(), nullptr);
    QPointer<Sheet> sheet = view.editorSheet();
    sheet->findChild<QPushButton*>(QStringLiteral("done"))->click();
    // The closed sheet is deleted later, which normally waits for the event loop. Sending the
    // deferred deletes by hand lets the next check see the pointer cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());

    // With nothing left, step 0 opens nothing.
    s.executor->finishAll();
    view.skipButton()->click();
    view.skipButton()->click();
    ASSERT_TRUE(view.completionShown());
    guide.go("Fast Review", 0);
    EXPECT_EQ(view.editorSheet(), nullptr);
}

// One key has to undo one layer at a time: the suggestion list, then the question about typed
// tags, then the sheet itself. The scripted panels answer that question and record each alert, so
// the test can also tell when none was asked.
TEST(FastReviewView, EscapeClosesTheCompletionListFirstThenTheSheet) {
    testing::DemoLibrary demo;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    demo.store->setPanels(panels);
    ScreenFactory factory(demo.host.environment);
    std::unique_ptr<Sheet> sheet(factory.fastReview(&demo.window));
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    sheet->show();
    sheet->activateWindow();
    // Key events and focus depend on an active window, so the test stops here if the window does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto* view = sheet->findChild<FastReviewView*>();
    ASSERT_TRUE(view->groupShown());
    QLineEdit* edit = view->tagsField()->lineEdit();
    edit->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // The typed letters replace whatever suggestion the group brought with it.
    edit->selectAll();
    QTest::keyClicks(edit, "ta");
    ASSERT_FALSE(view->tagsField()->suggestions().empty());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(view->tagsField()->suggestions().empty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(finished.count(), 0);
    // With tags typed for the group, the next Escape asks before they go: "Keep editing"
    // stays, "Discard tags" closes. Untouched, Escape closes at once.
    panels->alertAnswers = {0, 1};
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, FastReviewModel::discardQuestion);
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(panels->allAnswered());
    std::unique_ptr<Sheet> untouched(factory.fastReview(&demo.window));
    untouched->show();
    QTest::keyClick(untouched.get(), Qt::Key_Escape);
    EXPECT_FALSE(untouched->isVisible());
    // Still the two alerts from before, so the untouched sheet closed without a question.
    EXPECT_EQ(panels->alerts.size(), 2u);
}

TEST(FastReviewView, ReturnAppliesTheDemoQueueGroupByGroup) {
    testing::DemoLibrary demo;
    ScreenFactory factory(demo.host.environment);
    std::unique_ptr<Sheet> sheet(factory.fastReview(&demo.window));
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto* view = sheet->findChild<FastReviewView*>();
    ASSERT_TRUE(view->groupShown());
    const std::size_t groups = view->state().groups.size();
    // At least two groups are needed, or no next group could be compared with the first.
    ASSERT_GT(groups, 1U);
    const std::string first = view->state().current()->id;
    const std::size_t undo = demo.store->undoCount();

    // Ctrl+Shift+T, then Return in the tag field: the first group is tagged and the next shows.
    QLineEdit* edit = view->tagsField()->lineEdit();
    edit->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // A shortcut presses its button as a click would (the press shows for a moment first).
    QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(testing::processUntil([&] { return view->state().tags == "Tax"; }));
    EXPECT_EQ(view->state().tags, "Tax");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(demo.store->undoCount(), undo + 1);
    // Applying removes the group from the list itself, whereas skipping only hides it from the
    // remaining ones.
    EXPECT_EQ(view->state().groups.size(), groups - 1);
    EXPECT_NE(view->state().current()->id, first);
    // Return must reach the apply button and leave the dialog open.
    EXPECT_TRUE(sheet->isVisible());
}

}  // namespace
}  // namespace wexlet
