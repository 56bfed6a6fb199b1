/*
 * Edits one workspace's scope as a draft, lists the transactions that match it and saves the draft
 * by itself after a pause. Scope edits go through editDraft, which changes the draft, refreshes
 * the rows, restarts the timer and redraws; autosave or flush later writes the draft to the Store.
 * Store signals return through storeChanged and activeChanged, which redraw, merge or reload,
 * while writing_ marks the view's own saves so they are not taken for outside changes. Drawing
 * runs from the draft, the rows and the selected ids to the widgets, with signals blocked or
 * ignored so that it does not come back as an edit.
 */
#include "workspaces/WorkspacePreparationView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "kit/WindowContent.hpp"
#include "kit/DayPicker.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "kit/IdSelection.hpp"
#include "kit/RowSelection.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "transactions/ElidedText.hpp"
#include "workspaces/WorkspaceTagButton.hpp"

namespace wexlet {

namespace {

// The timer used when the constructor is given none. It fires once per start, and starting it
// while it runs begins the wait again, which is what makes the autosave wait for a pause in the
// edits.
class QtAutosaveTimer final : public AutosaveTimer {
public:
    QtAutosaveTimer() {
        timer_.setSingleShot(true);
        // The callback is looked up when the timer fires, so the view can set it after
        // construction and clear it on the way out. The connection ends with timer_, a member, so
        // the captured pointer does not outlive its object.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (timeout) timeout();
        });
    }
    void start(int milliseconds) override { timer_.start(milliseconds); }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

// Says which list fillMenu puts into a button's menu.
enum Menu { accountsMenu, ownersMenu, sourcesMenu };

// Two absent lists count as the same, and an absent one differs from an empty one. The first test
// also guarantees that b holds a list when a does.
bool sameWorkspaces(const std::optional<RecordList<WorkspaceDefinition>>& a,
                    const std::optional<RecordList<WorkspaceDefinition>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->sameList(*b);
}

QToolButton* disclosure(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// The menu starts empty and belongs to the button; fillMenu fills it each time it is about to
// open.
QPushButton* pullDown(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setMenu(new QMenu(button));
    return button;
}

QPushButton* toggleButton(const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setCheckable(true);
    return button;
}

// Tells renderChips whether anything visible changed. With both ends given, std::equal also
// answers false for lists of different length.
bool sameChips(const std::vector<ScopeEditor::Chip>& a, const std::vector<ScopeEditor::Chip>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.title == y.title && x.count == y.count && x.selected == y.selected && x.color == y.color;
    });
}

// Compares titles by position, so the same tags in another order do not match. A match lets
// renderChips keep its buttons and update them in place.
bool sameTitles(const std::vector<ScopeEditor::Chip>& a, const std::vector<ScopeEditor::Chip>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return x.title == y.title; });
}

}  // namespace

std::unique_ptr<AutosaveTimer> makeAutosaveTimer() { return std::make_unique<QtAutosaveTimer>(); }

// The widgets are built before the signals are connected and before load, because both paths end
// in render, which uses them. The default draft only fills the time until load finds an active
// workspace.
WorkspacePreparationView::WorkspacePreparationView(LibraryEnvironment& environment, QWidget* parent,
                                                   std::unique_ptr<AutosaveTimer> timer)
    : QWidget(parent), environment_(environment), store_(environment.store), storeAlive_(environment.store.lifetime()),
      timer_(timer ? std::move(timer) : makeAutosaveTimer()),
      draft_(ScopeEditor::defaultDraft(ContentModel::localToday())), year_(Day::fy(ContentModel::localToday())),
      rowsTask_(this, environment.store) {
    timer_->timeout = [this] { autosave(); };
    // The two openers are replaceable members, so applyTags and editSelected can be made to open
    // something else. The sheets get the window as their parent, not this view.
    openBulk = [this](const std::set<UUID>& ids) { environment_.screens.bulk(window(), ids)->open(); };
    openEditor = [this](const Transaction& transaction) {
        (new InspectorSheet(environment_, transaction.id, QSize(480, 760), true, window()))->open();
    };
    build();
    // Taken before the signals are connected, so the first change is compared with the list as it
    // stood at the start.
    lastWorkspaces_ = environment_.store.data().workspaces;
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &WorkspacePreparationView::storeChanged);
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this,
            &WorkspacePreparationView::activeChanged);
    load();
}

WorkspacePreparationView::~WorkspacePreparationView() {
    // The timer is silenced before the last write, so a late timeout finds nothing to call in a
    // view that is being taken down.
    timer_->stop();
    timer_->timeout = nullptr;
    // Closing the editor writes its pending valid edits, while the library is still open. The
    // host's environment may already be gone: only the Store is used.
    if (!storeAlive_.expired() && loaded_) flush();
}

// ---- Lifecycle ------------------------------------------------------------------------------

void WorkspacePreparationView::load() {
    // Starts the editor afresh from the active workspace and empties the selection. Callers with
    // edits worth keeping must flush or rebase before coming here, as the draft is replaced.
    const Store& store = environment_.store;
    // Without an active workspace the draft and the year stay as they were; the rows and the
    // widgets are still refreshed.
    if (const auto active = store.activeWorkspace()) {
        draft_.load(active);
        // The year follows the workspace silently: an "All dates" workspace stays all dates.
        year_ = ScopeEditor::loadedYear(store.setup().country, active->from, ContentModel::localToday());
    }
    loaded_ = true;
    selection_.clear();
    refreshRows();
    timer_->start(autosaveDelay);
    render();
}

// Looks the draft's workspace up by id in the library as it is now and returns a copy, or nothing
// once it has been deleted. It reads store_ rather than the environment because the destructor's
// flush passes through here.
std::optional<WorkspaceDefinition> WorkspacePreparationView::storedDraftWorkspace() const {
    const AppData& data = store_.data();
    if (data.workspaces)
        for (const WorkspaceDefinition& stored : *data.workspaces)
            if (stored.id == draft().id) return stored;
    return std::nullopt;
}

