// Figures of the screens as the user meets them, over the generated library of 100,000
// transactions and 20,000 receipts, offscreen: each one runs from the user's action (a key, a
// click, a Store step) until the window has handled its events, applied the background work
// the action started and repainted. The models alone are measured in bench_transactions,
// bench_editor, bench_receipts, bench_bas_screen and bench_workspaces.
#include <benchmark/benchmark.h>

#include <time.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LibraryGenerator.hpp"
#include "platform/AppPreferences.hpp"
#include "platform/ApplicationInfo.hpp"
#include "shell/ContentView.hpp"
#include "platform/DesktopServices.hpp"
#include "platform/QtPlatform.hpp"
#include "kit/Sheet.hpp"
#include "imports/ImportTagReview.hpp"
#include "imports/ImportHub.hpp"
#include "imports/ImportView.hpp"
#include "settings/SourceEditor.hpp"
#include "settings/TagEditor.hpp"
#include "transactions/BulkView.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/ProcessMemory.hpp"
#include "tax/GuideCandidateView.hpp"
#include "tax/GuidedTaxWorkspace.hpp"
#include "tax/ReportsHub.hpp"
#include "tax/ReportsView.hpp"
#include "tax/BASView.hpp"
#include "tax/TaxHub.hpp"
#include "kit/Kit.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "transactions/TransactionsPage.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "workspaces/ScopedRowsView.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "workspaces/WorkspacePreparationView.hpp"
#include "workspaces/WorkspaceTagButton.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The application, timing each event it delivers from the event loop (nested deliveries count
// in their outermost one): the longest is the longest stretch the window could not paint.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        longest_ = std::max(longest_, seconds(start));
        return handled;
    }
    // The longest delivery since the last call, in seconds.
    double takeLongest() { return std::exchange(longest_, 0.0); }

private:
    int depth_ = 0;
    double longest_ = 0;
};
TimedApplication* timed = nullptr;

// The resident set and its peak, in MiB, from the kernel's account of this process.
struct Resident {
    double now = 0, peak = 0;
};
Resident resident() {
    Resident r;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        const auto kib = [&] { return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024.0; };
        if (line.rfind("VmRSS:", 0) == 0) r.now = kib();
        if (line.rfind("VmHWM:", 0) == 0) r.peak = kib();
    }
    return r;
}
Resident atStart;
Resident withLibrary;

// The application's executor, counting the work whose result has not been applied yet.
class CountingExecutor final : public Executor {
public:
    using Executor::run;
    void run(Task work, Task done) override {
        ++pending_;
        pool_.run(std::move(work), [this, done = std::move(done)] {
            done();
            --pending_;
        });
    }
    int pending() const { return pending_; }

private:
    ThreadPoolExecutor pool_;
    int pending_ = 0;  // user-interface thread only
};

class NoDesktop final : public DesktopServices {
public:
    void openFolder(const std::filesystem::path&) override {}
    void reveal(const std::filesystem::path&) override {}
    void openFile(const std::filesystem::path&) override {}
    void openURL(const std::string&) override {}
};

std::vector<std::string> sidebarPages() {
    std::vector<std::string> pages{ContentModel::dashboardEntry().page};
    for (const SidebarGroup& group : ContentModel::sidebarGroups())
        for (const SidebarEntry& entry : group.entries) pages.push_back(entry.page);
    return pages;
}

// One library window over the generated library, opened as the application opens it: a
// completed setup, the "Tax" workspace active, the search index warmed up.
struct Window {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("wexlet-bench-screens-" + UUID::random().text());
    std::shared_ptr<AppPreferences> preferences;
    NoDesktop desktop;
    ApplicationInfo info{Json{{"BuildVersion", "214"}}};
    std::shared_ptr<CountingExecutor> executor = std::make_shared<CountingExecutor>();
    std::unique_ptr<Store> store;
    std::unique_ptr<ContentView> content;
    int edits = 0;
    // Seconds the user-interface thread spent handling events and painting in settle(), not
    // waiting for the executor.
    double busy = 0;

    Window() {
        std::filesystem::create_directories(root);
        preferences = std::make_shared<AppPreferences>(QString::fromStdString((root / "settings.ini").string()));
        store = std::make_unique<Store>(false, root / "Lorrimax", bench::makeLibrary(100'000), preferences);
        store->setExecutor(executor);
        UserSetup setup = store->setup();
        setup.completed = true;
        store->saveSetup(setup);
        preferences->setText(ContentModel::presentedBuildKey(store->root()), "214");
        for (const WorkspaceDefinition& w : *store->data().workspaces)
            if (w.name == "Tax") store->setActiveWorkspaceID(w.id);
        store->warmUp();
        withLibrary = resident();
        content = std::make_unique<ContentView>(*store, *preferences, desktop, info, std::vector<std::string>{});
        content->resize(1280, 820);
        content->show();
        settle();
    }
    ~Window() {
        content.reset();
        store.reset();
        std::filesystem::remove_all(root);
    }

    // Handles the window's events until the background work they started has been applied,
    // then paints the window (and the review window when it shows) whole.
    void settle() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto handling = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            busy += seconds(handling);
            if (executor->pending() == 0) break;
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "bench_screens: background work did not finish\n");
                std::abort();
            }
            QThread::usleep(100);
        }
        const auto painting = Clock::now();
        content->repaint();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != content.get() && top->isVisible() && qobject_cast<QDialog*>(top)) top->repaint();
        TransactionReviewWindow* review = content->reviewWindow();
        if (review->visible() && review->window()) review->window()->repaint();
        busy += seconds(painting);
    }

    QAbstractButton* entry(const std::string& page) const {
        const QString title = QString::fromStdString(ContentModel::sectionTitle(page));
        for (QAbstractButton* button : content->sidebarEntries())
            if (button->text() == title) return button;
        std::fprintf(stderr, "bench_screens: no sidebar entry %s\n", page.c_str());
        std::abort();
    }
    void show(const std::string& page) {
        if (content->state().page != page) content->choose(page);
        settle();
    }
    template <class Page>
    Page* page() const {
        return qobject_cast<Page*>(content->hostedPage());
    }

    // One edit of a transaction in the first financial year that the "Tax" workspace holds.
    bool edit() {
        const auto& rows = store->data().transactions;
        std::size_t index = 0;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::find(rows[i].tags.begin(), rows[i].tags.end(), "Tax") != rows[i].tags.end()) {
                index = i;
                break;
            }
        const std::string note = "Checked " + std::to_string(++edits);
        return store->perform("Edit note", rows[index].id, false, true,
                              [index, note](AppData& data) { data.transactions.edit(index).notes = note; });
    }
};

