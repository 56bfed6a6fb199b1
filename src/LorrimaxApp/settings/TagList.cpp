/*
 * Gathers a library's tags into one sorted list with use counts, shows them in a table with
 * painted buttons, and turns clicks and keys into edit, merge and delete steps. A new data
 * revision in the store leads to refresh(), which hands the library to the table model. The model
 * keeps the whole list and, apart from it, the positions the search lets through, so typing never
 * rebuilds the tags. The delegate paints and hit-tests with the same two rectangles and reports a
 * shown row, which tagAt() turns back into a tag.
 */
#include "settings/TagList.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/RowKeys.hpp"
#include "platform/SymbolIcons.hpp"
#include "settings/TagEditor.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace TagListModel {

// The id depends on the name alone, so a name without a record keeps its id from one listing to
// the next and mergeTargets() can leave that row out by id. Needs at least 32 hex digits from
// digest(); the cuts at 0, 8, 12, 16 and 20 use them without a gap and ignore the rest.
UUID madeUpID(const std::string& name) {
    const std::string hex = digest(name);
    const std::string text =
        hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
    return *UUID::parse(text);
}

// Also the base of the made-up tags in listing(), so a name without a record looks like a tag
// nobody has styled yet.
Tag newTag() {
    Tag tag;
    tag.color = "blue";
    tag.icon = "tag";
    return tag;
}

// Collects each name in use into one map, adds a made-up tag for those without a record, then
// sorts the whole by position. The views in the map point into the library and into ruleNames, so
// both must stay unchanged until the names are copied out.
Listing listing(const AppData& library) {
    // One pass over the transactions gives both the counts and the names in use; the names
    // are views into the library until the few distinct ones are copied out.
    std::unordered_map<std::string_view, std::int64_t> used;
    // Room to avoid early rehashing, not a limit on the number of names.
    used.reserve(256);
    std::vector<std::string_view> seen;
    for (const Transaction& t : library.transactions) {
        seen.clear();
        for (const std::string& name : t.tags) {
            // A name repeated within one transaction counts once: tags "food", "food", "rent" add
            // 1 to "food" and 1 to "rent".
            if (std::find(seen.begin(), seen.end(), std::string_view(name)) != seen.end()) continue;
            seen.emplace_back(name);
            ++used[name];
        }
    }
    // try_emplace leaves a name that is already there alone: one counted 5 times stays at 5, one
    // found only on receipts enters with 0 and so still gets a row.
    for (const Receipt& r : library.receipts)
        for (const std::string& name : r.tags) used.try_emplace(name, 0);
    // csvTags() yields strings that nothing else keeps, so they are stored here. The views are
    // taken in a second loop, once the vector has stopped growing: growth moves the strings, and a
    // short string's characters move with it.
    std::vector<std::string> ruleNames;
    for (const Rule& rule : library.rules)
        for (std::string& name : csvTags(rule.addTags)) ruleNames.push_back(std::move(name));
    for (const std::string& name : ruleNames) used.try_emplace(name, 0);

    Listing out;
    out.counts.reserve(used.size());
    // Names with a count of zero are left out, as countOf() answers 0 for a missing name. The keys
    // become owned strings because the listing outlives the views.
    for (const auto& [name, count] : used)
        if (count > 0) out.counts.emplace(std::string(name), count);

    std::vector<Tag> all(library.tags.begin(), library.tags.end());
    std::unordered_set<std::string_view> recorded;
    // These views point into the library's records and not into `all`, whose strings may move when
    // the made-up tags are appended.
    for (const Tag& tag : library.tags) recorded.insert(tag.name);
    std::vector<std::string> names;
    for (const auto& entry : used)
        if (!recorded.count(entry.first)) names.emplace_back(entry.first);
    // A hash map has no fixed order. Sorting here makes names that tie in the final stable sort
    // come out the same way each time.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
    for (std::string& name : names) {
        Tag tag = newTag();
        // The id is taken before the next line moves the name away.
        tag.id = madeUpID(name);
        tag.name = std::move(name);
        all.push_back(std::move(tag));
    }

    // Each name is collated once; the sort then compares ranks.
    std::vector<std::string_view> texts;
    // The views are taken once `all` is complete, and the ranks are ready before the tags are
    // moved out at the end.
    texts.reserve(all.size());
    for (const Tag& tag : all) texts.emplace_back(tag.name);
    const std::vector<std::uint32_t> ranks = Text::standardRanks(texts);
    // Positions are sorted instead of the tags, because ranks[i] belongs to all[i] as it stands
    // now.
    std::vector<std::size_t> order(all.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A pinned tag with order 5 comes before an unpinned one with order 0; with equal pins, order
    // 1 comes before order 2, and only equal orders look at the name. Full ties keep the order of
    // `all`, where records stand before made-up tags.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (all[a].pinned != all[b].pinned) return all[a].pinned;
        if (all[a].order != all[b].order) return all[a].order < all[b].order;
        return ranks[a] < ranks[b];
    });
    out.tags.reserve(all.size());
    // Each position occurs once in `order`, so no tag is moved from twice.
    for (const std::size_t i : order) out.tags.push_back(std::move(all[i]));
    return out;
}