void WorkspacePreparationView::flush() {
    // Only the user's own edits are written, onto the workspace as stored now: the editor's
    // copy never undoes a change made elsewhere meanwhile (its tab closed, pinned or moved).
    const auto stored = storedDraftWorkspace();
    // A deleted workspace has nothing stored to merge with, and saving the draft regardless could
    // add it to the library again.
    if (!stored || !draft_.edited()) return;
    // Merged first, so the next test compares the stored workspace with the draft that would
    // really be written, not with an outdated copy.
    draft_.rebase(*stored);
    if (!ScopeDraft::flushWanted(stored, draft())) return;
    // While this is set, storeChanged only notes the new list and activeChanged does nothing.
    // Without it, the save's own signals could reload the draft in the middle of the write.
    writing_ = true;
    // The flag that create passes as true is false here: flush can run for a workspace that is no
    // longer active, and it must not take the selection back.
    const bool saved = store_.saveWorkspace(draft(), false);
    writing_ = false;
    lastWorkspaces_ = store_.data().workspaces;
    // Loading the draft from itself makes the saved state the new starting point for telling
    // edits. After a refused save this is skipped, so the edits still count as pending.
    if (saved) draft_.load(draft());
}

// Runs when the timer fires. Unlike flush it goes through the environment and the active
// workspace, so it belongs to a view that is in use, not to one being destroyed.
void WorkspacePreparationView::autosave() {
    if (!ScopeDraft::autosaveWanted(environment_.store.activeWorkspace(), draft())) return;
    writing_ = true;
    const bool saved = environment_.store.saveWorkspace(draft(), true);
    writing_ = false;
    lastWorkspaces_ = environment_.store.data().workspaces;
    // A refused save keeps the draft and its edits; the next change tries again.
    if (saved) load();
    else render();
}

// Sorts a change into cases: the view's own write, other records only, the draft's workspace no
// longer active, an outside change to a workspace with pending edits, and otherwise a plain
// reload. The order matters, because the later cases rely on the earlier ones having returned.
void WorkspacePreparationView::storeChanged() {
    const auto& workspaces = environment_.store.data().workspaces;
    // Compared before the remembered list is replaced on the next line, which happens even during
    // the view's own write so that the next signal has the right base.
    const bool listChanged = !sameWorkspaces(lastWorkspaces_, workspaces);
    lastWorkspaces_ = workspaces;
    if (writing_) return;
    if (!listChanged) {
        // Other records changed (a bulk retag): the rows and counts follow, the selection stays.
        refreshRows();
        render();
        return;
    }
    const auto active = environment_.store.activeWorkspace();
    const auto stored = storedDraftWorkspace();
    // Compared by id, so a change to the active workspace's other fields goes on to the cases
    // below.
    if (!active || active->id != draft().id) {
        // The draft's workspace is no longer the active one (closed, deleted): its pending
        // edits go onto what is stored now, then the new active workspace is shown.
        if (stored && draft_.edited()) {
            draft_.rebase(*stored);
            flush();
        }
        // Comes after the flush because it replaces the draft with the new active workspace.
        load();
        return;
    }
    // When the edited draft already equals the stored workspace there is nothing left to protect,
    // and the reload below is enough.
    if (draft_.edited() && !(draft() == *active)) {
        // An outside change (the bar above, an undo): keep what the user changed since the load.
        draft_.rebase(*active);
        // Restarts the timer so the merged draft gets saved in its turn, and trims the selection
        // to the new rows where load would empty it.
        draftChanged();
        return;
    }
    load();
}

// Handles a switch of the active workspace. The old draft is written before load replaces it.
void WorkspacePreparationView::activeChanged() {
    if (writing_) return;
    const auto active = environment_.store.activeWorkspace();
    // Choosing the workspace that is already being edited must not reload it, since that would
    // drop the pending edits and the selection.
    if (active && active->id == draft().id) return;
    flush();
    load();
}

void WorkspacePreparationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Reloading then would lose the selection and the pending edits.
    if (event->spontaneous()) return;
    load();
    // load redraws the chips only if they changed, so the columns are fitted to the current width
    // separately.
    layoutChips();
}

void WorkspacePreparationView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Stopped first, so no timeout follows for a hidden view; the pending edits are written now
    // instead.
    timer_->stop();
    flush();
}

// ---- Editing --------------------------------------------------------------------------------

void WorkspacePreparationView::editDraft(const std::function<void(WorkspaceDefinition&)>& edit) {
    // Keeps a copy to compare with, because widgets can report a value the draft already has. Such
    // an edit neither refreshes the rows nor postpones a waiting autosave.
    const WorkspaceDefinition before = draft();
    edit(draft_.edit());
    if (draft() == before) {
        // Redraws even without a change, so a widget showing something else is put back to what
        // the draft holds.
        render();
        return;
    }
    draftChanged();
}

// The common end of a changed draft. Narrower filters can drop selected rows, so the selection is
// trimmed, and restarting the timer counts the delay from the latest change.
void WorkspacePreparationView::draftChanged() {
    refreshRows(true);
    timer_->start(autosaveDelay);
    render();
}

void WorkspacePreparationView::pickYear(int year) {
    // The box reports a pick even when the same year is chosen again; returning here leaves dates
    // alone that were set by hand since.
    if (year == year_) return;
    // Set before editDraft, because the redraw at its end fills the year box from this field.
    year_ = year;
    const Country country = environment_.store.setup().country;
    editDraft([&](WorkspaceDefinition& d) { ScopeEditor::applyYearPick(d, country, year); });
}

// No quarter means the whole of the chosen tax year; the buttons pass 1 to 4.
void WorkspacePreparationView::setPeriod(std::optional<int> quarter) {
    const auto [from, to] = ScopeEditor::period(environment_.store.setup().country, year_, quarter);
    // Both dates change in one edit, so no half-changed period with the new start and the old end
    // is matched, checked or saved. The captures copy the dates because not every compiler lets a
    // lambda capture structured bindings directly.
    editDraft([&, from = from, to = to](WorkspaceDefinition& d) {
        d.from = from;
        d.to = to;
    });
}