// Opened by the first benchmark that needs it; closed before the application goes.
std::unique_ptr<Window> opened;
Window& window() {
    if (!opened) opened = std::make_unique<Window>();
    return *opened;
}

// Empties a field as the user does, so the screen follows.
void empty(Window& w, QLineEdit* field) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    w.settle();
}

// A key typed into a field: the field's own handling, the screen's, the repaint. The word is
// typed and then taken back, key by key.
void typeInto(benchmark::State& state, Window& w, QLineEdit* field, const char* word) {
    field->setFocus();
    empty(w, field);
    std::vector<std::pair<Qt::Key, char>> keys;
    for (const char* c = word; *c; ++c) keys.emplace_back(Qt::Key(QChar(*c).toUpper().unicode()), *c);
    const std::size_t typed = keys.size();
    for (std::size_t i = 0; i < typed; ++i) keys.emplace_back(Qt::Key_Backspace, '\b');
    std::size_t next = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto [key, text] = keys[next++ % keys.size()];
        timed->takeLongest();
        const auto start = Clock::now();
        if (key == Qt::Key_Backspace) QTest::keyClick(field, key);
        else QTest::keyClick(field, text);
        const double acting = seconds(start);
        w.settle();
        state.SetIterationTime(seconds(start));
        longest = std::max({longest, acting, timed->takeLongest()});
    }
    state.counters["uiMaxMs"] = longest * 1000.0;
    empty(w, field);
}

void TransactionsSearchKeystroke(benchmark::State& state) {
    Window& w = window();
    w.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, state.range(0) != 0);
    w.show("Transactions");
    auto* page = w.page<TransactionsPage>();
    typeInto(state, w, page->searchField(), "fuel");
    state.counters["rows"] = double(page->model()->rowCount());
    QTest::keyClick(page->searchField(), 'f');
    w.settle();
    state.counters["rowsOfF"] = double(page->model()->rowCount());
    empty(w, page->searchField());
    w.preferences->remove(PreferenceKeys::hideTaggedTransactions.key);
}
BENCHMARK(TransactionsSearchKeystroke)->ArgName("hideTagged")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void ReceiptSearchKeystroke(benchmark::State& state) {
    Window& w = window();
    w.show("Receipts");
    typeInto(state, w, w.content->hostedPage()->findChild<QLineEdit*>(QStringLiteral("receiptSearch")), "wool");
}
BENCHMARK(ReceiptSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

// A click on a row of the Transactions table until the review window shows its editor painted.
void OpenEditorOnRow(benchmark::State& state) {
    Window& w = window();
    w.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, false);
    w.show("Transactions");
    auto* page = w.page<TransactionsPage>();
    QTableView* table = page->table();
    int row = 0;
    for (auto _ : state) {
        row = (row + 7) % 25;
        const QModelIndex cell = page->model()->index(row, TransactionsTableModel::merchantColumn);
        table->scrollTo(cell);
        w.settle();
        const auto start = Clock::now();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        w.settle();
        state.SetIterationTime(seconds(start));
        if (!w.content->reviewWindow()->visible()) state.SkipWithError("the review window did not open");
        page->clearButton()->click();
        w.settle();
    }
    w.preferences->remove(PreferenceKeys::hideTaggedTransactions.key);
}
BENCHMARK(OpenEditorOnRow)->UseManualTime()->Unit(benchmark::kMillisecond);

// A sidebar click from one page to another, the old page's teardown included.
void PageSwitch(benchmark::State& state, const std::string& from, const std::string& to) {
    Window& w = window();
    for (auto _ : state) {
        w.show(from);
        const auto start = Clock::now();
        QTest::mouseClick(w.entry(to), Qt::LeftButton);
        w.settle();
        state.SetIterationTime(seconds(start));
    }
}

