/*
 * Shows a list of transactions as a sortable table with buttons to tag or inspect the selected
 * ones. The view keeps the selection as transaction ids in selection_, apart from the table's own
 * selection, so it survives new rows and sorting. showSelection() carries the ids to the table and
 * readSelection() carries the user's clicks back, with syncing_ keeping the first from setting off
 * the second. The model holds the rows as given and a sorted copy, and the table's row numbers
 * refer to the sorted copy.
 */
#include "workspaces/ScopedRowsView.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "kit/WindowContent.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "kit/Kit.hpp"
#include "kit/IdSelection.hpp"
#include "kit/RowSelection.hpp"
#include "kit/Screens.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/Day.hpp"

namespace wexlet {

namespace ScopedRows {

std::string countText(std::size_t rows) { return std::to_string(rows) + " transactions"; }

// If two owners share an id, the first name is kept, as try_emplace does not overwrite.
std::unordered_map<UUID, std::string> ownerNames(const WorkflowData& workflow) {
    std::unordered_map<UUID, std::string> names;
    for (const OwnerEntity& owner : workflow.owners) names.try_emplace(owner.id, owner.name);
    return names;
}

// An id with no known owner reads the same as no owner at all.
std::string ownerName(const std::unordered_map<UUID, std::string>& owners, const std::optional<UUID>& owner) {
    if (!owner) return "Unassigned";
    const auto it = owners.find(*owner);
    return it == owners.end() ? "Unassigned" : it->second;
}

// With several ids selected this gives the first match in the order of rows, not in the order of
// the table or of the selection.
std::optional<Transaction> inspectTarget(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    for (const Transaction& t : rows)
        if (selection.contains(t.id)) return t;
    return std::nullopt;
}

// Keeps the selected ids that are among the rows: a selection of A, B and X over rows A, B and C
// gives A and B.
std::set<UUID> bulkSelection(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    std::set<UUID> shown;
    if (selection.empty()) return shown;
    for (const Transaction& t : rows)
        if (selection.contains(t.id)) shown.insert(t.id);
    return shown;
}

// Tells whether bulkSelection() would return anything, but stops at the first match and builds no
// set, as it runs at each selection change.
bool applyEnabled(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    for (const Transaction& t : rows)
        if (selection.contains(t.id)) return true;
    return false;
}

// Counts ids without looking at the rows, so openEditor() still has to find the transaction
// itself.
bool inspectEnabled(const std::set<UUID>& selection) { return selection.size() == 1; }

}  // namespace ScopedRows

ScopedRowsModel::ScopedRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

// No key means the column cannot be sorted. Both sort() and the header's indicator handler rely on
// this, so a new sortable column needs its key here.
std::optional<std::string> ScopedRowsModel::sortKey(int column) {
    switch (column) {
    case dateColumn: return "date";
    case merchantColumn: return "merchant";
    case amountColumn: return "amount";
    case tagsColumn: return "tags";
    case statusColumn: return "status";
    default: return std::nullopt;
    }
}

// The rows change between the begin and end calls, so the view drops its old indexes. The current
// sort column and order are kept and applied to the new rows. Owner names are rebuilt as well,
// since they come from the same library state.
void ScopedRowsModel::setRows(const RecordList<Transaction>& rows, const WorkflowData& workflow) {
    beginResetModel();
    rows_ = rows;
    owners_ = ScopedRows::ownerNames(workflow);
    resort();
    endResetModel();
}

void ScopedRowsModel::resort() {
    // The key is read without a check, which holds because sort() refuses a column without one
    // before it is stored in sortColumn_.
    shown_ = ContentModel::sortedRows(rows_, *sortKey(sortColumn_), order_ == Qt::DescendingOrder);
}

void ScopedRowsModel::sort(int column, Qt::SortOrder order) {
    // "Owner" cannot be sorted: the table keeps its order.
    if (!sortKey(column) || (column == sortColumn_ && order == order_)) return;
    // Must come before shown_ changes, so that views can save their positions as persistent
    // indexes while the old row numbers still hold.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The old order is kept because the persistent indexes below still carry row numbers from it.
    const RecordList<Transaction> before = shown_;
    sortColumn_ = column;
    order_ = order;
    resort();
    // The view's selection and current row follow their transactions to the new places.
    std::unordered_map<UUID, int> places;
    // Maps each id to its new row. A transaction that moves from row 0 to row 7 has its index (0,
    // 2) replaced by (7, 2). The lookup with at() needs every id of the old order to be present in
    // the new one.
    for (std::size_t i = 0; i < shown_.size(); ++i) places.emplace(shown_[i].id, static_cast<int>(i));
    const QModelIndexList old = persistentIndexList();
    QModelIndexList now;
    for (const QModelIndex& index : old)
        now.append(index.isValid() && std::size_t(index.row()) < before.size()
                       ? this->index(places.at(before[static_cast<std::size_t>(index.row())].id), index.column())
                       : QModelIndex());
    changePersistentIndexList(old, now);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A table has no children, so a valid parent has no rows; the same goes for columns.
int ScopedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

int ScopedRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

Qt::ItemFlags ScopedRowsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant ScopedRowsModel::data(const QModelIndex& index, int role) const {
    // The default argument makes rowCount() the number of shown rows, so an index left from a
    // longer list gives an empty value instead of reading past the end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Transaction& t = shown_[static_cast<std::size_t>(index.row())];
    // Answered for any column, so a caller can get the transaction's id from whichever cell it
    // has.
    if (role == idRole) return qs(t.id.text());
    if (role == Qt::TextAlignmentRole && index.column() == amountColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
    // The tooltip repeats the cell's text, which lets the user read a value that is cut by the
    // column width.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case dateColumn: return qs(Day::text(t.date()));
    case merchantColumn: return qs(t.merchant);
    case ownerColumn: return qs(ScopedRows::ownerName(owners_, t.ownerID));
    case amountColumn: return qs(TransactionsModel::amountText(t));
    case tagsColumn: return qs(t.sortableTags());
    case statusColumn: return qs(t.sortableStatus());
    default: return {};
    }
}

QVariant ScopedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The titles stand in the order of the column constants, and columns must not exceed their
    // number.
    static const char* const titles[] = {"Date", "Merchant", "Owner", "Amount", "Tags", "Status"};
    return section >= 0 && section < columns ? QString::fromUtf8(titles[section]) : QVariant();
}

ScopedRowsView::ScopedRowsView(LibraryEnvironment& environment, const RecordList<Transaction>& rows,
                               std::optional<std::string> filterLabel, std::function<void()> clear, QWidget* parent)
    : QWidget(parent), environment_(environment), clear_(std::move(clear)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 0, 22, 0);
    auto* header = new QHBoxLayout;
    count_ = styledLabel("", TextStyle::headline, this);
    count_->setWordWrap(false);
    header->addWidget(count_);
    filter_ = styledLabel("", TextStyle::callout, this);
    filter_->setWordWrap(false);
    header->addWidget(filter_);
    clearButton_ = new QPushButton(QStringLiteral("Clear tag filter"), this);
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        if (clear_) clear_();
    });
    header->addWidget(clearButton_);
    header->addStretch(1);
    selectAll_ = new QPushButton(QStringLiteral("Select all"), this);
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        std::vector<UUID> all;
        all.reserve(rows_.size());
        // Takes all rows given to the view, not just those scrolled into sight. setSelection()
        // then marks them in the table.
        for (const Transaction& t : rows_) all.push_back(t.id);
        setSelection(idSet(std::move(all)));
    });
    header->addWidget(selectAll_);
    apply_ = new QPushButton(QStringLiteral("Apply tags…"), this);
    connect(apply_, &QPushButton::clicked, this, &ScopedRowsView::openBulk);
    header->addWidget(apply_);
    inspect_ = new QPushButton(QStringLiteral("Inspect…"), this);
    connect(inspect_, &QPushButton::clicked, this, &ScopedRowsView::openEditor);
    header->addWidget(inspect_);
    column->addLayout(header);

    model_ = new ScopedRowsModel(this);
    table_ = new QTableView(this);
    // setModel() gives the table its selection model, so it must come before the connection to
    // selectionModel() below.
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSortingEnabled(true);
    table_->sortByColumn(ScopedRowsModel::dateColumn, Qt::DescendingOrder);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(ScopedRowsModel::merchantColumn, QHeaderView::Stretch);
    // Tags share the spare width with the merchant rather than being cut beside an empty one.
    table_->horizontalHeader()->setSectionResizeMode(ScopedRowsModel::tagsColumn, QHeaderView::Stretch);
    table_->setWordWrap(false);
    // A click on "Owner" leaves the indicator on the column the rows are sorted by.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder) {
        // The model has refused such a column in sort(), so its sortColumn() and sortOrder() still
        // describe the rows on screen.
        if (ScopedRowsModel::sortKey(section)) return;
        // Setting the indicator back would send sortIndicatorChanged again and make the table sort
        // once more; the blocker lasts until the handler ends.
        const QSignalBlocker quiet(table_->horizontalHeader());
        table_->horizontalHeader()->setSortIndicator(model_->sortColumn(), model_->sortOrder());
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ScopedRowsView::readSelection);
    // After a sort the selection is drawn again from the ids, so it does not depend on row
    // numbers.
    connect(model_, &QAbstractItemModel::layoutChanged, this, &ScopedRowsView::showSelection);
    column->addWidget(table_, 1);
    // Comes last because setRows() uses the labels, the button, the model and the table made
    // above.
    setRows(rows, std::move(filterLabel));
}