void WorkspacePreparationView::toggleTag(const std::string& name) {
    // The old list is moved into the helper and the result assigned back, so the field holds a
    // proper value again before anything reads it.
    editDraft([&](WorkspaceDefinition& d) { d.tags = ScopeEditor::toggleTag(std::move(d.tags), name); });
}

// Narrows the chips shown and nothing else. The text is not part of the draft, so no rows are
// refreshed and no save is due.
void WorkspacePreparationView::setTagSearch(const std::string& text) {
    tagSearchText_ = text;
    render();
}

// The selection needs no change because it holds ids, which stay right when rows change places.
// The order is kept in the view and not in the draft.
void WorkspacePreparationView::setSortOrder(MatchingRows::SortOrder order) {
    sortOrder_ = order;
    refreshRows();
    render();
}

// Changes the selected ids and redraws, which brings the table, its check boxes and the buttons
// into line. No save follows, as the selection is not part of the workspace.
void WorkspacePreparationView::setSelection(std::set<UUID> selection) {
    selection_ = std::move(selection);
    render();
}

// Replaces the selection with the matching rows, so ids selected earlier that no longer match fall
// away.
void WorkspacePreparationView::selectAll() {
    std::vector<UUID> all;
    all.reserve(rows_.size());
    for (const Transaction& t : rows_) all.push_back(t.id);
    setSelection(idSet(std::move(all)));
}

void WorkspacePreparationView::clearSelection() { setSelection({}); }

// The selection can hold ids that are not among the current rows, and a bulk change must reach
// only what the list shows.
std::set<UUID> WorkspacePreparationView::bulkTargets() const { return MatchingRows::trimmed(selection_, rows_); }

void WorkspacePreparationView::applyTags() {
    const auto targets = bulkTargets();
    if (!targets.empty() && openBulk) openBulk(targets);
}

void WorkspacePreparationView::editSelected() {
    // The button is disabled in other cases, but the method can also be called directly.
    if (selection_.size() != 1) return;
    const auto target = MatchingRows::editTarget(rows_, selection_);
    if (!target || !openEditor) return;
    // The library's current copy of the transaction, else the one picked.
    const auto& transactions = environment_.store.data().transactions;
    // The rows are a snapshot that may be older than the library, so the transaction is looked up
    // again by id. If it has been removed meanwhile, the snapshot's copy is used.
    const Transaction* current = transactions.find_if([&](const Transaction& t) { return t.id == target->id; });
    openEditor(current ? *current : *target);
}

// ---- Drawing --------------------------------------------------------------------------------

void WorkspacePreparationView::refreshRows(bool trimSelection) {
    // Ends in one of three ways: the rows shown already fit and at most the selection is trimmed,
    // a short list is sorted and shown at once, or a background run delivers the rows later. In
    // the last case the caller's redraw still shows the old rows.
    const Store& store = environment_.store;
    ScopeFiguresCache& cache = ScopeFiguresCache::of(store);
    // Asks first for rows that are already worked out. Only a library below the limit is filtered
    // on the spot when there are none.
    std::optional<RecordList<Transaction>> unsorted = cache.cachedRows(store, draft());
    if (!unsorted && store.data().transactions.size() < rowsAtOnceBelow) unsorted = cache.rows(store, draft());
    const MatchingRows::SortOrder order = sortOrder_;
    // The same list in the same order needs no model reset, which would clear the table's own
    // selection for nothing.
    if (unsorted && rowsSortedBy_ == order && unsorted->sameList(unsortedRows_) && unsorted->size() == unsortedRows_.size()) {
        // A run still under way was started for an earlier draft or order, and its result would
        // replace rows that are right.
        rowsTask_.cancel();
        // The exchange stands first on purpose: if trimSelection came first and were true, the
        // short-circuit would skip it and leave an old trim request standing.
        if (std::exchange(trimPending_, false) || trimSelection) selection_ = MatchingRows::trimmed(selection_, rows_);
        return;
    }
    // This limit applies to the matching rows, not to the library: a large library whose cached
    // match is short is still shown at once.
    if (unsorted && unsorted->size() < rowsAtOnceBelow) {
        rowsTask_.cancel();
        showRows(*unsorted, order, MatchingRows::sorted(*unsorted, order), std::exchange(trimPending_, false) || trimSelection);
        return;
    }
    // Filtering a library's rows and sorting tens of thousands of them would hold the window.
    using Lists = std::pair<RecordList<Transaction>, RecordList<Transaction>>;
    // A later run replaces this one: the trim asked of either is made when the rows come.
    trimPending_ = trimPending_ || trimSelection;
    // The work is given copies of the draft, the order and the cached rows, because the user can
    // change the first two before it ends.
    rowsTask_.start(
        [scope = draft(), order, unsorted](const AppData& data) {
            // With cached rows at hand only the sorting is left to do.
            RecordList<Transaction> rows = unsorted ? *unsorted : scope.rows(data, false);
            RecordList<Transaction> sorted = MatchingRows::sorted(rows, order);
            return Lists{std::move(rows), std::move(sorted)};
        },
        [this, order](Lists& lists) {
            // The trim request is read on arrival and not at the start, so it includes those made
            // for runs that this one replaced.
            showRows(std::move(lists.first), order, std::move(lists.second), std::exchange(trimPending_, false));
            // The callers' own redraw happened before the rows arrived, so another is needed here.
            render();
        });
}

// Replaces the rows and the model's contents, but does not redraw; the callers do that afterwards.
void WorkspacePreparationView::showRows(RecordList<Transaction> unsorted, MatchingRows::SortOrder order,
                                        RecordList<Transaction> sorted, bool trimSelection) {
    // The unsorted list and its order are kept so that refreshRows can tell whether the rows shown
    // still fit.
    unsortedRows_ = std::move(unsorted);
    rowsSortedBy_ = order;
    rows_ = std::move(sorted);
    // A reset clears the table's own selection; the editor's selection is redrawn after it.
    syncingTable_ = true;
    // The reset makes the table report an emptied selection. With syncingTable_ set the handler
    // ignores it; otherwise the selected ids would be lost with each new list.
    model_->setRows(rows_);
    syncingTable_ = false;
    if (trimSelection) selection_ = MatchingRows::trimmed(selection_, rows_);
}

