// Each long library step started from its screen, over a library of a few thousand rows, with
// its work held on the executor as if it took long: meanwhile the window paints and shows the
// step in its status bar, the screen's library-changing button waits, a second step is refused
// at once, and the step's result shows when the work is done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../settings/TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "settings/SourceEditor.hpp"
#include "settings/TagEditor.hpp"
#include "shell/Application.hpp"
#include "shell/ContentView.hpp"
#include "transactions/BulkView.hpp"
#include "transactions/TagEntryField.hpp"

namespace wexlet {
namespace {

// Counts the paint events the widgets of one window are given.
class PaintCount final : public QObject {
public:
    // The filter sits on the application because a paint event is sent to the child widget being
    // painted, not to its window. A filter on the window object alone would miss the paints of
    // everything inside it.
    explicit PaintCount(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    // Returns false for every event, so the paint still reaches its widget and only the tally
    // changes. A sheet is a window of its own, so its paints are left out even when it hangs over
    // the counted window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == window_) ++count;
        return false;
    }

private:
    // Only compared, never dereferenced.
    QWidget* window_;
};

bool tagged(const Transaction& t, const std::string& tag) { return std::find(t.tags.begin(), t.tags.end(), tag) != t.tags.end(); }

// One window over its own library, made afresh for each case. The members are in dependency order:
// the store belongs to the demo library and the view works on the store, so the view is destroyed
// first.
struct StepWindow {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    std::shared_ptr<testing::HeldExecutor> held = std::make_shared<testing::HeldExecutor>();
    std::unique_ptr<ContentView> view;