// Runs the full pass and drops the counts; a caller that needs both halves takes listing() once,
// as setLibrary() does.
std::vector<Tag> tags(const AppData& library) { return listing(library).tags; }

std::unordered_map<std::string, std::int64_t> counts(const AppData& library) { return listing(library).counts; }

// The positions rise, so the shown rows keep the list's order. They hold only for the vector
// passed in and must be worked out again when it is replaced.
std::vector<std::size_t> filtered(const std::vector<Tag>& tags, const std::string& search) {
    std::vector<std::size_t> shown;
    shown.reserve(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (search.empty() || Text::localizedContains(tags[i].name, search)) shown.push_back(i);
    return shown;
}

// Compares ids and not names, so another record with the same name is still offered.
std::vector<Tag> mergeTargets(const std::vector<Tag>& tags, const Tag& row) {
    std::vector<Tag> targets;
    for (const Tag& tag : tags)
        if (tag.id != row.id) targets.push_back(tag);
    return targets;
}

}  // namespace TagListModel

// The search text survives a new library. shown_ is worked out last, from the new tags_, since the
// old positions could point past the end of the new list.
void TagTableModel::setLibrary(const AppData& library) {
    beginResetModel();
    TagListModel::Listing listed = TagListModel::listing(library);
    tags_ = std::move(listed.tags);
    counts_ = std::move(listed.counts);
    shown_ = TagListModel::filtered(tags_, search_);
    endResetModel();
}

void TagTableModel::setSearch(const std::string& search) {
    // An unchanged text skips the reset, which would clear the view's selection.
    if (search == search_) return;
    beginResetModel();
    search_ = search;
    shown_ = TagListModel::filtered(tags_, search_);
    endResetModel();
}

std::int64_t TagTableModel::countOf(const std::string& name) const {
    const auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

// The table is flat: a valid parent is a cell, and cells have no rows or columns below them.
int TagTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }
int TagTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TagTableModel::data(const QModelIndex& index, int role) const {
    // tagAt() indexes without a check of its own, so rows out of range end here.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Tag& tag = tagAt(index.row());
    switch (index.column()) {
        case tagColumn:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(tag.name);
            if (role == colorRole) return tagTint(tag.color);
            // A tag without a symbol of its own shows the tag symbol.
            if (role == iconRole) return tag.icon.empty() ? QStringLiteral("tag") : qs(tag.icon);
            return {};
        case countColumn:
            if (role == Qt::DisplayRole) return QLocale().toString(qlonglong(countOf(tag.name)));
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        // The buttons are painted by the delegate, so the model supplies words for this cell only
        // to assistive tools.
        default:
            if (role == Qt::AccessibleTextRole) return QStringLiteral("Edit…, More");
            return {};
    }
}

QVariant TagTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case tagColumn: return QStringLiteral("Tag");
        case countColumn: return QStringLiteral("Transactions");
        default: return QStringLiteral("Actions");
    }
}