// Creates the widgets once and connects them at the end, so that set-up calls such as opening the
// tags group do not start a redraw while later widgets do not exist yet.
void WorkspacePreparationView::build() {
    // The editor, the matching rows and the note scroll as one page: each list is as tall as
    // what it holds, so no part of the page scrolls inside another.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pageArea_ = new QScrollArea(this);
    pageArea_->setWidgetResizable(true);
    pageArea_->setFrameShape(QFrame::NoFrame);
    pageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(pageArea_);
    auto* body = new QWidget(pageArea_);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(22, 12, 22, 12);
    stack->setSpacing(12);

    editor_ = new QWidget(body);
    auto* editor = editor_;
    auto* editorRows = new QVBoxLayout(editor);
    editorRows->setContentsMargins(0, 0, 0, 0);
    editorRows->setSpacing(12);
    editorRows->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    name_ = new QLineEdit(editor);
    name_->setPlaceholderText(QStringLiteral("Workspace name"));
    name_->setAccessibleName(QStringLiteral("Workspace name"));
    name_->setFixedWidth(180);
    editorRows->addWidget(name_);

    // Period group.
    periodToggle_ = disclosure(editor);
    editorRows->addWidget(periodToggle_);
    periodBody_ = new QWidget(editor);
    auto* period = new QVBoxLayout(periodBody_);
    period->setContentsMargins(18, 0, 0, 0);
    period->setSpacing(10);
    auto* dates = new QHBoxLayout;
    auto* fromLabel = new QLabel(QStringLiteral("From"), periodBody_);
    from_ = new DayPicker(periodBody_);
    from_->setDateForm(environment_.store.setup().dateFormat);
    from_->setAccessibleName(QStringLiteral("From"));
    fromLabel->setBuddy(from_);
    auto* toLabel = new QLabel(QStringLiteral("To"), periodBody_);
    to_ = new DayPicker(periodBody_);
    to_->setDateForm(environment_.store.setup().dateFormat);
    to_->setAccessibleName(QStringLiteral("To"));
    toLabel->setBuddy(to_);
    expensesOnly_ = toggleButton("Expenses only", periodBody_);
    // The list type is spelled out because the widgets have different pointer types, from which
    // the compiler could not deduce one.
    for (QWidget* w : std::initializer_list<QWidget*>{fromLabel, from_, toLabel, to_, expensesOnly_}) dates->addWidget(w);
    dates->addStretch(1);
    period->addLayout(dates);
    auto* years = new QHBoxLayout;
    auto* yearLabel = new QLabel(QStringLiteral("Tax year"), periodBody_);
    yearChoice_ = new QComboBox(periodBody_);
    yearChoice_->setAccessibleName(QStringLiteral("Tax year"));
    yearChoice_->setFixedWidth(210);
    yearLabel->setBuddy(yearChoice_);
    fullYear_ = new QPushButton(QStringLiteral("Full year"), periodBody_);
    years->addWidget(yearLabel);
    years->addWidget(yearChoice_);
    years->addStretch(1);
    period->addLayout(years);
    // The year's parts go on a row of their own: beside the year they would be wider than
    // the smallest window and make the editor scroll sideways.
    auto* parts = new QHBoxLayout;
    parts->addWidget(fullYear_);
    for (int q = 1; q <= 4; ++q) {
        // Added in order, so quarter q stands at index q - 1, which the wiring below relies on.
        quarters_.push_back(new QPushButton(QStringLiteral("Q%1").arg(q), periodBody_));
        parts->addWidget(quarters_.back());
    }
    parts->addStretch(1);
    period->addLayout(parts);
    editorRows->addWidget(periodBody_);

    validation_ = styledLabel("", TextStyle::callout, editor);
    validation_->setStyleSheet(QStringLiteral("color: %1").arg(BrandTheme::critical().name()));
    editorRows->addWidget(validation_);

    // Tags group.
    tagsToggle_ = disclosure(editor);
    // The tags group starts open each time the view is made, while the period group's state is
    // read from the preferences.
    tagsToggle_->setChecked(true);
    editorRows->addWidget(tagsToggle_);
    tagsBody_ = new QWidget(editor);
    auto* tagsColumn = new QVBoxLayout(tagsBody_);
    tagsColumn->setContentsMargins(18, 0, 0, 0);
    tagsColumn->setSpacing(8);
    auto* tagControls = new QHBoxLayout;
    tagSearch_ = new QLineEdit(tagsBody_);
    tagSearch_->setPlaceholderText(QStringLiteral("Find a tag"));
    tagSearch_->setAccessibleName(QStringLiteral("Find a tag"));
    tagSearch_->setFixedWidth(170);
    clearTags_ = new QPushButton(QStringLiteral("Clear tags"), tagsBody_);
    accounts_ = pullDown(tagsBody_);
    includeExcluded_ = toggleButton("Include excluded records", tagsBody_);
    for (QWidget* w : std::initializer_list<QWidget*>{tagSearch_, clearTags_, accounts_, includeExcluded_})
        tagControls->addWidget(w);
    tagControls->addStretch(1);
    tagsColumn->addLayout(tagControls);
    // Every chip shows: the grid is as tall as its rows, at least the height of one.
    chipGrid_ = new QWidget(tagsBody_);
    chipGrid_->setMinimumHeight(38);
    chipGrid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    chipLayout_ = new QGridLayout(chipGrid_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(6);
    chipLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The filter lays the chips out again when the grid's width changes. It can be called before
    // table_ exists, which is why eventFilter tests the pointers first.
    chipGrid_->installEventFilter(this);
    tagsColumn->addWidget(chipGrid_);
    editorRows->addWidget(tagsBody_);

    // Owners, sources, currency.
    auto* filters = new QHBoxLayout;
    owners_ = pullDown(editor);
    sources_ = pullDown(editor);
    auto* currencyLabel = new QLabel(QStringLiteral("Currency"), editor);
    currency_ = new QComboBox(editor);
    currency_->setAccessibleName(QStringLiteral("Currency"));
    currency_->setFixedWidth(240);
    currencyLabel->setBuddy(currency_);
    // The item data holds the value the workspace stores and the text is only for show; both the
    // drawing and the handler go by the data.
    for (const auto& [value, label] : ScopeEditor::currencies()) currency_->addItem(qs(label), qs(value));
    filters->addWidget(owners_);
    filters->addWidget(sources_);
    filters->addWidget(currencyLabel);
    filters->addWidget(currency_);
    filters->addStretch(1);
    editorRows->addLayout(filters);

    taxTools_ = new QCheckBox(QStringLiteral("Include separate tax-tool records"), editor);
    editorRows->addWidget(taxTools_);

    auto* preparationRow = new QHBoxLayout;
    auto* preparationLabel = new QLabel(QStringLiteral("Preparation type"), editor);
    preparation_ = new QComboBox(editor);
    preparation_->setAccessibleName(QStringLiteral("Preparation type"));
    preparation_->setFixedWidth(350);
    preparationLabel->setBuddy(preparation_);
    for (const auto& [value, label] : ScopeEditor::preparationTypes()) preparation_->addItem(qs(label), qs(value));
    preparationRow->addWidget(preparationLabel);
    preparationRow->addWidget(preparation_);
    preparationRow->addStretch(1);
    editorRows->addLayout(preparationRow);

    auto* status = new QHBoxLayout;
    saveState_ = styledLabel("", TextStyle::callout, editor);
    makeSecondary(saveState_);
    // One line, cut with "…" where the row is narrow: shown on a chip click, the hint must
    // neither widen nor heighten the editor, either of which moves every chip under the pointer.
    pending_ = new ElidedText(editor);
    pending_->setText(QString::fromUtf8(ScopeEditor::pendingHint));
    pending_->setFont(styledFont(TextStyle::callout));
    QPalette warning = pending_->palette();
    warning.setColor(QPalette::WindowText, BrandTheme::warning());
    pending_->setPalette(warning);
    totals_ = styledLabel("", TextStyle::callout, editor, QFont::Bold);
    // Kept on one line so that a longer text cannot raise the row and push the chips or the table
    // about.
    for (QLabel* label : {saveState_, totals_}) label->setWordWrap(false);
    status->addWidget(saveState_);
    status->addWidget(pending_, 1);
    status->addStretch(1);
    status->addWidget(totals_);
    editorRows->addLayout(status);
    stack->addWidget(editor);

    // Matching rows.
    auto* header = new QHBoxLayout;
    auto* heading = styledLabel("Matching transactions", TextStyle::headline, body);
    heading->setWordWrap(false);
    header->addWidget(heading);
    header->addStretch(1);
    selectAll_ = new QPushButton(QStringLiteral("Select all"), body);
    clearSelection_ = new QPushButton(QStringLiteral("Clear selection"), body);
    applyTags_ = new QPushButton(QString::fromUtf8("Apply tags…"), body);
    edit_ = new QPushButton(QString::fromUtf8("Edit…"), body);
    for (QPushButton* b : {selectAll_, clearSelection_, applyTags_, edit_}) header->addWidget(b);
    stack->addLayout(header);

    model_ = new MatchingRowsModel(this);
    // The model reads the selection through this pointer, so it sees changes as they are made; it
    // still has to be told to repaint, which render does.
    model_->setSelection(&selection_);
    model_->toggled = [this](const UUID& id, bool on) {
        // Works on a copy and passes it to setSelection, so a check box takes the same way through
        // render as other selection changes.
        std::set<UUID> next = selection_;
        if (on) next.insert(id);
        else next.erase(id);
        setSelection(std::move(next));
    };
    table_ = new QTableView(body);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->setWordWrap(false);
    // Sets the rule for the columns in general; the check box and description columns are given
    // their own modes after it.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setSectionResizeMode(MatchingRows::check, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(MatchingRows::check, 28);
    table_->horizontalHeader()->setSectionResizeMode(MatchingRows::description, QHeaderView::Stretch);
    table_->horizontalHeader()->resizeSection(MatchingRows::date, 96);
    // The fixed columns leave the description room in the smallest window, so the table
    // never scrolls sideways there.
    table_->horizontalHeader()->resizeSection(MatchingRows::merchant, 140);
    table_->horizontalHeader()->resizeSection(MatchingRows::amount, 110);
    table_->horizontalHeader()->resizeSection(MatchingRows::tags, 130);
    table_->horizontalHeader()->resizeSection(MatchingRows::tax, 130);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setSortIndicator(MatchingRows::date, Qt::DescendingOrder);
    table_->setAccessibleName(QStringLiteral("Matching transactions"));
    // Every matching row, and room for the hint when there is none.
    growWithContent(table_, 200);
    stack->addWidget(table_);
    // A child of the viewport outside any layout, so it lies over the empty table. Its place is
    // therefore set by hand, in render and when the viewport is resized.
    emptyHint_ = styledLabel("", TextStyle::body, table_->viewport());
    makeSecondary(emptyHint_);
    emptyHint_->setAlignment(Qt::AlignCenter);
    // Lets clicks and scrolling through to the table underneath.
    emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyHint_->setContentsMargins(16, 16, 16, 16);
    // Lets eventFilter take clicks in the check box column before the table does, and keep the
    // hint as large as the viewport.
    table_->viewport()->installEventFilter(this);

    auto* note = styledLabel(ScopeEditor::closingNote, TextStyle::caption, body);
    note->setWordWrap(true);
    makeSecondary(note);
    stack->addWidget(note);
    stack->addStretch(1);
    // Comes after the layout is filled, as QScrollArea asks for the widget's layout to be in place
    // first. The scroll area owns the body from here on.
    pageArea_->setWidget(body);

    // ---- Wiring ----
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited reports typing only, so setting the text in render does not arrive here.
        editDraft([&](WorkspaceDefinition& d) { d.name = text.toStdString(); });
    });
    connect(periodToggle_, &QToolButton::toggled, this, [this](bool open) {
        // The preference is the real state and the button only shows it: render reads the flag
        // back, so it has to be written first.
        environment_.preferences.setFlag(PreferenceKeys::workspacePeriodExpanded.key, open);
        render();
    });
    connect(tagsToggle_, &QToolButton::toggled, this, [this] { render(); });
    connect(from_, &DayPicker::dayCommitted, this, [this](Date day) {
        editDraft([&](WorkspaceDefinition& d) { d.from = Day::text(day); });
    });
    connect(to_, &DayPicker::dayCommitted, this, [this](Date day) {
        editDraft([&](WorkspaceDefinition& d) { d.to = Day::text(day); });
    });
    connect(expensesOnly_, &QPushButton::toggled, this, [this](bool on) {
        editDraft([&](WorkspaceDefinition& d) { d.expensesOnly = on; });
    });
    connect(yearChoice_, &QComboBox::activated, this, [this](int index) {
        // activated comes from a user's choice and not from setCurrentIndex, so filling the box in
        // render does not pick a year.
        if (index >= 0) pickYear(yearChoice_->itemData(index).toInt());
    });
    connect(fullYear_, &QPushButton::clicked, this, [this] { setPeriod(std::nullopt); });
    // The quarter is captured by value, because the loop variable is gone by the time a button is
    // clicked.
    for (int q = 1; q <= 4; ++q) connect(quarters_[std::size_t(q - 1)], &QPushButton::clicked, this, [this, q] { setPeriod(q); });
    connect(tagSearch_, &QLineEdit::textChanged, this, [this](const QString& text) { setTagSearch(text.toStdString()); });
    connect(clearTags_, &QPushButton::clicked, this, [this] { editDraft([](WorkspaceDefinition& d) { d.tags.clear(); }); });
    connect(includeExcluded_, &QPushButton::toggled, this, [this](bool on) {
        editDraft([&](WorkspaceDefinition& d) { d.includeExcluded = on; });
    });
    // Filled on opening, so the entries and their check marks follow the library and the draft at
    // that moment.
    connect(accounts_->menu(), &QMenu::aboutToShow, this, [this] { fillMenu(accounts_, accountsMenu); });
    connect(owners_->menu(), &QMenu::aboutToShow, this, [this] { fillMenu(owners_, ownersMenu); });
    connect(sources_->menu(), &QMenu::aboutToShow, this, [this] { fillMenu(sources_, sourcesMenu); });
    connect(currency_, &QComboBox::activated, this, [this](int index) {
        const std::string value = currency_->itemData(index).toString().toStdString();
        // An entry with empty data stands for having no currency filter and is stored as an absent
        // value, not as empty text.
        editDraft([&](WorkspaceDefinition& d) { d.currency = value.empty() ? std::nullopt : std::optional(value); });
    });
    connect(taxTools_, &QCheckBox::toggled, this, [this](bool on) {
        editDraft([&](WorkspaceDefinition& d) { d.includeTaxTools = on; });
    });
    connect(preparation_, &QComboBox::activated, this, [this](int index) {
        const std::string value = preparation_->itemData(index).toString().toStdString();
        editDraft([&](WorkspaceDefinition& d) { d.kind = value; });
    });
    connect(selectAll_, &QPushButton::clicked, this, &WorkspacePreparationView::selectAll);
    connect(clearSelection_, &QPushButton::clicked, this, &WorkspacePreparationView::clearSelection);
    connect(applyTags_, &QPushButton::clicked, this, &WorkspacePreparationView::applyTags);
    connect(edit_, &QPushButton::clicked, this, &WorkspacePreparationView::editSelected);
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The check box column cannot be sorted by. The upper bound keeps the cast below within
        // the known columns.
        if (section <= MatchingRows::check || section >= MatchingRows::columnCount) return;
        MatchingRows::SortOrder next{MatchingRows::Column(section), false};
        // A newly clicked column starts ascending, and a second click on it turns the order round.
        // Sorted by date descending, a click on date gives ascending, and a click on amount then
        // gives amount ascending.
        if (sortOrder_.column == next.column) next.descending = !sortOrder_.descending;
        setSortOrder(next);
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Changes made by showRows and render are echoes of the selected ids and not choices of
        // the user.
        if (syncingTable_) return;
        // Rows the table shows follow its selection; selected rows it no longer shows stay.
        std::vector<UUID> kept;
        // Starts from the ids selected before, takes out those the table shows and adds the rows
        // selected now. With A, B and X selected, rows A, B and C shown and C picked in the table,
        // X is kept and the result is C and X.
        for (const UUID& id : selection_) kept.push_back(id);
        std::set<UUID> shown = [&] {
            std::vector<UUID> ids;
            ids.reserve(rows_.size());
            for (const Transaction& t : rows_) ids.push_back(t.id);
            return idSet(std::move(ids));
        }();
        std::erase_if(kept, [&](const UUID& id) { return shown.contains(id); });
        RowSelection::forEachRow(table_->selectionModel()->selection(), rows_.size(),
                                 [&](std::size_t row) { kept.push_back(rows_[row].id); });
        std::set<UUID> next = idSet(std::move(kept));
        // Stops when the table says nothing new, which spares a redraw of the whole view.
        if (next != selection_) setSelection(std::move(next));
    });
}