    StepWindow() {
        UserSetup setup = store.setup();
        setup.completed = true;
        store.saveSetup(setup);
        // A few thousand rows: the demo's, again under new ids.
        EXPECT_TRUE(store.perform("More rows", [](AppData& d) {
            // Read once, before the loop, because the list grows while it is copied. The remainder
            // then cycles through the demo's own rows: with 400 of them, i = 400 copies row 0
            // again. The demo must have at least one row.
            const std::size_t demoRows = d.transactions.size();
            for (std::size_t i = 0; d.transactions.size() < 3000; ++i) {
                Transaction copy = d.transactions[i % demoRows];
                // Ids must stay distinct. The bulk case gathers them in a set, where repeated ids
                // would collapse, and its step text would then count fewer than 3,000
                // transactions.
                copy.id = UUID::random();
                d.transactions.push_back(std::move(copy));
            }
        })) << store.error().value_or("");
        view = std::make_unique<ContentView>(store, *demo.preferences, demo.desktop, demo.info, std::vector<std::string>{},
                                             "Transactions");
        view->resize(1280, 860);
        view->show();
        QCoreApplication::processEvents();
        // Set last, so that filling the library and opening the window run normally. From here on
        // the work waits in the held executor until the test lets it run.
        store.setExecutor(held);
    }
    // Runs before any member is destroyed, so the store lets go of the held executor while store
    // and view are both still alive.
    ~StepWindow() { store.setExecutor(nullptr); }
    LibraryEnvironment& environment() { return view->environment(); }
};

TEST(LongSteps, EachStepLetsTheWindowPaintShowsItsProgressAndRefusesASecondStep) {
    struct Case {
        const char* name;
        // Opens the screen and clicks as a user does; returns the button that started the step.
        std::function<QWidget*(StepWindow&)> start;
        // What shows once the work is done.
        std::function<void(StepWindow&)> result;
    };
    const Case cases[] = {
        {"Apply tags to every row",
         [](StepWindow& w) -> QWidget* {
             std::set<UUID> all;
             for (const Transaction& t : w.store.data().transactions) all.insert(t.id);
             Sheet* sheet = w.environment().screens.bulk(w.view.get(), all);
             // The result function gets no pointer to the sheet, so it finds it again under the
             // view by this name.
             sheet->setObjectName(QStringLiteral("probeStepSheet"));
             sheet->show();
             auto* bulk = sheet->findChild<BulkView*>();
             bulk->tagsField()->setText("Travel");
             w.held->finishAll();  // what opening the sheet started
             QTest::mouseClick(bulk->applyButton(), Qt::LeftButton);
             // The click has already returned although no row is tagged yet: the work is only
             // queued. The count comes from the 3000 rows that StepWindow fills in.
             EXPECT_EQ(sheet->stepText(), "Applying tags to 3,000 transactions…");
             EXPECT_TRUE(bulk->cancelButton()->isEnabled());
             return bulk->applyButton();
         },
         [](StepWindow& w) {
             const auto& rows = w.store.data().transactions;
             EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const Transaction& t) { return tagged(t, "Travel"); }));
             // ASSERT macros return without a value, so they fit here but not in the start
             // functions, which return a widget.
             auto* sheet = w.view->findChild<Sheet*>(QStringLiteral("probeStepSheet"));
             ASSERT_NE(sheet, nullptr);
             EXPECT_EQ(sheet->result(), QDialog::Accepted);
             EXPECT_EQ(sheet->stepText(), QString());
         }},
        {"Rename a tag in its editor",
         [](StepWindow& w) -> QWidget* {
             // The tag is dereferenced below, so the demo library must hold at least one tag with
             // a name.
             const Tag* tag = w.store.data().tags.find_if([](const Tag& t) { return !t.name.empty(); });
             auto* editor = new TagEditor(w.environment(), *tag, w.view.get());
             editor->setObjectName(QStringLiteral("probeStepSheet"));
             editor->show();
             editor->nameField()->setText(QStringLiteral("Renamed tag"));
             // Empties the queue before the click, so that the single pending piece of work
             // checked afterwards is the save itself.
             w.held->finishAll();
             QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
             EXPECT_EQ(editor->stepText(), "Saving the tag…");
             return editor->saveButton();
         },
         [](StepWindow& w) {
             EXPECT_NE(w.store.data().tags.find_if([](const Tag& t) { return t.name == "Renamed tag"; }), nullptr);
             auto* editor = w.view->findChild<TagEditor*>(QStringLiteral("probeStepSheet"));
             // The editor may be gone once it has closed; the renamed tag in the store is then the
             // proof that the save went through.
             if (editor) {
                 EXPECT_EQ(editor->result(), QDialog::Accepted);
             }
         }},
        {"Give a source another owner",
         [](StepWindow& w) -> QWidget* {
             const WorkflowData& workflow = w.store.data().workflowOrDefault();
             auto* editor = new SourceEditor(w.environment(), workflow.sources[0], w.view.get());
             editor->setObjectName(QStringLiteral("probeStepSheet"));
             editor->show();
             QComboBox* owner = editor->ownerPicker();
             // Wraps round at the end: with three owners and the last one chosen, (2 + 1) % 3
             // gives 0. The picker needs at least two entries for this to be another owner.
             const int next = (owner->currentIndex() + 1) % owner->count();
             owner->setCurrentIndex(next);
             // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so
             // the test emits it itself.
             emit owner->activated(next);
             w.held->finishAll();
             QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
             EXPECT_EQ(editor->stepText(), "Saving the source…");
             return editor->saveButton();
         },
         [](StepWindow& w) {
             auto* editor = w.view->findChild<SourceEditor*>(QStringLiteral("probeStepSheet"));
             if (editor) {
                 EXPECT_EQ(editor->result(), QDialog::Accepted);
             }
             EXPECT_EQ(w.store.notice(), "Save financial source");
         }},
        {"Undo a step over every row",
         [](StepWindow& w) -> QWidget* {
             // Gives the undo a change that touches every row. The queue is emptied afterwards, so
             // the undo is the only work left pending.
             EXPECT_TRUE(w.store.perform("Tag every row", [](AppData& d) {
                 d.transactions.modify_if([](const Transaction&) { return true; }, [](Transaction& t) { t.tags.push_back("Undone"); });
             }));
             w.held->finishAll();
             LibraryCommands::undoLastChange(&w.store);
             // The undo is started by a command and not from a button, so the check of a disabled
             // button is skipped for this case.
             return nullptr;
         },
         [](StepWindow& w) {
             const auto& rows = w.store.data().transactions;
             EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const Transaction& t) { return tagged(t, "Undone"); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepWindow w;
        QWidget* button = c.start(w);
        // These two end the whole test when they fail, later cases included, since nothing below
        // means anything without a running step.
        ASSERT_TRUE(w.store.stepRunning());
        ASSERT_EQ(w.held->pending(), 1u);  // the step's work alone

        // The window paints while the work runs, with the step in its status bar.
        PaintCount painted(w.view.get());
        // Only asks for a paint; it arrives when processUntil runs the event loop, which is the
        // proof that the held work does not block the window.
        w.view->update();
        EXPECT_TRUE(testing::processUntil([&] { return painted.count > 0; }));
        auto* bar = w.view->findChild<StepProgressBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        // A bar squeezed to nothing by its layout would still count as visible, hence the smallest
        // sizes.
        EXPECT_GE(bar->width(), 40);
        EXPECT_GE(bar->height(), 6);
        if (button) {
            EXPECT_FALSE(button->isEnabled());
        }

        // A second step, and an undo, are refused at once and change nothing.
        const std::int64_t revision = w.store.dataRevision();
        // The change would empty the library if it ran, so a step that got through would show in
        // the revision and in the case's result.
        EXPECT_FALSE(w.store.perform("Second step", [](AppData& d) { d.transactions.clear(); }));
        EXPECT_EQ(w.store.error(), Store::stepRunningMessage);
        EXPECT_FALSE(w.store.undo());
        EXPECT_EQ(w.store.dataRevision(), revision);

        // Once rows are being written the bar counts them.
        w.held->work();
        const Store::StepProgress progress = w.store.stepProgress();
        EXPECT_GT(progress.total, 0u);
        bar->poll();
        // The bar runs to 1000 whatever the number of rows, and its value is rounded down: 1500 of
        // 3000 rows give 500, and 2 of 3000 give 0. A failed EXPECT does not stop the test, so the
        // zero total is still guarded against before the division.
        EXPECT_EQ(bar->maximum(), progress.total > 0 ? 1000 : 0);
        if (progress.total > 0) {
            EXPECT_EQ(bar->value(), int(progress.done * 1000 / progress.total));
        }

        w.held->finishAll();
        EXPECT_FALSE(w.store.stepRunning());
        EXPECT_FALSE(bar->isVisible());
        // Checked only now, because the sheets are accepted and the rows changed when the held
        // work finishes.
        c.result(w);
    }
}

}  // namespace
}  // namespace wexlet