namespace {

constexpr int buttonGap = 6;

// Draws a button from a hand-filled style option, as no button widget stands behind it. The
// palette and font measures come from the cell, and the application's style steps in when the
// option names no widget.
void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect, const QString& text,
                 bool menu) {
    QStyleOptionButton button;
    button.rect = rect;
    button.text = text;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    if (!menu) return;
    // The menu arrow is drawn here: styles draw a button's own indicator only for real buttons.
    QStyleOption arrow;
    if (widget) arrow.initFrom(widget);
    arrow.state = QStyle::State_Enabled;
    // A 9 by 9 square, centred in height. In a button covering x 0 to 69 it covers 53 to 61, which
    // leaves 8 pixels free at the right edge.
    arrow.rect = QRect(rect.right() - 16, rect.center().y() - 4, 9, 9);
    arrow.palette = option.palette;
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, widget);
}

}  // namespace

// Two equal buttons with a gap before, between and after them. A cell 165 wide gives (165 - 18) /
// 2 = 73 for each; "Edit…" starts at 6 and "More" at 85.
QRect TagRowDelegate::editRect(const QRect& cell) {
    const int width = (cell.width() - 3 * buttonGap) / 2;
    return {cell.left() + buttonGap, cell.top() + 3, width, cell.height() - 6};
}

// QRect::right() is the last pixel inside the rectangle, so 1 is added before the gap.
QRect TagRowDelegate::moreRect(const QRect& cell) {
    const QRect edit = editRect(cell);
    return {edit.right() + 1 + buttonGap, edit.top(), edit.width(), edit.height()};
}

void TagRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.column() == TagTableModel::actionsColumn) {
        paintButton(painter, option, editRect(option.rect), QStringLiteral("Edit…"), false);
        // The trailing blanks are part of the text's width and keep the word clear of the arrow.
        paintButton(painter, option, moreRect(option.rect).adjusted(0, 0, 0, 0), QStringLiteral("More    "), true);
        return;
    }
    if (index.column() != TagTableModel::tagColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The view uses one painter for many cells, so the pen and font set here must be restored.
    painter->save();
    const QColor tint = index.data(TagTableModel::colorRole).value<QColor>();
    const int iconSize = 16;
    const QRect area = option.rect.adjusted(8, 0, -8, 0);
    // The device's pixel ratio goes along so that the symbol is made for the screen's real
    // resolution.
    const QPixmap icon = SymbolIcons::pixmap(index.data(TagTableModel::iconRole).toString().toStdString(), iconSize, tint,
                                             painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPoint(area.left(), area.center().y() - iconSize / 2), icon);
    painter->setPen(tint);
    painter->setFont(option.font);
    const QRect text = area.adjusted(iconSize + 8, 0, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

// Hit-tests the release against the rectangles paint() uses, so a change to editRect() or
// moreRect() moves picture and click area together. True means the click is used up; a release in
// the gaps goes on to the base class.
bool TagRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (index.column() == TagTableModel::actionsColumn && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (editRect(option.rect).contains(at)) {
            emit editClicked(index.row());
            return true;
        }
        const QRect more = moreRect(option.rect);
        if (more.contains(at)) {
            const QWidget* widget = option.widget;
            emit moreClicked(index.row(), widget ? widget->mapToGlobal(more.bottomLeft()) : mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

TagsView::TagsView(LibraryEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("tagsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Find a tag"));
    search_->setAccessibleName(QStringLiteral("Find a tag"));
    search_->setClearButtonEnabled(true);
    top->addWidget(search_, 1);
    newTag_ = new QPushButton(QStringLiteral("New tag…"), this);
    newTag_->setDefault(true);
    FormParts::makeProminent(newTag_);
    top->addWidget(newTag_);
    column->addLayout(top);
    auto* caption = styledLabel(TagListModel::caption, TextStyle::callout, this);
    caption->setWordWrap(true);
    makeSecondary(caption);
    column->addWidget(caption);

    rows_ = new TagTableModel(this);
    table_ = new QTableView(this);
    table_->setModel(rows_);
    // setItemDelegate() does not take ownership, so the table is made the parent and deletes the
    // delegate.
    auto* delegate = new TagRowDelegate(table_);
    table_->setItemDelegate(delegate);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    // Tags are edited in their own sheet. Mouse releases still reach the delegate's editorEvent()
    // without edit triggers.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(34);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(TagTableModel::tagColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(TagTableModel::countColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(TagTableModel::actionsColumn, QHeaderView::Fixed);
    header->resizeSection(TagTableModel::countColumn, 100);
    // The width is fixed because both buttons are sized from it.
    header->resizeSection(TagTableModel::actionsColumn, 165);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(table_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { rows_->setSearch(text.toStdString()); });
    connect(newTag_, &QPushButton::clicked, this, [this] { openEditor(TagListModel::newTag()); });
    connect(delegate, &TagRowDelegate::editClicked, this, [this](int row) { openEditor(rows_->tagAt(row)); });
    connect(delegate, &TagRowDelegate::moreClicked, this, [this](int row, QPoint at) {
        // popup() returns at once, so the menu lives on the heap and deletes itself when it
        // closes.
        QMenu* menu = moreMenu(rows_->tagAt(row), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    // By keys: Return or Space is the row's "Edit…", the menu key its "Edit…" and "More" items.
    RowKeys::install(table_, {[this](int row) { openEditor(rows_->tagAt(row)); },
                              [this](int row, QWidget* parent) -> QMenu* {
                                  // A copy, since a new library may replace the model's tags while
                                  // the menu is open.
                                  const Tag tag = rows_->tagAt(row);
                                  QMenu* menu = moreMenu(tag, parent);
                                  auto* edit = new QAction(QString::fromUtf8("Edit…"), menu);
                                  connect(edit, &QAction::triggered, this, [this, tag] { openEditor(tag); });
                                  // Placed before the first item; value(0) is null for an empty
                                  // menu, and the action is then appended.
                                  menu->insertAction(menu->actions().value(0), edit);
                                  return menu;
                              }});
    connect(&environment_.storeSignals, &StoreSignals::dataRevisionChanged, this, [this] { refresh(); });
    refresh();
}

// Does nothing while the store's revision is the one already shown, so a repeated signal costs no
// second listing. shownRevision_ starts at -1 so that the constructor's call fills the table.
void TagsView::refresh() {
    if (shownRevision_ == environment_.store.dataRevision()) return;
    shownRevision_ = environment_.store.dataRevision();
    rows_->setLibrary(environment_.store.data());
}

// The sheet belongs to the window and not to this view. editor_ is a QPointer and turns null by
// itself once the sheet is deleted.
void TagsView::openEditor(const Tag& tag) {
    if (editor_) editor_->close();
    editor_ = new TagEditor(environment_, tag, window());
    editor_->open();
}

// Offers targets from the whole list, so a search does not hide them. The actions hold copies of
// both tags and stay valid when the rows are rebuilt; how long the menu lives is up to the caller.
QMenu* TagsView::moreMenu(const Tag& row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QMenu* mergeInto = menu->addMenu(QStringLiteral("Merge into"));
    for (const Tag& target : TagListModel::mergeTargets(rows_->allTags(), row))
        connect(mergeInto->addAction(literal(target.name)), &QAction::triggered, this, [this, row, target] { merge(row, target); });
    connect(menu->addAction(QStringLiteral("Delete tag…")), &QAction::triggered, this, [this, row] { requestDelete(row); });
    return menu;
}

// The target travels by name only; requestDelete() makes the same call with no name at all.
bool TagsView::merge(const Tag& row, const Tag& into) {
    return LibrarySteps::start(this, [&](Store::Done done) { return environment_.store.changeTag(row, into.name, true, std::move(done)); });
}

bool TagsView::requestDelete(const Tag& row) {
    Store& store = environment_.store;
    const auto answer = store.panels().alert(Alert{TagListModel::deleteTitle, TagListModel::deleteMessage, {"Delete tag", "Cancel"}, 1, 1});
    // The answer is the position of the chosen button: 0 is "Delete tag", and everything else
    // leaves the library as it is.
    if (answer != std::size_t{0}) return false;
    return LibrarySteps::start(this, [&](Store::Done done) { return store.changeTag(row, std::nullopt, false, std::move(done)); });
}

}  // namespace wexlet