void WorkspacePreparationView::fillMenu(QPushButton* button, int which) {
    QMenu* menu = button->menu();
    // Removes the entries of the last opening, together with their connections, before the list is
    // built again.
    menu->clear();
    const AppData& data = environment_.store.data();
    if (which == accountsMenu) {
        menu->addAction(QStringLiteral("All accounts"), this, [this] { editDraft([](WorkspaceDefinition& d) { d.accounts.clear(); }); });
        for (const std::string& account : ScopeFiguresCache::of(environment_.store).library(environment_.store).accounts) {
            QAction* entry = menu->addAction(literal(account));
            entry->setCheckable(true);
            // Checked before the signal is connected, so showing the current state does not count
            // as an edit.
            entry->setChecked(std::find(draft().accounts.begin(), draft().accounts.end(), account) != draft().accounts.end());
            // The account is captured by value: the entry is used after this method has returned
            // and the loop's reference is gone.
            connect(entry, &QAction::toggled, this, [this, account](bool on) {
                editDraft([&](WorkspaceDefinition& d) { d.accounts = ScopeBar::toggleAccount(std::move(d.accounts), account, on); });
            });
        }
        return;
    }
    const bool owners = which == ownersMenu;
    menu->addAction(owners ? QStringLiteral("All owners") : QStringLiteral("All financial sources"), this, [this, owners] {
        // Choosing "All" stores an empty list rather than removing it; the button's title counts
        // an absent and an empty list alike as 0.
        editDraft([&](WorkspaceDefinition& d) { (owners ? d.ownerIDs : d.sourceIDs) = std::vector<UUID>{}; });
    });
    // Shared by owners and sources. It is called only within this method and so may use
    // references, while the handler inside keeps its own copies of the id and the kind.
    const auto add = [&](const UUID& id, const std::string& name) {
        const auto& listed = owners ? draft().ownerIDs : draft().sourceIDs;
        QAction* entry = menu->addAction(literal(name));
        entry->setCheckable(true);
        // An absent list means no filter, so no entry is checked.
        entry->setChecked(listed && std::find(listed->begin(), listed->end(), id) != listed->end());
        connect(entry, &QAction::toggled, this, [this, id, owners](bool on) {
            editDraft([&](WorkspaceDefinition& d) {
                auto& ids = owners ? d.ownerIDs : d.sourceIDs;
                ids = ScopeEditor::toggleID(ids, id, on);
            });
        });
    };
    const WorkflowData& workflow = data.workflowOrDefault();
    if (owners)
        for (const OwnerEntity& owner : workflow.owners) add(owner.id, owner.name);
    else
        for (const FinancialSource& source : workflow.sources) add(source.id, source.name);
}