void ScopedRowsView::setRows(const RecordList<Transaction>& rows, std::optional<std::string> filterLabel) {
    rows_ = rows;
    // The model's reset clears the table's selection without a selectionChanged signal, so
    // selection_ is untouched and can be shown again below.
    model_->setRows(rows_, environment_.store.data().workflowOrDefault());
    count_->setText(qs(ScopedRows::countText(rows_.size())));
    filter_->setText(qs(filterLabel.value_or("")));
    // The presence of a label decides, not its text, and the label and its clear button appear and
    // vanish together.
    filter_->setVisible(filterLabel.has_value());
    clearButton_->setVisible(filterLabel.has_value());
    // The selection outlives new rows (ids no longer shown stay selected, but only shown rows
    // reach the bulk sheet).
    showSelection();
}

void ScopedRowsView::setSelection(const std::set<UUID>& selection) {
    selection_ = selection;
    showSelection();
}

void ScopedRowsView::showSelection() {
    // Selecting in the table calls readSelection() straight away. Without this flag, a selection
    // of A and X over rows holding just A would be read back as A, and X would be lost.
    syncing_ = true;
    const auto& shown = model_->shown();
    // An empty selection is passed on directly, which saves testing each row.
    RowSelection::show(*table_, selection_.empty() ? QItemSelection()
                                                   : RowSelection::ranges(*model_, [&](std::size_t row) {
                                                         return selection_.contains(shown[row].id);
                                                     }));
    syncing_ = false;
    // readSelection() returned early during the update, so the buttons are refreshed here.
    refreshHeader();
}