// One Store step while a page shows: the step, the page's redraw and its background work.
void EditWhileShown(benchmark::State& state, const std::string& page, const std::function<void(Window&)>& prepare) {
    Window& w = window();
    w.show(page);
    if (prepare) prepare(w);
    double step = 0, busy = 0, longest = 0;
    for (auto _ : state) {
        timed->takeLongest();
        const auto start = Clock::now();
        if (!w.edit()) state.SkipWithError("the edit was refused");
        const double thisStep = seconds(start);
        step += thisStep;
        w.busy = 0;
        w.settle();
        busy += w.busy;
        state.SetIterationTime(seconds(start));
        longest = std::max({longest, thisStep, timed->takeLongest()});
    }
    // The longest stretch of the user-interface thread: the step with its direct redraws, or
    // one event handled after it.
    state.counters["uiMaxMs"] = longest * 1000.0;
    // The step alone, with the redraws that run inside it (the Store's signals are direct), and
    // the user-interface thread's whole share (the step and the event handling after it).
    state.counters["stepMs"] = benchmark::Counter(step * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["uiMs"] = benchmark::Counter((step + busy) * 1000.0, benchmark::Counter::kAvgIterations);
}

void BASAfterEdit(benchmark::State& state) {
    EditWhileShown(state, "Tax & BAS", [](Window& w) {
        w.page<TaxHub>()->selectSection("BAS");
        w.settle();
    });
}
BENCHMARK(BASAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

void WorkspaceSummaryAfterEdit(benchmark::State& state) {
    EditWhileShown(state, "Workspaces", [](Window& w) {
        w.page<WorkspaceFlow>()->setTab("Summary");
        w.settle();
    });
}
BENCHMARK(WorkspaceSummaryAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Merchants page regroups the library's rows after each step.
void MerchantsAfterEdit(benchmark::State& state) { EditWhileShown(state, "Merchants", {}); }
BENCHMARK(MerchantsAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

// For comparison: the same step under a page that shows none of the rows.
void SettingsAfterEdit(benchmark::State& state) { EditWhileShown(state, "Settings", {}); }
BENCHMARK(SettingsAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

// One user action until its result shows (the window settled and painted), and separately the
// longest single stretch the user-interface thread spent on one event meanwhile (uiMaxMs).
// `prepare` runs untimed before each action.
void timeAction(benchmark::State& state, Window& w, const std::function<void()>& prepare, const std::function<void()>& act) {
    double longest = 0;
    for (auto _ : state) {
        if (prepare) prepare();
        w.settle();
        timed->takeLongest();
        const auto start = Clock::now();
        act();
        const double acting = seconds(start);
        w.settle();
        state.SetIterationTime(seconds(start));
        longest = std::max({longest, acting, timed->takeLongest()});
    }
    state.counters["uiMaxMs"] = longest * 1000.0;
}

TransactionsPage& allTransactions(Window& w) {
    w.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, false);
    w.show("Transactions");
    return *w.page<TransactionsPage>();
}

// "Select all" over the 100,000 rows of the Transactions page, by its button and by Ctrl+A;
// afterStep: each right after a step, over rows the page has not selected before.
void TransactionsSelectAll(benchmark::State& state) {
    Window& w = window();
    TransactionsPage& page = allTransactions(w);
    const bool byKeys = state.range(0) != 0;
    const bool afterStep = state.range(1) != 0;
    timeAction(state, w, [&] {
        page.clearButton()->click();
        if (afterStep && !w.edit()) state.SkipWithError("the edit was refused");
    }, [&] {
        if (byKeys) QTest::keyClick(page.table(), Qt::Key_A, Qt::ControlModifier);
        else QTest::mouseClick(page.selectAllButton(), Qt::LeftButton);
    });
    state.counters["selected"] = double(page.table()->selectionModel()->selectedRows(0).size());
    page.clearButton()->click();
    w.settle();
    w.preferences->remove(PreferenceKeys::hideTaggedTransactions.key);
}
BENCHMARK(TransactionsSelectAll)
    ->ArgNames({"ctrlA", "afterStep"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A click on the "Merchant" column header of the Transactions page, sorting its 100,000 rows
// (each click turns the order); afterStep: each right after a step, from the newest first.
void TransactionsSortByMerchant(benchmark::State& state) {
    Window& w = window();
    TransactionsPage& page = allTransactions(w);
    QHeaderView* header = page.table()->horizontalHeader();
    const int merchant = TransactionsTableModel::merchantColumn;
    const QPoint centre(header->sectionViewportPosition(merchant) + header->sectionSize(merchant) / 2, header->height() / 2);
    const bool afterStep = state.range(0) != 0;
    timeAction(state, w, [&] {
        if (!afterStep) return;
        w.content->change([](ContentState& s) {
            s.sortKey = "date";
            s.sortDescending = true;
        });
        if (!w.edit()) state.SkipWithError("the edit was refused");
    }, [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre); });
    w.content->change([](ContentState& s) {
        s.sortKey = "date";
        s.sortDescending = true;
    });
    w.settle();
    w.preferences->remove(PreferenceKeys::hideTaggedTransactions.key);
}
BENCHMARK(TransactionsSortByMerchant)->ArgName("afterStep")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Select all" in the active workspace's transaction table and in its scope editor's matching rows.
void WorkspaceSelectAll(benchmark::State& state) {
    Window& w = window();
    w.show("Workspaces");
    auto* flow = w.page<WorkspaceFlow>();
    const bool matching = state.range(0) != 0;
    flow->setTab(matching ? "Tags" : "Transactions");
    w.settle();
    if (matching) {
        auto* editor = qobject_cast<WorkspacePreparationView*>(flow->content());
        timeAction(state, w, [&] { editor->clearSelection(); }, [&] { QTest::mouseClick(editor->selectAllButton(), Qt::LeftButton); });
        state.counters["rows"] = double(editor->table()->model()->rowCount());
        editor->clearSelection();
    } else {
        auto* table = qobject_cast<ScopedRowsView*>(flow->content());
        timeAction(state, w, [&] { table->setSelection({}); }, [&] { QTest::mouseClick(table->selectAllButton(), Qt::LeftButton); });
        state.counters["rows"] = double(table->model()->rowCount());
        table->setSelection({});
    }
    flow->setTab("Summary");
    w.settle();
}
BENCHMARK(WorkspaceSelectAll)->ArgName("matchingRows")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Pages that scroll as one, their tables grown to every row ------------------------------

// The page's scroll area around a widget grown inside it.
QScrollArea* pageAround(QWidget* inner) {
    for (QWidget* around = inner->parentWidget(); around; around = around->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(around); page && page->widget()) return page;
    std::fprintf(stderr, "bench_screens: no page scroll around %s\n", qPrintable(inner->objectName()));
    std::abort();
}

// The page scrolled to its end and back again, each as one move of the scroll bar (a drag of
// its thumb to the end, or End on the bar): until the rows shown there are painted.
void scrollToEndAndBack(benchmark::State& state, Window& w, QScrollArea* page) {
    QScrollBar* bar = page->verticalScrollBar();
    bool toEnd = true;
    timeAction(state, w, {}, [&] {
        bar->setValue(toEnd ? bar->maximum() : 0);
        toEnd = !toEnd;
    });
    state.counters["pageHeight"] = double(page->widget()->height());
    bar->setValue(0);
    w.settle();
}

// Workspaces ▸ Tags on a workspace of every tag of the library, all dates (about 80,000
// matching rows), made the active one for the benchmark's while: added untimed, then taken
// out again with the "Tax" workspace active, as the other figures expect.
struct LargestScope {
    Window& w;
    UUID id;
    explicit LargestScope(Window& window) : w(window) {
        WorkspaceDefinition every;
        every.name = "Every tag";
        std::set<std::string> names;
        for (const Transaction& t : w.store->data().transactions) names.insert(t.tags.begin(), t.tags.end());
        every.tags.assign(names.begin(), names.end());
        id = every.id;
        if (!w.store->perform("Add workspace", [&](AppData& d) { d.workspaces->push_back(every); })) std::abort();
        w.store->setActiveWorkspaceID(id);
        w.show("Workspaces");
        w.settle();
    }
    ~LargestScope() {
        w.page<WorkspaceFlow>()->setTab("Summary");
        w.settle();
        for (const WorkspaceDefinition& workspace : *w.store->data().workspaces)
            if (workspace.name == "Tax") w.store->setActiveWorkspaceID(workspace.id);
        const UUID added = id;
        w.store->perform("Remove workspace", [added](AppData& d) {
            d.workspaces->erase_if([&](const WorkspaceDefinition& workspace) { return workspace.id == added; });
        });
        w.settle();
    }
    WorkspaceFlow& flow() const { return *w.page<WorkspaceFlow>(); }
};

WorkspacePreparationView& scopeEditorOf(WorkspaceFlow& flow) {
    return *qobject_cast<WorkspacePreparationView*>(flow.content());
}

// The Tags tab shown and settled: its scope editor.
WorkspacePreparationView& shownScopeEditor(Window& w, WorkspaceFlow& flow) {
    flow.setTab("Tags");
    w.settle();
    return scopeEditorOf(flow);
}

// A click on the Tags tab (from Summary) until the scope editor and its matching rows show.
void WorkspaceTagsOpen(benchmark::State& state) {
    Window& w = window();
    LargestScope scope(w);
    WorkspaceFlow& flow = scope.flow();
    timeAction(state, w, [&] { flow.setTab("Summary"); }, [&] { flow.setTab("Tags"); });
    state.counters["rows"] = double(scopeEditorOf(flow).rows().size());
}
BENCHMARK(WorkspaceTagsOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void WorkspaceTagsScroll(benchmark::State& state) {
    Window& w = window();
    LargestScope scope(w);
    WorkspaceFlow& flow = scope.flow();
    WorkspacePreparationView& editor = shownScopeEditor(w, flow);
    scrollToEndAndBack(state, w, pageAround(editor.table()));
    state.counters["rows"] = double(editor.rows().size());
}
BENCHMARK(WorkspaceTagsScroll)->UseManualTime()->Unit(benchmark::kMillisecond);

// A click on a tag chip while the matching rows show, until the rows it leaves are painted;
// each click turns the chip the other way. afterAutosave: each click after the editor's
// autosave of the one before (a Store step, untimed), as a user pausing between clicks meets
// it; else clicks in a row. autosaveMs: that autosave itself until painted, with its longest
// stretch (autosaveUiMaxMs).
void WorkspaceTagsToggleChip(benchmark::State& state) {
    Window& w = window();
    LargestScope scope(w);
    WorkspaceFlow& flow = scope.flow();
    WorkspacePreparationView& editor = shownScopeEditor(w, flow);
    if (editor.chips().empty()) {
        state.SkipWithError("the editor shows no tag chips");
        return;
    }
    if (!editor.tagsToggle()->isChecked()) {
        editor.tagsToggle()->click();
        w.settle();
    }
    const bool afterAutosave = state.range(0) != 0;
    // The first chip: each other click narrows the scope by that tag's rows.
    const auto click = [&] { QTest::mouseClick(editor.chips().front(), Qt::LeftButton); };
    const auto autosave = [&] {
        editor.flush();
        w.settle();
    };
    std::size_t most = editor.rows().size();
    timeAction(state, w, [&] {
        if (afterAutosave) autosave();
        most = std::max(most, editor.rows().size());
    }, click);
    double autosaveTime = 0, autosaveLongest = 0;
    for (int i = 0; i < 2; ++i) {
        click();
        w.settle();
        timed->takeLongest();
        const auto start = Clock::now();
        editor.flush();
        const double acting = seconds(start);
        w.settle();
        autosaveTime = std::max(autosaveTime, seconds(start));
        autosaveLongest = std::max({autosaveLongest, acting, timed->takeLongest()});
    }
    state.counters["rows"] = double(most);
    state.counters["autosaveMs"] = autosaveTime * 1000.0;
    state.counters["autosaveUiMaxMs"] = autosaveLongest * 1000.0;
}
BENCHMARK(WorkspaceTagsToggleChip)->ArgName("afterAutosave")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Tax & BAS ▸ BAS on the library's first financial year, its quarter of the most rows shown
// whole ("All"). The generated library names no BAS workspace: for the benchmark's while, the
// busiest quarter's every row is tagged "Business" and that is the BAS workspace (about 8,300
// rows, as a busy business's quarter), taken back untimed after.
struct LargestQuarter {
    Window& w;
    BASView* bas = nullptr;
    std::string workspace;
    std::shared_ptr<std::set<UUID>> tagged = std::make_shared<std::set<UUID>>();
    explicit LargestQuarter(Window& window) : w(window), workspace(window.store->data().business.workspace) {
        const DayRange range = Day::range(2023, 2);
        const bool done = w.store->perform("Tag the quarter", [range, tagged = tagged](AppData& d) {
            d.business.workspace = "Business";
            d.transactions.modify_if(
                [&](const Transaction& t) {
                    return range.contains(t.source.date) &&
                           std::find(t.tags.begin(), t.tags.end(), "Business") == t.tags.end();
                },
                [&](Transaction& t) {
                    t.tags.push_back("Business");
                    tagged->insert(t.id);
                });
        });
        if (!done) std::abort();
        w.show("Tax & BAS");
        auto* hub = w.page<TaxHub>();
        hub->selectSection("BAS");
        hub->setYear(2023);
        w.settle();
        bas = w.content->hostedPage()->findChild<BASView*>();
        int largest = 1;
        for (int q = 1; q <= 4; ++q)
            if (bas->model().quarter(q).rows.size() > bas->model().quarter(largest).rows.size()) largest = q;
        if (bas->quarter() != largest) bas->selectQuarter(largest);
        if (bas->drill() != "All") bas->setDrill("All");
        w.settle();
    }
    ~LargestQuarter() {
        w.store->perform("Untag the quarter", [workspace = workspace, tagged = tagged](AppData& d) {
            d.business.workspace = workspace;
            d.transactions.modify_if([&](const Transaction& t) { return tagged->contains(t.id); },
                                     [](Transaction& t) { std::erase(t.tags, std::string("Business")); });
        });
        w.settle();
    }
};

// A click on the BAS section (from Personal Tax), on the largest quarter's card and on "All"
// in its drill-down, until the quarter's rows show.
void BASOpen(benchmark::State& state) {
    Window& w = window();
    LargestQuarter quarter(w);
    auto* hub = w.page<TaxHub>();
    const int largest = quarter.bas->quarter();
    timeAction(state, w, [&] { hub->selectSection("Personal Tax"); }, [&] {
        hub->selectSection("BAS");
        auto* bas = w.content->hostedPage()->findChild<BASView*>();
        bas->selectQuarter(largest);
        bas->setDrill("All");
    });
    quarter.bas = w.content->hostedPage()->findChild<BASView*>();
    state.counters["rows"] = double(quarter.bas->shownRows().size());
}
BENCHMARK(BASOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BASScroll(benchmark::State& state) {
    Window& w = window();
    LargestQuarter quarter(w);
    BASView& bas = *quarter.bas;
    scrollToEndAndBack(state, w, pageAround(bas.rowsTable()));
    state.counters["rows"] = double(bas.shownRows().size());
    std::size_t exceptions = 0;
    for (const Transaction& row : bas.shownRows()) exceptions += BASService::exceptions(row).empty() ? 0 : 1;
    state.counters["exceptionRows"] = double(exceptions);
}
BENCHMARK(BASScroll)->UseManualTime()->Unit(benchmark::kMillisecond);

// One edit of a row the largest quarter shows (its note, as the review sheet saves it), until
// the quarter is rebuilt and its rows painted again.
void BASLargestQuarterAfterEdit(benchmark::State& state) {
    Window& w = window();
    LargestQuarter quarter(w);
    BASView& bas = *quarter.bas;
    if (bas.shownRows().empty()) {
        state.SkipWithError("the quarter shows no rows");
        return;
    }
    const UUID row = bas.shownRows().front().id;
    timeAction(state, w, {}, [&] {
        const std::string note = "Checked " + std::to_string(++w.edits);
        if (!w.store->perform("Edit note", row, false, true, [row, note](AppData& data) {
                data.transactions.modify_if([&](const Transaction& t) { return t.id == row; },
                                            [&](Transaction& t) { t.notes = note; });
            }))
            state.SkipWithError("the edit was refused");
    });
    state.counters["rows"] = double(bas.shownRows().size());
}
BENCHMARK(BASLargestQuarterAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

// The process's CPU time over all threads, in seconds.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A statement of 100,000 rows with the library's bank descriptions, read and previewed against
// the library as the import wizard does.
const std::vector<ImportPreview>& hundredThousandRowStatement(Window& w) {
    static const std::vector<ImportPreview> previews = [&] {
        const std::filesystem::path file = w.root / "statement-100000.csv";
        bench::writeStatement(file, w.store->data(), 100'000);
        ImportPreview preview = ImportService::read(file);
        preview.rebuild(w.store->data().transactions);
        return std::vector<ImportPreview>{std::move(preview)};
    }();
    return previews;
}

// A statement of 100,000 rows of 5,000 merchants the library has never seen, each its own
// group of the review.
const std::vector<ImportPreview>& manyMerchantStatement(Window& w) {
    static const std::vector<ImportPreview> previews = [&] {
        const std::filesystem::path file = w.root / "statement-many-merchants.csv";
        {
            std::ofstream out(file, std::ios::binary);
            out << "Date,Description,Amount\r\n";
            for (int k = 0; k < 100'000; ++k) {
                std::string word;
                for (int n = k % 5000, letter = 0; letter < 7; ++letter, n /= 26) word += char('A' + n % 26);
                out << "0" << 1 + k % 9 << "/08/2024," << word << " STORE " << k << ",-" << 1 + k % 400 << ".15\r\n";
            }
        }
        ImportPreview preview = ImportService::read(file);
        preview.rebuild(w.store->data().transactions);
        return std::vector<ImportPreview>{std::move(preview)};
    }();
    return previews;
}

// The import tag review of a statement, shown over the window and grouped.
std::unique_ptr<ImportTagReviewView> openTagReview(Window& w, const std::vector<ImportPreview>& previews) {
    auto review = std::make_unique<ImportTagReviewView>(w.content->environment(), w.content.get(), previews, false,
                                                        nullptr, nullptr);
    review->setAttribute(Qt::WA_DeleteOnClose, false);
    review->show();
    w.settle();
    return review;
}

// The import wizard over the window with the 100,000-row statement loaded, its first owner and
// source chosen and the review acknowledged, then its tag review open and grouped.
struct ImportFlow {
    std::unique_ptr<ImportView> wizard;
    ImportTagReviewView* review = nullptr;
};
ImportFlow openImportFlow(Window& w) {
    hundredThousandRowStatement(w);
    ImportFlow flow;
    flow.wizard = std::make_unique<ImportView>(w.content->environment(), w.content.get());
    flow.wizard->setAttribute(Qt::WA_DeleteOnClose, false);
    flow.wizard->show();
    flow.wizard->load({w.root / "statement-100000.csv"});
    w.settle();
    for (QComboBox* picker : {flow.wizard->ownerPicker(), flow.wizard->sourcePicker()}) {
        picker->setCurrentIndex(picker->count() > 1 ? 1 : 0);
        emit picker->activated(picker->currentIndex());
        w.settle();
    }
    flow.wizard->acknowledgeToggle()->setChecked(true);
    w.settle();
    QTest::mouseClick(flow.wizard->reviewButton(), Qt::LeftButton);
    w.settle();
    flow.review = flow.wizard->tagReview();
    return flow;
}

// The CPU milliseconds the process spends in one second of its event loop while the user does
// nothing.
double idleCpuMs() {
    const double before = cpuSeconds();
    const auto idle = Clock::now();
    while (seconds(idle) < 1.0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(1000);
    }
    return (cpuSeconds() - before) * 1000.0;
}

// The same through the wizard, as the user opens it: the idle CPU with the wizard beneath.
void ImportWizardTagReviewIdle(benchmark::State& state) {
    Window& w = window();
    w.show("Import");
    ImportFlow flow = openImportFlow(w);
    if (!flow.review) {
        state.SkipWithError("the tag review did not open");
        return;
    }
    for (auto _ : state) {
        state.counters["idleCpuMs"] = idleCpuMs();
        state.SetIterationTime(1.0);
    }
    state.counters["groups"] = double(flow.review->groups().size());
    flow.review->close();
    flow.wizard->close();
    w.settle();
}
BENCHMARK(ImportWizardTagReviewIdle)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The tag review of a 100,000-row statement: the CPU the process spends in a second while the
// user does nothing (idleCpuMs), then a character typed into a group's tag field until drawn.
void TagReviewIdleAndKeystroke(benchmark::State& state) {
    Window& w = window();
    w.show("Import");
    auto review = openTagReview(w, state.range(1) != 0 ? manyMerchantStatement(w) : hundredThousandRowStatement(w));
    auto* card = reinterpret_cast<QWidget*>(review->cards().front());
    if (state.range(0) != 0) {
        // "Review individual transactions" of the largest group.
        card->findChild<QToolButton*>()->click();
        w.settle();
    }
    state.counters["idleCpuMs"] = idleCpuMs();
    state.counters["groups"] = double(review->groups().size());
    state.counters["cards"] = double(review->cards().size());
    state.counters["largestGroup"] = double(review->groups().front().rows.size());
    typeInto(state, w, card->findChild<TagEntryField*>()->lineEdit(), "food");
}
BENCHMARK(TagReviewIdleAndKeystroke)
    ->ArgNames({"rowsShown", "manyMerchants"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

GuidedTaxWorkspace& personalTax(Window& w) {
    w.show("Tax & BAS");
    w.page<TaxHub>()->selectSection("Personal Tax");
    w.settle();
    return *w.content->hostedPage()->findChild<GuidedTaxWorkspace*>();
}

// A click on the "Evidence" step of Personal Tax until its receipts show.
void PersonalTaxEvidenceStep(benchmark::State& state) {
    Window& w = window();
    GuidedTaxWorkspace& tax = personalTax(w);
    QAbstractButton* evidence = nullptr;
    for (QAbstractButton* button : tax.stepTabs()->buttons())
        if (button->text() == "Evidence") evidence = button;
    timeAction(state, w, [&] { tax.chooseStep("Find expenses"); }, [&] { QTest::mouseClick(evidence, Qt::LeftButton); });
    tax.chooseStep("Find expenses");
    w.settle();
}
BENCHMARK(PersonalTaxEvidenceStep)->UseManualTime()->Unit(benchmark::kMillisecond);

// The candidate sheet of the first guide area over the Personal Tax scope, from its opening
// until its rows show.
void PersonalTaxCandidateSheet(benchmark::State& state) {
    Window& w = window();
    GuidedTaxWorkspace& tax = personalTax(w);
    std::unique_ptr<GuideCandidateView> sheet;
    timeAction(state, w, [&] { sheet.reset(); }, [&] {
        sheet = std::make_unique<GuideCandidateView>(w.content->environment(), guideAreas().front(),
                                                     GuidedTaxModel::taxCopy(tax.scope()), w.content.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->show();
    });
    state.counters["rows"] = double(sheet->model().rows().size());
    sheet.reset();
    w.settle();
}
BENCHMARK(PersonalTaxCandidateSheet)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reports ▸ History, "Audit detail" open: a click on the event of a locked quarter of 8,000 rows
// as earlier versions stored it (the whole period before and after, about 15 MB), until its
// detail shows.
void AuditDetailOfALargeQuarter(benchmark::State& state) {
    Window& w = window();
    static const bool stored = [&] {
        BASPeriod quarter;
        quarter.year = 2024;
        quarter.quarter = 2;
        quarter.locked = true;
        const auto& rows = w.store->data().transactions;
        for (std::size_t i = 0; i < 8000; ++i) quarter.snapshotRows.push_back(rows.pointer(i));
        AuditEvent event;
        event.action = "Record lodgment [BAS]";
        event.entityID = quarter.id;
        event.before = jsonText(quarter);
        quarter.reference = "Lodged";
        event.after = jsonText(quarter);
        return w.store->perform("Keep event", [&](AppData& d) { d.audit.push_back(event); });
    }();
    if (!stored) state.SkipWithError("the event was refused");
    w.show("Reports");
    auto* hub = w.page<ReportsHub>();
    hub->selectKind("History");
    w.settle();
    auto* history = hub->content()->findChild<ReportsView*>();
    if (!history && hub->content()) history = qobject_cast<ReportsView*>(hub->content());
    QTableView* table = history->historyTable();
    int row = 0;
    for (; row < history->historyModel()->rowCount(); ++row)
        if (history->historyModel()->event(row).action == "Record lodgment [BAS]") break;
    if (!history->detailButton()->isChecked()) history->detailButton()->click();
    const QModelIndex other = history->historyModel()->index(row == 0 ? 1 : 0, 0);
    const QModelIndex large = history->historyModel()->index(row, 0);
    timeAction(state, w, [&] {
        table->setCurrentIndex(other);
        table->scrollTo(large);
    }, [&] { QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(large).center()); });
    state.counters["eventMB"] = double(history->historyModel()->event(row).after.size()) / 1e6;
    state.counters["shownChars"] = double(history->detailLabel()->text().size());
}
BENCHMARK(AuditDetailOfALargeQuarter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Long library steps, from the click to the result shown ---------------------------------
// Each is timed from the user's click until the window has applied the step's result and
// repainted (uiMaxMs: the longest single stretch of the user-interface thread meanwhile).
// What the step changed is taken back untimed before the next iteration.

// The library's step taken back, untimed, with its redraws.
void undoUntimed(Window& w) {
    w.store->undo([](bool) {});
    w.settle();
}

// Bulk "Apply tags" over every one of the 100,000 rows of the Transactions page.
void BulkApplyTagsToAllRows(benchmark::State& state) {
    Window& w = window();
    TransactionsPage& page = allTransactions(w);
    BulkView* bulk = nullptr;
    bool applied = false;
    timeAction(state, w, [&] {
        if (applied) undoUntimed(w);
        page.clearButton()->click();
        page.selectAllButton()->click();
        w.settle();
        page.applyTagsButton()->click();
        w.settle();
        bulk = w.content->sheet(QStringLiteral("bulk"))->findChild<BulkView*>();
        QTest::keyClicks(bulk->tagsField()->lineEdit(), "Benchmark");
        applied = true;
    }, [&] { QTest::mouseClick(bulk->applyButton(), Qt::LeftButton); });
    state.counters["rows"] = double(w.store->data().transactions.size());
    undoUntimed(w);
    page.clearButton()->click();
    w.settle();
    w.preferences->remove(PreferenceKeys::hideTaggedTransactions.key);
}
BENCHMARK(BulkApplyTagsToAllRows)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The id of the statement file of the 100,000 imported rows, when they are in the library.
std::optional<UUID> importedStatement(Window& w) {
    for (const ImportBatch& batch : w.store->data().batches)
        if (batch.filename == "statement-100000.csv") return batch.fileID;
    return std::nullopt;
}

// "Import 100000 transactions" from the tag review of the 100,000-row statement, into the
// 100,000-transaction library.
void ImportHundredThousandRows(benchmark::State& state) {
    Window& w = window();
    w.show("Import");
    ImportFlow flow;
    timeAction(state, w, [&] {
        if (importedStatement(w)) undoUntimed(w);
        flow = openImportFlow(w);
    }, [&] { QTest::mouseClick(flow.review->importButton(), Qt::LeftButton); });
    state.counters["rows"] = double(w.store->data().transactions.size());
    if (flow.wizard) flow.wizard->close();
    w.settle();
}
BENCHMARK(ImportHundredThousandRows)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Import ▸ History: deleting that import (its confirmation answered), and then its undo.
ImportHistoryList& importHistory(Window& w) {
    w.show("Import");
    auto* hub = w.page<ImportHub>();
    hub->setTab("History");
    w.settle();
    return *hub->history();
}
void deleteImportedStatement(Window& w) {
    ImportHistoryList& history = importHistory(w);
    std::size_t row = 0;
    while (row < history.rows().size() && history.rows()[row].filename != "statement-100000.csv") ++row;
    history.askDelete(row);
    w.settle();
    for (QAbstractButton* button : history.confirmation()->buttons())
        if (button->text() == "Delete import and its transactions") button->click();
}
void DeleteHundredThousandRowImport(benchmark::State& state) {
    Window& w = window();
    timeAction(state, w, [&] {
        if (!importedStatement(w)) undoUntimed(w);  // the delete of the iteration before
        if (!importedStatement(w)) state.SkipWithError("the import is not in the library");
        importHistory(w);
    }, [&] { deleteImportedStatement(w); });
    state.counters["rows"] = double(w.store->data().transactions.size());
}
BENCHMARK(DeleteHundredThousandRowImport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void UndoDeleteOfHundredThousandRowImport(benchmark::State& state) {
    Window& w = window();
    timeAction(state, w, [&] {
        if (importedStatement(w)) {
            deleteImportedStatement(w);
            w.settle();
        }
    }, [&] { w.store->undo([](bool) {}); });
    state.counters["rows"] = double(w.store->data().transactions.size());
    // The library as the other benchmarks know it: the import goes again.
    deleteImportedStatement(w);
    w.settle();
}
BENCHMARK(UndoDeleteOfHundredThousandRowImport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The tag editor of "Tax" (on about 30,000 rows): renamed and saved.
void RenameTagTax(benchmark::State& state) {
    Window& w = window();
    w.show("Settings");
    const Tag* tax = w.store->data().tags.find_if([](const Tag& t) { return t.name == "Tax"; });
    if (!tax) {
        state.SkipWithError("no tag Tax");
        return;
    }
    const Tag original = *tax;
    std::unique_ptr<TagEditor> editor;
    std::size_t uses = 0;
    for (const Transaction& t : w.store->data().transactions)
        uses += std::count(t.tags.begin(), t.tags.end(), "Tax") > 0 ? 1 : 0;
    timeAction(state, w, [&] {
        if (!w.store->data().tags.find_if([](const Tag& t) { return t.name == "Tax"; })) undoUntimed(w);
        editor = std::make_unique<TagEditor>(w.content->environment(), original, w.content.get());
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        editor->show();
        editor->nameField()->setText(QStringLiteral("Taxes"));
    }, [&] { QTest::mouseClick(editor->saveButton(), Qt::LeftButton); });
    state.counters["rows"] = double(uses);
    editor.reset();
    undoUntimed(w);
}
BENCHMARK(RenameTagTax)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The source with the most transactions given to another owner in its editor, and that
// change's undo.
void ChangeOwnerOfLargestSource(benchmark::State& state) {
    Window& w = window();
    w.show("Settings");
    if (w.store->data().workflowOrDefault().owners.size() < 2) {
        // The generated library has one owner: a second one to give the source to, untimed.
        OwnerEntity partner;
        partner.name = "Sam Citizen";
        partner.kind = "Person";
        w.store->changeWorkflow("Save owner", [&](WorkflowData& workflow) { workflow.owners.push_back(partner); });
        w.settle();
    }
    const WorkflowData workflow = w.store->data().workflowOrDefault();
    std::map<UUID, std::size_t> counts;
    for (const Transaction& t : w.store->data().transactions)
        if (t.financialSourceID) ++counts[*t.financialSourceID];
    const FinancialSource* largest = nullptr;
    for (const FinancialSource& source : workflow.sources)
        if (!largest || counts[source.id] > counts[largest->id]) largest = &source;
    if (!largest || workflow.owners.size() < 2) {
        state.SkipWithError("no source with another owner to move to");
        return;
    }
    const FinancialSource source = *largest;
    std::unique_ptr<SourceEditor> editor;
    timeAction(state, w, [&] {
        editor = std::make_unique<SourceEditor>(w.content->environment(), source, w.content.get());
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        editor->show();
        QComboBox* owner = editor->ownerPicker();
        const int next = (owner->currentIndex() + 1) % owner->count();
        owner->setCurrentIndex(next);
        emit owner->activated(next);
        w.settle();
    }, [&] { QTest::mouseClick(editor->saveButton(), Qt::LeftButton); });
    state.counters["rows"] = double(counts[source.id]);
    editor.reset();
    // Its undo, timed apart.
    timed->takeLongest();
    const auto start = Clock::now();
    w.store->undo([](bool) {});
    w.settle();
    state.counters["undoMs"] = seconds(start) * 1000.0;
    state.counters["undoUiMaxMs"] = timed->takeLongest() * 1000.0;
}
BENCHMARK(ChangeOwnerOfLargestSource)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The process's memory: before the library, with the library's Store open, and with the
// window after every page has been shown once.
void ResidentMemory(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state)
        for (const std::string& page : sidebarPages()) w.show(page);
    const Resident now = resident();
    state.counters["startMiB"] = atStart.now;
    state.counters["storeMiB"] = withLibrary.now;
    state.counters["windowMiB"] = now.now;
    state.counters["peakMiB"] = now.peak;
}
BENCHMARK(ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ProcessMemory::keepFreedMemoryReturned();  // as the application's main does
    atStart = resident();
    // Figures of the screens without a display, whatever the session offers.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says for every window that it cannot place or raise it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    TimedApplication application(argc, argv);
    timed = &application;
    Text::setCurrentLocale("en_AU");
    benchmark::Initialize(&argc, argv);
    const auto pages = sidebarPages();
    for (const std::string& from : pages)
        for (const std::string& to : pages)
            if (from != to)
                benchmark::RegisterBenchmark(("PageSwitch/" + from + " to " + to).c_str(),
                                             [from, to](benchmark::State& state) { PageSwitch(state, from, to); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    opened.reset();
    return 0;
}