// Draws the whole view from the draft, the rows, the selection and the setup. It is called after
// nearly any change and must not edit the draft, so the widgets that would report a programmatic
// change are blocked while they are set.
void WorkspacePreparationView::render() {
    const Store& store = environment_.store;
    const WorkspaceDefinition& d = draft();
    const Country country = store.setup().country;

    // Set only when it differs, because setting the text moves the cursor to the end, which would
    // disturb someone typing in the middle of the name.
    if (name_->text().toStdString() != d.name) {
        const QSignalBlocker quiet(name_);
        name_->setText(qs(d.name));
    }
    const bool periodOpen = PreferenceKeys::workspacePeriodExpanded.read(environment_.preferences);
    {
        // Without the block, the toggle would write the preference again and call render from
        // within render.
        const QSignalBlocker quiet(periodToggle_);
        periodToggle_->setChecked(periodOpen);
    }
    periodToggle_->setText(qs(ScopeEditor::periodLabel(d)));
    periodToggle_->setArrowType(periodOpen ? Qt::DownArrow : Qt::RightArrow);
    periodBody_->setVisible(periodOpen);
    // Programmatic sets never report a day, so drawing the draft writes nothing.
    ScopeBar::showDay(*from_, d.from);
    ScopeBar::showDay(*to_, d.to);
    {
        const QSignalBlocker quiet(expensesOnly_);
        expensesOnly_->setChecked(d.expensesOnly);
    }
    {
        const QSignalBlocker quiet(yearChoice_);
        // The years on offer depend on the chosen year and the library, so the box is refilled at
        // each redraw and the choice found again by its data.
        const auto years = ScopeEditor::availableYears(country, year_, ContentModel::localToday(),
                                                       ScopeFiguresCache::of(store).library(store));
        yearChoice_->clear();
        for (const int y : years) yearChoice_->addItem(qs(ScopeEditor::yearLabel(country, y)), y);
        yearChoice_->setCurrentIndex(yearChoice_->findData(year_));
    }
    const auto invalid = ScopeEditor::validation(d);
    validation_->setText(qs(invalid.value_or("")));
    validation_->setVisible(invalid.has_value());

    tagsToggle_->setText(qs(ScopeEditor::tagsLabel(d)));
    tagsToggle_->setArrowType(tagsToggle_->isChecked() ? Qt::DownArrow : Qt::RightArrow);
    tagsBody_->setVisible(tagsToggle_->isChecked());
    accounts_->setText(qs(ScopeEditor::menuTitle(d.accounts.size(), "All accounts", " accounts")));
    {
        const QSignalBlocker quiet(includeExcluded_);
        includeExcluded_->setChecked(d.includeExcluded);
    }
    renderChips();

    owners_->setText(qs(ScopeEditor::menuTitle(d.ownerIDs ? d.ownerIDs->size() : 0, "All owners", " owners")));
    sources_->setText(
        qs(ScopeEditor::menuTitle(d.sourceIDs ? d.sourceIDs->size() : 0, "All financial sources", " financial sources")));
    {
        const QSignalBlocker quiet(currency_);
        // The reverse of the handler: an absent currency is looked up as empty data. A value that
        // is not in the list leaves the box without a choice.
        currency_->setCurrentIndex(currency_->findData(qs(d.currency.value_or(""))));
    }
    {
        const QSignalBlocker quiet(taxTools_);
        taxTools_->setChecked(d.includeTaxTools.value_or(false));
    }
    {
        const QSignalBlocker quiet(preparation_);
        preparation_->setCurrentIndex(preparation_->findData(qs(ScopeEditor::preparationTypeShown(d))));
    }

    // Compares the draft with the workspace as stored; the pending hint below shows for any state
    // other than saved.
    const std::string state = ScopeEditor::saveState(store.activeWorkspace(), d);
    saveState_->setText(qs(state));
    pending_->setVisible(state != ScopeEditor::saved);
    totals_->setText(qs(ScopeEditor::totalsText(rows_, d.currency, store.setup().currency)));

    const auto header = MatchingRows::header(rows_, selection_);
    selectAll_->setEnabled(header.selectAll);
    clearSelection_->setEnabled(header.clearSelection);
    applyTags_->setEnabled(header.applyTags);
    edit_->setEnabled(header.edit);
    emptyHint_->setText(qs(ScopeEditor::emptyHint(d)));
    // While a background run is under way, an empty list may only mean that the rows have not come
    // yet, so the hint waits.
    emptyHint_->setVisible(rows_.empty() && !rowsTask_.running());
    emptyHint_->setGeometry(table_->viewport()->rect());
    table_->horizontalHeader()->setSortIndicator(sortOrder_.column,
                                                 sortOrder_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);

    // The table's own selection shows the selected rows it holds.
    syncingTable_ = true;
    // The table is given the selected ids as row ranges in the current order. With nothing
    // selected, the walk over the rows is skipped.
    RowSelection::show(*table_, selection_.empty() ? QItemSelection()
                                                   : RowSelection::ranges(*model_, [&](std::size_t row) {
                                                         return selection_.count(rows_[row].id) > 0;
                                                     }));
    syncingTable_ = false;
    // The model looks at the selection through a pointer and cannot notice a change, so it is told
    // here to show the check boxes anew.
    model_->selectionChanged();
}