// Replaces selection_ as a whole, so a click by the user also drops ids that were kept for rows
// not shown.
void ScopedRowsView::readSelection() {
    if (syncing_) return;
    // The user selected in the table: the selection is what the table shows selected.
    std::vector<UUID> chosen;
    const auto& shown = model_->shown();
    // Row numbers from the table are positions in shown(), the sorted list; looking them up in
    // rows_ would pick other transactions.
    RowSelection::forEachRow(table_->selectionModel()->selection(), shown.size(),
                             [&](std::size_t row) { chosen.push_back(shown[row].id); });
    selection_ = idSet(std::move(chosen));
    refreshHeader();
}

void ScopedRowsView::refreshHeader() {
    // Both buttons depend on selection_ and the first on rows_ too, so this must run after either
    // one changes.
    apply_->setEnabled(ScopedRows::applyEnabled(rows_, selection_));
    inspect_->setEnabled(ScopedRows::inspectEnabled(selection_));
}

void ScopedRowsView::openBulk() {
    const std::set<UUID> ids = ScopedRows::bulkSelection(rows_, selection_);
    // Nothing opens when none of the selected ids is among the rows, or while an earlier sheet is
    // still visible.
    if (ids.empty() || (bulk_ && bulk_->isVisible())) return;
    bulk_ = environment_.screens.bulk(window(), ids);
    bulk_->setAttribute(Qt::WA_DeleteOnClose);
    bulk_->open();
}

void ScopedRowsView::openEditor() {
    const auto target = ScopedRows::inspectTarget(rows_, selection_);
    if (!target || (editor_ && editor_->isVisible())) return;
    // The sheet gets the id and the environment, not the copy of the transaction found above.
    editor_ = new InspectorSheet(environment_, target->id, QSize(480, 800), true, window());
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->open();
}

}  // namespace wexlet
