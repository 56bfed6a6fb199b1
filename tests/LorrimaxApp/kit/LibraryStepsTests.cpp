// The window while a long library step runs: the controls that change the library wait, the
// progress shows, reading goes on.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "AppTestSupport.hpp"
#include "TestDoubles.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/Sheet.hpp"

namespace wexlet {
namespace {

// A step whose work waits on the executor until the test lets it run.
struct HeldStep {
    std::shared_ptr<testing::HeldExecutor> held = std::make_shared<testing::HeldExecutor>();
    Store& store;
    explicit HeldStep(Store& s) : store(s) { store.setExecutor(held); }
    ~HeldStep() { store.setExecutor(nullptr); }
    void start() {
        ASSERT_TRUE(store.perform("Held step", std::nullopt, false, true, [](AppData&) {}, [](bool) {}));
        ASSERT_TRUE(store.stepRunning());
    }
    void finish() { held->finishAll(); }
};

// A control that changes the library waits while a step runs, whatever its screen asks of it
// meanwhile; afterwards it is as its screen last asked.
TEST(LibrarySteps, ALibraryChangingControlWaitsForTheStepAndThenFollowsItsScreen) {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    StoreSignals& storeSignals = library.host.environment.storeSignals;
    struct Case {
        const char* name;
        bool before;
        std::vector<bool> meanwhile;  // what the screen asks while the step runs
        bool after;
    };
    const Case cases[] = {
        {"enabled and left alone", true, {}, true},
        {"disabled and left alone", false, {}, false},
        {"enabled, then disabled by its screen", true, {false}, false},
        {"disabled, then enabled by its screen", false, {true}, true},
        {"asked several times, the last counts", true, {false, true, false, true}, true},
    };
    HeldStep step(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* action = new QPushButton(QStringLiteral("Apply"), &window);
        auto* reading = new QPushButton(QStringLiteral("Close"), &window);
        column->addWidget(action);
        column->addWidget(reading);
        action->setEnabled(c.before);
        LibrarySteps::follow(action, storeSignals);
        EXPECT_EQ(action->isEnabled(), c.before);
        step.start();
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(reading->isEnabled());
        for (const bool wanted : c.meanwhile) {
            action->setEnabled(wanted);
            EXPECT_FALSE(action->isEnabled());
        }
        // A parent disabled and enabled again meanwhile changes nothing either.
        window.setEnabled(false);
        window.setEnabled(true);
        EXPECT_FALSE(action->isEnabled());
        step.finish();
        EXPECT_EQ(action->isEnabled(), c.after);
    }
}

// The progress of a step shows from its start, in the window and in the sheet that started it,
// and goes with the step; the sheet's Close goes on working.
TEST(LibrarySteps, TheProgressOfAStepShowsWhileItRuns) {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    StoreSignals& storeSignals = library.host.environment.storeSignals;
    QWidget window;
    window.resize(600, 400);
    StepProgressBar bar(storeSignals, &window);
    Sheet sheet(&window, QStringLiteral("probe"));
    auto* column = new QVBoxLayout(&sheet);
    auto* close = new QPushButton(QStringLiteral("Close"), &sheet);
    column->addWidget(close);
    window.show();
    sheet.show();
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(sheet.stepText(), QString());

    HeldStep step(store);
    step.start();
    sheet.showStep(storeSignals, QStringLiteral("Applying tags…"));
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 0);  // uncounted: a busy bar
    EXPECT_EQ(sheet.stepText(), "Applying tags…");
    testing::processUntil([] { return false; }, 50);
    auto* line = sheet.findChild<QWidget*>(QStringLiteral("stepLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->height(), 5);
    EXPECT_GT(line->width(), 100);
    EXPECT_TRUE(close->isEnabled());

    step.finish();
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(sheet.stepText(), QString());
    // A line shown for an earlier step stays hidden through a later one it did not start.
    step.start();
    EXPECT_EQ(sheet.stepText(), QString());
    step.finish();
}

}  // namespace
}  // namespace wexlet