// Picks the cheapest of three ways: nothing when the chips look the same, an update of the buttons
// in place when only their state changed, or new buttons when the tags or their order differ.
void WorkspacePreparationView::renderChips() {
    const Store& store = environment_.store;
    auto chips = ScopeEditor::tagChips(ScopeFiguresCache::of(store).tags(store), store.data().tags, draft(), tagSearchText_);
    if (!chipButtons_.empty() && sameChips(chips, shownChips_)) return;
    // The same tags in the same order: each chip shows its new state where it stands. Made
    // anew, the clicked chip would vanish from under the pointer with the keyboard focus,
    // and the editor would scroll to wherever the focus went.
    if (sameTitles(chips, shownChips_)) {
        // shownChips_ is replaced together with the buttons, so matching titles mean that index i
        // names the same tag in both lists.
        for (std::size_t i = 0; i < chips.size(); ++i) chipButtons_[i]->setState(chips[i].count, chips[i].selected, chips[i].color);
        shownChips_ = std::move(chips);
        return;
    }
    // Remembers the focused chip by its title, since the button itself is about to go; the new
    // button for that tag gets the focus back if the tag is still listed.
    std::optional<std::string> focused;
    for (WorkspaceTagButton* button : chipButtons_) {
        if (button->hasFocus()) focused = button->title();
        // Hidden now and deleted later, because this can run inside the clicked button's own
        // callback by way of toggleTag, and deleting it at once would pull the object from under
        // its caller.
        button->hide();
        button->deleteLater();
    }
    chipButtons_.clear();
    for (const ScopeEditor::Chip& chip : chips) {
        const std::string name = chip.title;
        auto* button = new WorkspaceTagButton(chip.title, chip.count, chip.selected, chip.color,
                                              [this, name] { toggleTag(name); }, chipGrid_);
        chipButtons_.push_back(button);
        if (focused && *focused == name) button->setFocus(Qt::OtherFocusReason);
    }
    shownChips_ = std::move(chips);
    // No layout has 0 columns, so this forces layoutChips past its early return even if the number
    // of chips happens to be unchanged.
    chipColumns_ = 0;
    layoutChips();
}

