// Figures of the screens as the user meets them, over the generated library of 100,000
// transactions and 20,000 receipts, offscreen: each one runs from the user's action (a key, a
// click, a Store step) until the window has handled its events, applied the background work
// the action started and repainted. The models alone are measured in bench_transactions,
// bench_editor, bench_receipts, bench_bas_screen and bench_workspaces.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LibraryGenerator.hpp"
#include "platform/AppPreferences.hpp"
#include "platform/ApplicationInfo.hpp"
#include "shell/ContentView.hpp"
#include "platform/DesktopServices.hpp"
#include "platform/QtPlatform.hpp"
#include "kit/Sheet.hpp"
#include "tax/TaxHub.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "transactions/TransactionsPage.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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
    for (auto _ : state) {
        const auto [key, text] = keys[next++ % keys.size()];
        const auto start = Clock::now();
        if (key == Qt::Key_Backspace) QTest::keyClick(field, key);
        else QTest::keyClick(field, text);
        w.settle();
        state.SetIterationTime(seconds(start));
    }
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
    double step = 0, busy = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!w.edit()) state.SkipWithError("the edit was refused");
        step += seconds(start);
        w.busy = 0;
        w.settle();
        busy += w.busy;
        state.SetIterationTime(seconds(start));
    }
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

// For comparison: the same step under a page that shows none of the rows.
void SettingsAfterEdit(benchmark::State& state) { EditWhileShown(state, "Settings", {}); }
BENCHMARK(SettingsAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    atStart = resident();
    // Figures of the screens without a display, whatever the session offers.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says for every window that it cannot place or raise it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    QApplication application(argc, argv);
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