void WorkspacePreparationView::layoutChips() {
    // Counts 151 for a chip, the 145 used as the least width plus the layout's spacing of 6. A
    // width of 800 gives 5 columns, so the sixth chip, index 5, starts the second row. At 145 the
    // division gives 0, which the second maximum raises to 1.
    const int width = std::max(chipGrid_->width(), 145);
    const int columns = std::max(1, width / 151);
    // Resizing brings many events in a row, and most widths between two steps need no new layout.
    if (columns == chipColumns_ && chipLayout_->count() == int(chipButtons_.size())) return;
    // Emptying the layout deletes its items and not the buttons, which belong to the grid and are
    // added again at their new places.
    chipColumns_ = columns;
    while (chipLayout_->count() > 0) delete chipLayout_->takeAt(0);
    for (std::size_t i = 0; i < chipButtons_.size(); ++i)
        chipLayout_->addWidget(chipButtons_[i], int(i) / columns, int(i) % columns);
    for (int c = 0; c < columns; ++c) chipLayout_->setColumnStretch(c, 1);
}

bool WorkspacePreparationView::eventFilter(QObject* watched, QEvent* event) {
    // A click in the check box column switches that row alone, as the check box says; the
    // table's own click would select the row instead of all others.
    if (!table_ || !chipGrid_) return QWidget::eventFilter(watched, event);
    // Press, release and double click are all caught for the check box column, since the table
    // could act on any of them.
    if (watched == table_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = table_->indexAt(mouse->position().toPoint());
        if (index.isValid() && index.column() == MatchingRows::check) {
            // Only the left press switches the row. The row is checked against rows_ before it is
            // used as an index.
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
                std::size_t(index.row()) < rows_.size()) {
                const UUID id = rows_[std::size_t(index.row())].id;
                std::set<UUID> next = selection_;
                // erase returns how many ids it removed, so 0 means the row was not selected and
                // is added instead.
                if (!next.erase(id)) next.insert(id);
                setSelection(std::move(next));
            }
            // Ends the event here, so the table does not replace the selection with this one row.
            return true;
        }
    }
    // Only reacts to the new size and then passes the event on, so the widgets still handle their
    // own resizing.
    if (event->type() == QEvent::Resize) {
        if (watched == chipGrid_) layoutChips();
        else if (watched == table_->viewport()) emptyHint_->setGeometry(table_->viewport()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace wexlet
