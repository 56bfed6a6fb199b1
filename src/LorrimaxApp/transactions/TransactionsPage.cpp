/*
 * Shows the transactions list with its filters, merchant panel, selection actions and footer, and
 * ties the selection to the review window. Nearly every user action changes the window's
 * ContentState through act or editFilter, then refresh draws the rows, filter bar, advanced panel
 * and selection from that state, in that order. The listed rows are kept in shown_, and
 * generation_ rises when they change, which tells the cached positions, totals and table selection
 * that they are stale. The selection is a set of ids in the window's state, so it can hold
 * transactions the filter hides; the table's own selection is a mirror of it. A changed selection
 * is noticed at the end of a refresh and opens or closes the review, with flags that stop the two
 * from setting each other off.
 */
#include "transactions/TransactionsPage.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QPointer>
#include <QKeySequence>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "platform/AppPreferences.hpp"
#include "kit/BrandTheme.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/RowSelection.hpp"
#include "kit/WrappingLabel.hpp"
#include "transactions/MerchantGroupingPanel.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// The accent case leaves the switch to share the last return, which also answers for a value
// outside the enumeration. With no default label, a compiler that warns about switches can point
// out a colour added later.
QColor chipColour(TransactionsModel::ChipColour colour) {
    switch (colour) {
    case TransactionsModel::ChipColour::green: return QColor(0x2e, 0x8b, 0x57);
    case TransactionsModel::ChipColour::red: return BrandTheme::critical();
    case TransactionsModel::ChipColour::orange: return QColor(0xd9, 0x7a, 0x1a);
    case TransactionsModel::ChipColour::accent: break;
    }
    return BrandTheme::accent();
}

// The merchant symbol, in white on a selected row (the selection colour is the accent).
const QIcon& merchantSymbol() {
    // Built once, at the first merchant cell drawn, and shared by all of them after that. It needs
    // the running application for its pixmaps, and it keeps the accent colour of that first
    // moment.
    static const QIcon symbol = [] {
        QIcon icon;
        const char* name = "building.2.crop.circle.fill";
        icon.addPixmap(SymbolIcons::pixmap(name, 14, BrandTheme::withOpacity(BrandTheme::accent(), 0.7), 2.0), QIcon::Normal);
        icon.addPixmap(SymbolIcons::pixmap(name, 14, QColor(255, 255, 255, 220), 2.0), QIcon::Selected);
        return icon;
    }();
    return symbol;
}

// findData gives -1 for a value the box does not hold, and setting -1 leaves the box with no entry
// chosen. Signals are blocked so that drawing the state is not reported as a change.
void setComboData(QComboBox* box, const QVariant& value) {
    const int index = box->findData(value);
    if (box->currentIndex() != index) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index);
    }
}

// Writes only a different text, because setText moves the cursor to the end and drops the undo
// history. Each keystroke comes back here through refresh, so without the test typing in the
// middle of a date would throw the cursor to its end.
void setFieldText(QLineEdit* field, const std::string& text) {
    const QString value = qs(text);
    if (field->text() != value) field->setText(value);
}

// The quick test for one shared list comes first, then the sizes, then the records pair by pair.
// Order counts: the same records sorted another way are a change, since the table has to be drawn
// again. Two empty lists are the same.
bool sameRecords(const RecordList<Transaction>& a, const RecordList<Transaction>& b) {
    if (a.sameList(b)) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a.sameRecord(i, b, i)) return false;
    return true;
}

QComboBox* combo(const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    box->setToolTip(name);
    return box;
}

// The empty state fills the table's rows area; where that is too short for the whole of it,
// the image goes and the title and sentence stay whole.
void fitEmptyState(QWidget* empty, const QWidget* viewport) {
    empty->setGeometry(viewport->rect());
    auto* icon = empty->findChild<QLabel*>(QStringLiteral("emptyIcon"));
    if (!icon) return;
    // The icon is shown before measuring because a layout leaves hidden widgets out of its height.
    // If it stayed hidden from the last call, the height would look small enough and the icon
    // would come and go with each resize. With 130 needed and a viewport 90 high it is hidden; at
    // 140 it stays.
    icon->show();
    const int needed = empty->layout()->hasHeightForWidth() ? empty->layout()->totalHeightForWidth(viewport->width())
                                                            : empty->layout()->totalSizeHint().height();
    icon->setVisible(needed <= viewport->height());
}

}  // namespace

// ---- Table model --------------------------------------------------------------------------

TransactionsTableModel::TransactionsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// A model reset makes the view drop its selection and current row, and the selection model sends
// no selectionChanged for it. The page therefore has to put the selection back after this call,
// which renderRows does with syncViewSelection.
void TransactionsTableModel::setRows(const RecordList<Transaction>& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// The ticks are drawn from this copy of the selection, not from the window's state. One signal
// covers the whole check column and names only the check role, so the other columns are not drawn
// again. With no rows the last index would be row -1, so nothing is sent.
void TransactionsTableModel::setSelection(const IdSelection& selection) {
    if (selection == selection_) return;
    selection_ = selection;
    if (!rows_.empty()) emit dataChanged(index(0, checkColumn), index(rowCount() - 1, checkColumn), {Qt::CheckStateRole});
}

// The check column has no sort key, so the keys start one column later: column 1 takes
// sortKeys[0]. The check column, negative columns and columns past the end give no key.
std::optional<std::string> TransactionsTableModel::sortKey(int column) {
    if (column <= checkColumn || column >= columns) return std::nullopt;
    return ContentModel::sortKeys[column - 1];
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TransactionsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TransactionsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

QVariant TransactionsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Transaction& t = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case checkColumn:
        // The tick only reflects the selection here. Clicks on it are handled in the page's
        // eventFilter, which changes the window's selection and lets the new state come back
        // through setSelection.
        if (role == Qt::CheckStateRole) return selection_.contains(t.id) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole) return qs(TransactionsModel::checkboxLabel(t));
        return {};
    case dateColumn:
        if (role == Qt::DisplayRole) return qs(Day::text(t.date()));
        if (role == Qt::FontRole) return styledFont(TextStyle::caption);
        return {};
    case merchantColumn:
        if (role == Qt::DisplayRole) return qs(t.merchant);
        if (role == Qt::DecorationRole) return merchantSymbol();
        return {};
    case descriptionColumn:
        if (role == Qt::DisplayRole) return qs(t.source.description);
        if (role == Qt::FontRole) return styledFont(TextStyle::caption);
        if (role == Qt::ForegroundRole) return QColor(0x6b, 0x72, 0x80);
        return {};
    case amountColumn:
        if (role == Qt::DisplayRole) return qs(TransactionsModel::amountText(t));
        // Zero counts as not negative, so an amount of 0 is drawn in green along with the positive
        // ones.
        if (role == Qt::ForegroundRole) return t.amount() < 0 ? BrandTheme::critical() : QColor(0x2e, 0x8b, 0x57);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case tagsColumn:
        if (role == chipTextsRole) {
            QStringList texts;
            for (const auto& tag : TransactionsModel::tagChips(t.tags)) texts << qs(tag);
            return texts;
        }
        // One colour is enough for any number of tags, because ChipDelegate uses the last colour
        // for the chips beyond the end of the list.
        if (role == chipColoursRole) return QVariantList{QVariant(BrandTheme::accent())};
        if (role == Qt::ToolTipRole) return qs(t.sortableTags());
        return {};
    case statusColumn: {
        const auto chip = TransactionsModel::statusChip(t.tax);
        if (role == chipTextsRole) return QStringList{qs(chip.text)};
        if (role == chipColoursRole) return QVariantList{QVariant(chipColour(chip.colour))};
        // This column gives no display text, as the chip is painted by the delegate, so the status
        // words are supplied here for screen readers.
        if (role == Qt::AccessibleTextRole) return qs(chip.text);
        return {};
    }
    default: return {};
    }
}

QVariant TransactionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The titles are found by column number, so they must keep the order of the column constants,
    // and there must be at least as many as columns, the bound tested below.
    static const char* const titles[] = {"", "Date", "Merchant", "Description", "Amount", "Tags", "Status"};
    return section >= 0 && section < columns ? QString::fromUtf8(titles[section]) : QVariant();
}

void ChipDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    // The base delegate draws the background, selection and focus first, so that the chips lie on
    // top. The chip columns answer no display role, so no plain text appears beneath them.
    QStyledItemDelegate::paint(painter, plain, index);
    const QStringList texts = index.data(TransactionsTableModel::chipTextsRole).toStringList();
    const QVariantList colours = index.data(TransactionsTableModel::chipColoursRole).toList();
    if (texts.isEmpty()) return;
    // The view uses one painter for many cells, so the font, pen and antialiasing set for the
    // chips must be put back by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = styledFont(TextStyle::caption, QFont::DemiBold);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const bool selected = option.state & QStyle::State_Selected;
    int x = option.rect.left() + 4;
    const int height = metrics.height() + 4;
    const int top = option.rect.top() + (option.rect.height() - height) / 2;
    std::vector<int> natural;
    // A chip's natural width is its text plus 12 pixels of padding, 6 on either side. Text 40 wide
    // asks for 52; if chipWidths grants 36, the text is elided to 24 so that the padding stays.
    for (const QString& text : texts) natural.push_back(metrics.horizontalAdvance(text) + 12);
    const std::vector<int> widths =
        chipWidths(natural, option.rect.right() - x - 2, metrics.horizontalAdvance(QStringLiteral("Mmm…")) + 12, 4);
    // The loop follows the widths that were handed out rather than the texts, so it draws no chip
    // that was given no width.
    for (int i = 0; i < int(widths.size()); ++i) {
        // The index stops at the last colour: with three tags and one colour, the third chip has i
        // = 2 and takes colour 0. An empty colour list gives index -1, for which value returns a
        // default instead of failing.
        const QColor colour = colours.value(std::min<int>(i, int(colours.size()) - 1)).value<QColor>();
        const QString text = metrics.elidedText(texts[i], Qt::ElideRight, widths[std::size_t(i)] - 12);
        const QRect chip(x, top, widths[std::size_t(i)], height);
        QPainterPath path;
        path.addRoundedRect(QRectF(chip), height / 2.0, height / 2.0);
        // On a selected row the chip is a light pill with the tint's text, readable on the
        // selection colour; elsewhere a faint tint with darker text.
        if (selected) {
            painter->fillPath(path, QColor(255, 255, 255, 230));
            painter->setPen(colour.darker(150));
        } else {
            painter->fillPath(path, BrandTheme::withOpacity(colour, 0.16));
            painter->setPen(colour.darker(120));
        }
        painter->drawText(chip, Qt::AlignCenter, text);
        x = chip.right() + 4;
    }
    painter->restore();
}

// ---- Page ---------------------------------------------------------------------------------

TransactionsPage::TransactionsPage(LibraryEnvironment& environment, WindowBinding window, QWidget* parent)
    : QWidget(parent), environment_(environment), window_(std::move(window)), searching_(this, environment.store) {
    // The review is set before any part of the page is built, as renderFilterBar asks it whether
    // it is visible. A review supplied by the window is shared; otherwise the page makes one with
    // itself as parent.
    review_ = window_.review ? window_.review : new TransactionReviewWindow(environment_, this, this);
    // The counters and the height limit of the top area depend on whether the review is on show,
    // and it can be opened or closed without any change in the page's state.
    connect(review_, &TransactionReviewWindow::visibleChanged, this, [this] { renderFilterBar(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 10, 22, 8);
    column->setSpacing(8);
    column->addWidget(buildTop());
    column->addWidget(buildSelectionHeader());
    column->addWidget(buildAdvanced());

    validation_ = styledLabel("", TextStyle::callout, this);
    QPalette red = validation_->palette();
    red.setColor(QPalette::WindowText, BrandTheme::critical());
    validation_->setPalette(red);
    validation_->hide();
    column->addWidget(validation_);

    table_ = new QTableView(this);
    table_->setAccessibleName(QStringLiteral("Transactions"));
    model_ = new TransactionsTableModel(table_);
    table_->setModel(model_);
    // The table does not take ownership of a column's delegate, so the table is also given as the
    // parent to have it deleted in time.
    table_->setItemDelegateForColumn(TransactionsTableModel::tagsColumn, new ChipDelegate(table_));
    table_->setItemDelegateForColumn(TransactionsTableModel::statusColumn, new ChipDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->verticalHeader()->hide();
    // fitTop multiplies this height by four to reserve room for the table, 4 × 26 = 104 pixels
    // before its titles and frame. Changing it also changes how much is left for the area above.
    table_->verticalHeader()->setDefaultSectionSize(26);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    const int widths[] = {28, 85, 140, 170, 90, 140, 125};
    for (int c = 0; c < TransactionsTableModel::columns; ++c) table_->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(TransactionsTableModel::checkColumn, QHeaderView::Fixed);
    // The description takes whatever width the other columns leave, so its 170 in the list above
    // is not a lasting width.
    header->setSectionResizeMode(TransactionsTableModel::descriptionColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(28);
    // A click changes the sort in the window's state and the rows are then fetched again; the
    // table does no sorting of its own. With Date ascending, a click on Date makes it descending
    // and a click on Amount then starts Amount ascending. The check column has no key, so a click
    // there changes nothing in the state.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        const auto key = TransactionsTableModel::sortKey(section);
        if (!key) return;
        act([&](ContentState& s) {
            if (s.sortKey == *key) {
                s.sortDescending = !s.sortDescending;
            } else {
                s.sortKey = *key;
                s.sortDescending = false;
            }
        });
    });
    // This must follow setModel, which gives the table a new selection model; a connection made
    // earlier would be to the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                viewSelectionChanged(selected, deselected);
            });
    // Both are watched because mouse events arrive at the viewport, while key presses and a
    // context menu asked for from the keyboard arrive at the table itself.
    table_->viewport()->installEventFilter(this);
    table_->installEventFilter(this);

    empty_ = new QWidget(table_->viewport());
    // The message covers the rows area, so it lets the mouse through; a right-click on an empty
    // list still reaches the viewport and its event filter.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setAlignment(Qt::AlignCenter);
    auto* emptyIcon = new QLabel(empty_);
    // fitEmptyState finds the icon by this name. If the two differ, it returns early and the icon
    // is never hidden in a short table.
    emptyIcon->setObjectName(QStringLiteral("emptyIcon"));
    emptyIcon->setPixmap(SymbolIcons::pixmap("checkmark.circle", 36, QColor(0x8a, 0x8f, 0x98), devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    QLabel* emptyTitle = styledLabel(TransactionsModel::emptyTitle, TextStyle::title3, empty_, QFont::DemiBold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyDescription_ = styledLabel("", TextStyle::callout, empty_);
    makeSecondary(emptyDescription_);
    emptyDescription_->setWordWrap(true);
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyDescription_);
    empty_->hide();
    column->addWidget(table_, 1);

    editSelected_ = new QAction(QStringLiteral("Edit selected…"), this);
    connect(editSelected_, &QAction::triggered, this, [this] { act([](ContentState& s) { s.bulk = true; }); });
    attachReceipt_ = new QAction(QStringLiteral("Attach receipt…"), this);
    connect(attachReceipt_, &QAction::triggered, this, [this] {
        // The action works on one transaction, so the count is tested again when it runs, whatever
        // its enabled state was when it was last drawn.
        if (window_.state.selection.size() == 1) environment_.store.chooseReceipts(*window_.state.selection.begin());
    });

    auto* footerRow = new QHBoxLayout;
    footer_ = styledLabel("", TextStyle::caption, this);
    makeSecondary(footer_);
    footer_->setWordWrap(false);
    totals_ = nameLabel("", TextStyle::caption, this, 1);
    makeSecondary(totals_);
    totals_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footerRow->addWidget(footer_);
    footerRow->addWidget(totals_, 1);
    column->addLayout(footerRow);

    // The list by keys: Return or a double-click moves the keys into the review, whose
    // Escape brings them back here; Ctrl+F goes to the search field.
    connect(table_, &QAbstractItemView::doubleClicked, this, [this] { review_->focusEditor(); });
    // The review can belong to the window and outlive this page, so the callback holds a weak
    // pointer and does nothing once the page is gone.
    const QPointer<TransactionsPage> page(this);
    review_->setReturnFocus([page] {
        if (!page) return;
        page->window()->raise();
        page->window()->activateWindow();
        page->table_->setFocus(Qt::OtherFocusReason);
    });
    auto* find = new QAction(QStringLiteral("Find"), this);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The shortcut works while the focus is in the page or one of its children. For that the
    // action must also be added to the page, as addAction does below.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    addAction(find);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &TransactionsPage::refresh);
    // Any preference may alter what is drawn, so the key is not looked at. Controls that only set
    // a preference, such as the dates button and the hide-tagged box, rely on this signal instead
    // of calling refresh.
    connect(&environment_.preferences, &AppPreferences::changed, this, [this](const QString&) { refresh(); });
    // The first drawing comes last because it touches the widgets made in the steps above.
    // firstRefresh_ is still set, so the lists are filled even when empty, and a selection already
    // in the state is noted without opening the review.
    refresh();
}

TransactionsPage::~TransactionsPage() = default;

// The window's own list is used where it supplies one; otherwise the page's cache works the rows
// out from the store, state and preferences. renderRows copies the result into shown_, and later
// steps work from that copy.
const RecordList<Transaction>& TransactionsPage::currentRows() {
    if (window_.rows) return window_.rows();
    return ownRows_.rows(environment_.store, window_.state, environment_.preferences);
}

// Changes to the window's state go through here so that the page is drawn from the new state at
// once. The selection coupling is the exception: it calls window_.change directly, because it runs
// inside a refresh and does its own drawing afterwards.
void TransactionsPage::act(const std::function<void(ContentState&)>& action) {
    window_.change(action);
    refresh();
}

void TransactionsPage::setSelection(IdSelection selection) {
    act([&](ContentState& s) { s.selection = std::move(selection); });
}

// Stacks two parts: a scroll area with the counters and the merchant panel, and below it the
// search field and filter bar, which do not scroll. fitTop later sets the height of the scroll
// area alone.
QWidget* TransactionsPage::buildTop() {
    topArea_ = new QWidget(this);
    auto* area = new QVBoxLayout(topArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(9);
    top_ = new QScrollArea(topArea_);
    top_->setFrameShape(QFrame::NoFrame);
    top_->setWidgetResizable(true);
    top_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    counters_ = new QWidget(content);
    counters_->setAccessibleName(QStringLiteral("Visible transaction counts"));
    auto* counterRow = new QHBoxLayout(counters_);
    counterRow->setContentsMargins(0, 8, 0, 8);
    counterRow->setSpacing(16);
    for (const std::string& title : TransactionsModel::counterTitles()) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(5);
        QLabel* value = styledLabel("0", TextStyle::callout, counters_, QFont::DemiBold);
        value->setWordWrap(false);
        QLabel* name = styledLabel(title, TextStyle::callout, counters_);
        name->setWordWrap(false);
        makeSecondary(name);
        pair->addWidget(value);
        pair->addWidget(name);
        counterRow->addLayout(pair);
        // The labels are stored in the order of the titles, and renderRows fills them by position,
        // so counterTitles and counterValues must agree in order and the values must not outnumber
        // the titles.
        counterValues_.push_back(value);
    }
    counterRow->addStretch(1);
    column->addWidget(counters_);

    // The first callback selects a group's transactions. The second also sets bulk, in the same
    // act, so that one refresh sees both and the selection is never drawn without the request.
    panel_ = new MerchantGroupingPanel(
        environment_, [this](const std::set<UUID>& ids) { setSelection(ids); },
        [this](const std::set<UUID>& ids) {
            act([&](ContentState& s) {
                s.selection = ids;
                s.bulk = true;
            });
        },
        content);
    column->addWidget(panel_);
    column->addStretch(1);
    top_->setWidget(content);
    top_->viewport()->installEventFilter(this);
    panel_->scrollsWithin(top_);
    connect(panel_, &MerchantGroupingPanel::contentChanged, this, &TransactionsPage::fitTopLater);
    area->addWidget(top_);

    // The search field and the filter bar stay in view below the panel, however tall it is.
    pinned_ = new QWidget(topArea_);
    auto* pinned = new QVBoxLayout(pinned_);
    pinned->setContentsMargins(0, 0, 0, 0);
    pinned->setSpacing(9);
    search_ = new QLineEdit(pinned_);
    search_->setPlaceholderText(QString::fromUtf8(TransactionsModel::searchPrompt));
    search_->setAccessibleName(QStringLiteral("Search transactions"));
    search_->setClearButtonEnabled(true);
    // textEdited comes from the user's input and not from setText, so when renderFilterBar writes
    // the filter's text into the field it does not start another search.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { typeSearch(text.toStdString()); });
    pinned->addWidget(search_);
    pinned->addWidget(buildFilterBar(pinned_));
    area->addWidget(pinned_);
    return topArea_;
}

QWidget* TransactionsPage::buildFilterBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    dates_ = new QToolButton(bar);
    dates_->setAutoRaise(true);
    dates_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(dates_, &QToolButton::clicked, this, [this] {
        AppPreferences& preferences = environment_.preferences;
        preferences.setFlag(PreferenceKeys::transactionsDatesExpanded.key,
                            !PreferenceKeys::transactionsDatesExpanded.read(preferences));
    });
    rows->addWidget(dates_, 0, Qt::AlignLeft);
    datesRow_ = new QWidget(bar);
    auto* datesRow = new QHBoxLayout(datesRow_);
    datesRow->setContentsMargins(0, 0, 0, 0);
    from_ = new QLineEdit(datesRow_);
    from_->setPlaceholderText(QStringLiteral("From · dd/mm/yyyy"));
    from_->setAccessibleName(QStringLiteral("From"));
    from_->setFixedWidth(125);
    to_ = new QLineEdit(datesRow_);
    to_->setPlaceholderText(QStringLiteral("To · dd/mm/yyyy"));
    to_->setAccessibleName(QStringLiteral("To"));
    to_->setFixedWidth(125);
    // The text goes into the filter just as typed, half-finished dates included. renderRows then
    // asks for a validation message on that filter and shows it if there is one.
    connect(from_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.from = text.toStdString(); }); });
    connect(to_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.to = text.toStdString(); }); });
    auto* arrow = new QLabel(datesRow_);
    arrow->setPixmap(SymbolIcons::pixmap("arrow.right", 14, QColor(0x8a, 0x8f, 0x98), devicePixelRatioF()));
    period_ = new QPushButton(QStringLiteral("Period"), datesRow_);
    auto* periodMenu = new QMenu(period_);
    for (const std::string& entry : TransactionsModel::periodEntries()) {
        // The entry is copied into the handler because the menu outlives the loop. Both ends of
        // the period are set in one edit, so the rows are not filtered in between with a new start
        // and an old end. The year and today's date are read when the entry is chosen.
        periodMenu->addAction(qs(entry), this, [this, entry] {
            const auto [from, to] = TransactionsModel::period(entry, window_.state.year, ContentModel::localToday());
            editFilter([&](TransactionFilter& f) {
                f.from = from;
                f.to = to;
            });
        });
    }
    period_->setMenu(periodMenu);
    datesRow->addWidget(from_);
    datesRow->addWidget(arrow);
    datesRow->addWidget(to_);
    datesRow->addWidget(period_);
    datesRow->addStretch(1);
    rows->addWidget(datesRow_);

    auto* second = new QHBoxLayout;
    status_ = combo(QStringLiteral("Status"), bar);
    status_->setFixedWidth(135);
    for (const auto& [value, label] : TransactionsModel::statusEntries()) status_->addItem(qs(label), qs(value));
    // activated is sent for a choice made by the user, not when the code sets the index, so
    // setComboData cannot lead back into this handler.
    connect(status_, &QComboBox::activated, this, [this](int index) {
        const std::string value = status_->itemData(index).toString().toStdString();
        editFilter([&](TransactionFilter& f) { f.tax = value; });
    });
    filters_ = new QPushButton(QStringLiteral("Filters"), bar);
    filters_->setIcon(QIcon(SymbolIcons::pixmap("line.3.horizontal.decrease", 16, BrandTheme::accent(), 2.0)));
    connect(filters_, &QPushButton::clicked, this, [this] { act([](ContentState& s) { s.advanced = !s.advanced; }); });
    hideTagged_ = new QCheckBox(QStringLiteral("Hide tagged"), bar);
    hideTagged_->setToolTip(QStringLiteral("Hide transactions once a tag is applied; tax and GST checks remain separate"));
    // clicked, unlike toggled, is not sent by setChecked. renderFilterBar can therefore tick the
    // box from the preference without writing the preference again.
    connect(hideTagged_, &QCheckBox::clicked, this, [this](bool on) {
        environment_.preferences.setFlag(PreferenceKeys::hideTaggedTransactions.key, on);
    });
    second->addWidget(status_);
    second->addWidget(filters_);
    second->addWidget(hideTagged_);
    second->addStretch(1);
    rows->addLayout(second);
    return bar;
}

QWidget* TransactionsPage::buildSelectionHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(14);
    selectAll_ = new QPushButton(QStringLiteral("Select all"), header);
    selectAll_->setFlat(true);
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        // This replaces the selection by the listed rows, so selected ids that the filter hides
        // are dropped. Ctrl+A in the table differs: viewSelectionChanged keeps those hidden ids.
        setSelection(wholeList().ids);
    });
    clear_ = new QPushButton(QStringLiteral("Clear selection"), header);
    clear_->setFlat(true);
    connect(clear_, &QPushButton::clicked, this, [this] { setSelection({}); });
    reviewToggle_ = new QToolButton(header);
    reviewToggle_->setAutoRaise(true);
    reviewToggle_->setIcon(QIcon(SymbolIcons::pixmap("sidebar.right", 16, BrandTheme::accent(), 2.0)));
    reviewToggle_->setToolTip(QStringLiteral("Show or hide transaction review"));
    reviewToggle_->setAccessibleName(reviewToggle_->toolTip());
    connect(reviewToggle_, &QToolButton::clicked, this, [this] {
        // An open review is closed whatever is selected, though a refusal can leave it open. A
        // closed one opens only for exactly one selected transaction; with several or none the
        // click changes nothing but the redraw.
        if (review_->visible()) {
            closeReview();
        } else if (window_.state.selection.size() == 1) {
            showReview(*window_.state.selection.begin());
        }
        refresh();
    });
    delete_ = new QPushButton(QStringLiteral("Delete selected…"), header);
    delete_->setFlat(true);
    QPalette red = delete_->palette();
    red.setColor(QPalette::ButtonText, BrandTheme::critical());
    delete_->setPalette(red);
    // Nothing is deleted here: the handler only raises the flag that asks for confirmation, the
    // same one the Delete key raises.
    connect(delete_, &QPushButton::clicked, this, [this] { act([](ContentState& s) { s.confirmDeleteTransactions = true; }); });
    assign_ = new QPushButton(QStringLiteral("Assign source"), header);
    assign_->setFlat(true);
    auto* assignMenu = new QMenu(assign_);
    // The entries are made anew each time the menu opens, so they follow the present data. Each
    // action keeps its own copy of the source, because the store's data can change while the menu
    // is open, and the selected ids are read when an entry is chosen.
    connect(assignMenu, &QMenu::aboutToShow, this, [this, assignMenu] {
        assignMenu->clear();
        for (const FinancialSource& source : TransactionsModel::assignSourceEntries(environment_.store.data())) {
            assignMenu->addAction(literal(source.name), this, [this, source] {
                const std::unordered_set<UUID> ids(window_.state.selection.begin(), window_.state.selection.end());
                environment_.store.assignSource(ids, source, [](bool) {});
            });
        }
    });
    assign_->setMenu(assignMenu);
    selected_ = styledLabel("", TextStyle::body, header);
    makeSecondary(selected_);
    applyTags_ = new QPushButton(QStringLiteral("Apply tags…"), header);
    // The selection's library-changing actions wait while a step runs; selecting goes on.
    for (QWidget* changing : std::initializer_list<QWidget*>{delete_, assign_, applyTags_})
        LibrarySteps::follow(changing, environment_.storeSignals);
    applyTags_->setDefault(false);
    applyTags_->setAutoDefault(false);
    QPalette prominent = applyTags_->palette();
    prominent.setColor(QPalette::Button, BrandTheme::accent());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    applyTags_->setPalette(prominent);
    connect(applyTags_, &QPushButton::clicked, this, [this] { act([](ContentState& s) { s.bulk = true; }); });
    row->addWidget(selectAll_);
    row->addWidget(clear_);
    row->addStretch(1);
    row->addWidget(reviewToggle_);
    row->addWidget(delete_);
    row->addWidget(assign_);
    row->addWidget(selected_);
    row->addWidget(applyTags_);
    return header;
}

QWidget* TransactionsPage::buildAdvanced() {
    advanced_ = new QFrame(this);
    advanced_->setObjectName(QStringLiteral("advancedFilter"));
    advanced_->setAutoFillBackground(true);
    QPalette wash = advanced_->palette();
    wash.setColor(QPalette::Window, BrandTheme::withOpacity(BrandTheme::accent(), 0.035));
    advanced_->setPalette(wash);
    auto* rows = new QVBoxLayout(advanced_);
    rows->setContentsMargins(12, 12, 12, 12);
    const auto addRow = [rows] {
        auto* row = new QHBoxLayout;
        rows->addLayout(row);
        return row;
    };

    auto* first = addRow();
    owner_ = combo(QStringLiteral("Owner"), advanced_);
    source_ = combo(QStringLiteral("Source"), advanced_);
    currency_ = combo(QStringLiteral("Currency"), advanced_);
    for (const std::string& code : TransactionsModel::currencyEntries()) currency_->addItem(qs(code), qs(code));
    // A filter without a currency selects no entry: the blank says what it means.
    currency_->setPlaceholderText(QStringLiteral("Any currency"));
    fitNamePicker(owner_);
    fitNamePicker(source_);
    // An entry without an id stands for no restriction and empties the filter's owner. The other
    // entries carry their id as text, which is parsed back into a UUID; the source box below works
    // the same way.
    connect(owner_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = owner_->itemData(index);
        editFilter([&](TransactionFilter& f) {
            f.ownerID = id.isNull() ? std::nullopt : UUID::parse(id.toString().toStdString());
        });
    });
    connect(source_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = source_->itemData(index);
        editFilter([&](TransactionFilter& f) {
            f.financialSourceID = id.isNull() ? std::nullopt : UUID::parse(id.toString().toStdString());
        });
    });
    connect(currency_, &QComboBox::activated, this, [this](int index) {
        const std::string code = currency_->itemData(index).toString().toStdString();
        editFilter([&](TransactionFilter& f) { f.currency = code; });
    });
    for (auto [label, box] : {std::pair{"Owner", owner_}, std::pair{"Source", source_}, std::pair{"Currency", currency_}}) {
        auto* title = new QLabel(QString::fromUtf8(label), advanced_);
        title->setBuddy(box);
        first->addWidget(title);
        first->addWidget(box);
    }
    first->addStretch(1);

    auto* second = addRow();
    tags_ = new TagEntryField(environment_.store, "Tags, separated by commas", advanced_);
    connect(tags_, &TagEntryField::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.tags = text.toStdString(); }); });
    matchAll_ = new QCheckBox(QStringLiteral("Match all"), advanced_);
    connect(matchAll_, &QCheckBox::clicked, this, [this](bool on) { editFilter([&](TransactionFilter& f) { f.matchAll = on; }); });
    category_ = new QLineEdit(advanced_);
    category_->setPlaceholderText(QStringLiteral("Category"));
    account_ = new QLineEdit(advanced_);
    account_->setPlaceholderText(QStringLiteral("Account"));
    connect(category_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.category = text.toStdString(); }); });
    connect(account_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.account = text.toStdString(); }); });
    second->addWidget(tags_, 2);
    second->addWidget(matchAll_);
    second->addWidget(category_, 1);
    second->addWidget(account_, 1);

    auto* third = addRow();
    gst_ = combo(QStringLiteral("GST"), advanced_);
    for (const std::string& value : TransactionsModel::gstEntries()) gst_->addItem(qs(value), qs(value));
    evidence_ = combo(QStringLiteral("Evidence"), advanced_);
    for (const std::string& value : TransactionsModel::evidenceEntries()) evidence_->addItem(qs(value), qs(value));
    tagging_ = combo(QStringLiteral("Tagging"), advanced_);
    for (const std::string& value : TransactionsModel::taggingEntries()) tagging_->addItem(qs(value), qs(value));
    // One handler serves three boxes by taking the filter's field as a pointer to member. The box
    // and field are captured by value because they are used long after this lambda has returned.
    // Note that the Tagging box writes the field called review.
    const auto pickerEdits = [this](QComboBox* box, std::string TransactionFilter::* field) {
        connect(box, &QComboBox::activated, this, [this, box, field](int index) {
            const std::string value = box->itemData(index).toString().toStdString();
            editFilter([&](TransactionFilter& f) { f.*field = value; });
        });
    };
    pickerEdits(gst_, &TransactionFilter::gst);
    pickerEdits(evidence_, &TransactionFilter::evidence);
    pickerEdits(tagging_, &TransactionFilter::review);
    for (auto [label, box] : {std::pair{"GST", gst_}, std::pair{"Evidence", evidence_}, std::pair{"Tagging", tagging_}}) {
        third->addWidget(new QLabel(QString::fromUtf8(label), advanced_));
        third->addWidget(box);
    }
    third->addStretch(1);

    auto* fourth = addRow();
    minimum_ = new QLineEdit(advanced_);
    minimum_->setPlaceholderText(QStringLiteral("Min amount"));
    maximum_ = new QLineEdit(advanced_);
    maximum_->setPlaceholderText(QStringLiteral("Max amount"));
    connect(minimum_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.minimum = text.toStdString(); }); });
    connect(maximum_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editFilter([&](TransactionFilter& f) { f.maximum = text.toStdString(); }); });
    includeExcluded_ = new QCheckBox(QStringLiteral("Include excluded"), advanced_);
    connect(includeExcluded_, &QCheckBox::clicked, this,
            [this](bool on) { editFilter([&](TransactionFilter& f) { f.includeExcluded = on; }); });
    saved_ = new QPushButton(QStringLiteral("Saved filters"), advanced_);
    auto* savedMenu = new QMenu(saved_);
    // The menu is filled at each opening from the filters stored now. Choosing one replaces the
    // whole filter, its search text included, and a typed search still under way notices this in
    // its finish step and gives way.
    connect(savedMenu, &QMenu::aboutToShow, this, [this, savedMenu] {
        savedMenu->clear();
        for (const SavedFilter& saved : environment_.store.data().filters) {
            savedMenu->addAction(literal(saved.name), this, [this, filter = saved.filter] {
                act([&](ContentState& s) { s.filter = filter; });
            });
        }
    });
    saved_->setMenu(savedMenu);
    fourth->addWidget(minimum_);
    fourth->addWidget(maximum_);
    fourth->addWidget(includeExcluded_);
    fourth->addWidget(saved_);
    fourth->addStretch(1);

    auto* fifth = addRow();
    filterName_ = new QLineEdit(advanced_);
    filterName_->setPlaceholderText(QStringLiteral("Name this filter"));
    saveFilter_ = new QPushButton(QStringLiteral("Save filter"), advanced_);
    saveFilter_->setEnabled(false);
    // textChanged is used rather than textEdited because it also follows clear(), which empties
    // the name after a save or when the panel is hidden. The button is then disabled again without
    // further code.
    connect(filterName_, &QLineEdit::textChanged, this, [this](const QString& name) { saveFilter_->setEnabled(!name.isEmpty()); });
    connect(saveFilter_, &QPushButton::clicked, this, [this] {
        // The typed name stays when the step was refused, so the user can try again.
        if (TransactionsModel::saveFilter(environment_.store, filterName_->text().toStdString(), window_.state.filter))
            filterName_->clear();
    });
    fifth->addWidget(filterName_, 1);
    fifth->addWidget(saveFilter_);
    fifth->addStretch(1);
    advanced_->hide();
    return advanced_;
}

// Each edit, down to a single keystroke in a field, passes through act and draws the whole page
// again. The typed search has its own path for that reason and calls this only once its rows are
// found.
void TransactionsPage::editFilter(const std::function<void(TransactionFilter&)>& edit) {
    act([&](ContentState& s) { edit(s.filter); });
}

// Searching 100,000 rows takes longer than a frame, so a typed search finds its rows on the
// executor, one run at a time (the newest text waits for the run before): the table keeps
// the rows of the filter the window holds until the window's filter takes the new text.
void TransactionsPage::typeSearch(std::string text) {
    // searchTyped_ holds the newest text, and its being set means a search is pending. If the user
    // types c, ca and cab while the run for c goes on, only the text is replaced; the end of that
    // run starts one for cab, and ca is never searched.
    searchTyped_ = std::move(text);
    if (!searching_.running()) startSearch();
}

void TransactionsPage::startSearch() {
    const std::string text = *searchTyped_;
    // The search text in force at the start is remembered so that finish can tell whether
    // something other than typing changed it meanwhile.
    const std::string before = window_.state.filter.search;
    // The wanted filter is made on a copy of the state. The window keeps its old filter, and the
    // table its old rows, until the new rows are ready.
    ContentState wanted = window_.state;
    wanted.filter.search = text;
    const bool hideTagged = ContentModel::hidesTagged(wanted, environment_.preferences);
    const std::int64_t revision = environment_.store.dataRevision();
    // What a run's rows hold for: any other change meanwhile filters afresh.
    const auto holds = [this, filter = wanted.filter, hideTagged, revision](const ContentState& now) {
        // The sort is not compared, because the run is given the filter and the hide-tagged flag
        // but no order. A click on a column title during the run therefore does not waste its
        // rows.
        return now.filter == filter && environment_.store.dataRevision() == revision &&
               ContentModel::hidesTagged(now, environment_.preferences) == hideTagged;
    };
    const auto finish = [this, text, before, holds](RecordList<Transaction>* listed) {
        if (window_.state.filter.search != before) {
            // Something else set the search meanwhile (a saved filter, clearing): it stands.
            searchTyped_.reset();
            refresh();
            return;
        }
        // Newer text was typed during the run. The rows found are dropped without being shown, and
        // the search starts again from the state as it is now.
        if (searchTyped_ != text) {
            startSearch();
            return;
        }
        // The pending text is cleared before the edit below, because the refresh it causes reads
        // searchTyped_ to decide whether the search field may follow the filter.
        searchTyped_.reset();
        ContentState now = window_.state;
        now.filter.search = text;
        // The rows are offered to the cache before the filter changes, so that the refresh caused
        // by the edit can find them there. After a failed run, or when the data or filter has
        // moved on, nothing is offered and the refresh works out the rows itself.
        if (listed && holds(now)) rowCache().offer(environment_.store, now, environment_.preferences, std::move(*listed));
        editFilter([&](TransactionFilter& f) { f.search = text; });
    };
    // The work captures copies and reads the data handed to it, so it touches no member of the
    // page. Success and failure both end in finish, the failure with a null list, so a pending
    // search is settled either way.
    searching_.start(
        [filter = wanted.filter, hideTagged](const AppData& data) { return ContentModel::listedRows(data, filter, hideTagged); },
        [finish](RecordList<Transaction>& listed) { finish(&listed); }, [finish](const std::string&) { finish(nullptr); });
}

// The order matters. renderRows brings shown_ and generation_ up to date, which renderSelection
// needs for its counts and totals. renderSelection comes last because it may open or close the
// review and draw parts of the page again.
void TransactionsPage::refresh() {
    renderRows();
    renderFilterBar();
    renderAdvanced();
    renderSelection();
}

void TransactionsPage::renderRows() {
    const RecordList<Transaction>& rows = currentRows();
    // A recomputed list of the very same records (another library change) keeps the model.
    const bool changed = firstRefresh_ || !sameRecords(rows, shown_);
    AppPreferences& preferences = environment_.preferences;
    const bool hideTagged = ContentModel::hidesTagged(window_.state, preferences);
    // The first refresh counts as a change even for an empty list; otherwise an empty list would
    // equal the empty shown_ and the footer and counters would not be filled.
    if (changed) {
        shown_ = rows;
        // Raising the number makes the cached selected rows, the whole list and the table's
        // recorded selection stale at once, as each remembers the generation it was made for.
        // positions_ carries no number, so it is dropped by hand.
        ++generation_;
        positions_.reset();
        model_->setRows(shown_);
        // The counters hold for the rows whatever their order: a new sort keeps them.
        ListedKey listed{environment_.store.dataRevision(), window_.state.filter, hideTagged};
        if (listed_ != listed) {
            listed_ = std::move(listed);
            const auto counts = TransactionsModel::counters(shown_);
            const auto values = TransactionsModel::counterValues(counts);
            for (std::size_t i = 0; i < values.size(); ++i) counterValues_[i]->setText(qs(Text::integer(std::int64_t(values[i]))));
        }
        footer_->setText(qs(TransactionsModel::footerText(shown_.size())));
        // This has to come after setRows, whose reset cleared the table's selection. The new
        // generation makes syncViewSelection do the work even if the selected ids are the same as
        // before.
        syncViewSelection();
    }
    emptyDescription_->setText(qs(TransactionsModel::emptyDescription(hideTagged)));
    empty_->setVisible(shown_.empty());
    fitEmptyState(empty_, table_->viewport());
    const auto message = TransactionsModel::validationMessage(window_.state.filter);
    validation_->setVisible(message.has_value());
    validation_->setText(message ? qs(*message) : QString());

    // Finds the column whose key is the state's sort key. A key that belongs to no column falls
    // back to column 1, so that the header is given a valid section.
    const int column = [&] {
        for (int c = 1; c < TransactionsTableModel::columns; ++c)
            if (TransactionsTableModel::sortKey(c) == window_.state.sortKey) return c;
        return 1;
    }();
    {
        // The indicator only mirrors the state here, so the header's signals are held back while
        // it is set.
        const QSignalBlocker quiet(table_->horizontalHeader());
        table_->horizontalHeader()->setSortIndicator(column, window_.state.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // The panel is handed a pointer to this page's own list together with its generation, so that
    // it can tell changed contents behind the same pointer.
    panel_->setRows(&shown_, generation_, static_cast<std::int64_t>(environment_.store.data().batches.size()));
}

void TransactionsPage::renderFilterBar() {
    AppPreferences& preferences = environment_.preferences;
    const TransactionFilter& filter = window_.state.filter;
    const bool datesExpanded = PreferenceKeys::transactionsDatesExpanded.read(preferences);
    dates_->setText(qs(TransactionsModel::dateRangeTitle(filter)));
    dates_->setIcon(QIcon(SymbolIcons::pixmap(datesExpanded ? "chevron.down" : "chevron.right", 12,
                                              palette().color(QPalette::WindowText), 2.0)));
    datesRow_->setVisible(datesExpanded);
    setFieldText(from_, filter.from);
    setFieldText(to_, filter.to);
    setComboData(status_, qs(filter.tax));
    // A typed search whose rows are still being found keeps the text typed.
    if (!searchTyped_ && search_->text().toStdString() != filter.search) search_->setText(qs(filter.search));
    hideTagged_->setChecked(PreferenceKeys::hideTaggedTransactions.read(preferences));
    const bool reviewVisible = review_->visible();
    counters_->setVisible(!reviewVisible);
    // The date row stands in the part that always shows, which is not limited.
    topMost_ = TransactionsModel::topAreaHeight(reviewVisible, PreferenceKeys::expandMerchantGroups.read(preferences), false);
    // Fitted at once rather than queued, because the date row, the counters and the height limit
    // have just been set and the page should not appear with the old height.
    fitTop();
}

void TransactionsPage::renderAdvanced() {
    advanced_->setVisible(window_.state.advanced);
    // A closed panel is not filled in, so its fields may be out of date; they are set from the
    // filter on the first refresh after it is opened.
    if (!window_.state.advanced) {
        // Hiding the panel discards a name not yet saved.
        filterName_->clear();
        return;
    }
    const AppData& data = environment_.store.data();
    // The two lists depend on the library's data alone, so they are rebuilt only when its revision
    // changes and not at each keystroke. Clearing them loses the chosen entry, which the
    // setComboData calls below put back from the filter.
    if (ownersRevision_ != environment_.store.dataRevision()) {
        ownersRevision_ = environment_.store.dataRevision();
        const QSignalBlocker quietOwner(owner_);
        const QSignalBlocker quietSource(source_);
        owner_->clear();
        for (const auto& choice : TransactionsModel::ownerEntries(data))
            owner_->addItem(qs(choice.label), choice.id ? QVariant(qs(choice.id->text())) : QVariant());
        source_->clear();
        for (const auto& choice : TransactionsModel::sourceEntries(data))
            source_->addItem(qs(choice.label), choice.id ? QVariant(qs(choice.id->text())) : QVariant());
    }
    const TransactionFilter& filter = window_.state.filter;
    setComboData(owner_, filter.ownerID ? QVariant(qs(filter.ownerID->text())) : QVariant());
    setComboData(source_, filter.financialSourceID ? QVariant(qs(filter.financialSourceID->text())) : QVariant());
    // With no currency in the filter, a value meant to match no entry is looked up. findData then
    // gives -1, no entry is chosen, and the placeholder text shows.
    setComboData(currency_, filter.currency ? QVariant(qs(*filter.currency)) : QVariant(QStringLiteral("\x01")));
    // While the user is typing tags, the field is left alone so that a refresh does not disturb
    // the entry. A change of the filter's tags from elsewhere shows at a later refresh, once the
    // focus has left.
    if (!tags_->lineEdit()->hasFocus()) tags_->setText(filter.tags);
    matchAll_->setChecked(filter.matchAll);
    setFieldText(category_, filter.category);
    setFieldText(account_, filter.account);
    setComboData(gst_, qs(filter.gst));
    setComboData(evidence_, qs(filter.evidence));
    setComboData(tagging_, qs(filter.review));
    setFieldText(minimum_, filter.minimum);
    setFieldText(maximum_, filter.maximum);
    includeExcluded_->setChecked(filter.includeExcluded);
}

// Draws the selection in the header, actions, totals, ticks and table rows, then compares it with
// the last one seen. Because the comparison is made here, a change is noticed whichever control
// made it: the table, the merchant panel or a button.
void TransactionsPage::renderSelection() {
    const IdSelection& selection = window_.state.selection;
    const auto header = TransactionsModel::selectionHeader(shown_.size(), selection.size());
    selectAll_->setEnabled(header.selectAllEnabled);
    clear_->setEnabled(header.clearEnabled);
    reviewToggle_->setVisible(header.reviewToggleShown);
    // These widgets are only shown or hidden here. Whether the three buttons among them are
    // enabled is tied to the library's steps where they are built.
    for (QWidget* action : std::initializer_list<QWidget*>{delete_, assign_, selected_, applyTags_})
        action->setVisible(header.actionsShown);
    selected_->setText(qs(header.selectedCount));
    editSelected_->setEnabled(header.editEnabled);
    attachReceipt_->setEnabled(header.attachEnabled);
    totals_->setVisible(!selection.empty());
    selectedRows();  // brings the totals text up to date
    totals_->setText(selection.empty() ? QString() : qs(selectedTotals_));
    totals_->setToolTip(totals_->text());
    model_->setSelection(selection);
    syncViewSelection();

    // The selection found at the first drawing is noted as already seen. Opening the page on an
    // existing selection therefore does not open the review.
    if (firstRefresh_) {
        firstRefresh_ = false;
        lastSelection_ = selection;
        return;
    }
    if (selection != lastSelection_) {
        // Noted before the call, because the coupling can lead back into renderSelection. With the
        // old value still in place, the same change would be found again and the calls would nest.
        lastSelection_ = selection;
        selectionChangedByUser();
    }
}

// The coupling of the selection with the review window.
void TransactionsPage::selectionChangedByUser() {
    // The coupling itself may change the selection, to restore the transaction under review. That
    // change must not start a second coupling.
    if (coupling_) return;
    if (window_.state.selection.size() == 1) {
        AppPreferences& preferences = environment_.preferences;
        preferences.setFlag(PreferenceKeys::expandMerchantGroups.key, false);
        preferences.setFlag(PreferenceKeys::transactionsDatesExpanded.key, false);
        // The flag is raised around the change so that, if the window answers it with a refresh,
        // no coupling starts from inside. The panel is drawn later, in couple, so act is not used
        // here.
        coupling_ = true;
        window_.change([](ContentState& s) { s.advanced = false; });
        coupling_ = false;
    }
    // A question about unsaved edits is asked after the table's own selection handling has
    // finished, never inside it; without one the coupling runs at once.
    if (review_->dirty()) {
        // Several changes of the selection before the timer fires lead to a single call. couple
        // reads the selection when it runs, so moving quickly over rows A, B and C asks one
        // question, about leaving for C.
        if (!couplingQueued_) {
            couplingQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                couplingQueued_ = false;
                couple();
            });
        }
        return;
    }
    couple();
}

void TransactionsPage::couple() {
    if (coupling_) return;
    coupling_ = true;
    // A copy is taken because a question to the user can run the event loop, and the window's
    // selection may change before it is answered.
    const IdSelection selection = window_.state.selection;
    bool kept = false;
    // Exactly one selected transaction is shown; none or several close the review. A false answer
    // from either call means that the review kept what it had.
    if (selection.size() == 1) kept = !showReview(*selection.begin());
    else kept = !closeReview();
    // "Keep editing": the list points at the transaction still under review again.
    if (kept && review_->selectedID()) {
        const UUID reviewed = *review_->selectedID();
        window_.change([reviewed](ContentState& s) { s.selection = {reviewed}; });
    }
    coupling_ = false;
    // The selection may just have been put back, so it is noted as seen before the redraw below.
    // Otherwise renderSelection would take it for a new change and start the coupling again.
    lastSelection_ = window_.state.selection;
    // The parts drawn here depend on the review, the folded panels and the selection. The rows are
    // not drawn again.
    renderFilterBar();
    renderAdvanced();
    renderSelection();
}

// Shows a transaction in the review and returns whether the review accepted it; false means the
// user stayed with the present one. With unsaved edits a question may appear, so the table is
// disabled until the answer and no other row can be picked meanwhile.
bool TransactionsPage::showReview(const UUID& id) {
    asking_ = review_->dirty();
    table_->setEnabled(!asking_);
    QPointer<TransactionsPage> alive(this);
    const bool shown = review_->show(
        id,
        [alive] {
            if (alive) alive->reviewNext();
        },
        false);
    // The page can be destroyed while the question is open. The weak pointer then reads null, and
    // the function returns without touching its members.
    if (!alive) return shown;
    asking_ = false;
    table_->setEnabled(true);
    return shown;
}

// The counterpart of showReview: the table is likewise disabled while unsaved edits may raise a
// question, and false means the review stayed open.
bool TransactionsPage::closeReview() {
    asking_ = review_->dirty();
    table_->setEnabled(!asking_);
    QPointer<TransactionsPage> alive(this);
    const bool closed = review_->close();
    if (!alive) return closed;
    asking_ = false;
    table_->setEnabled(true);
    return closed;
}

void TransactionsPage::reviewNext() {
    auto next = TransactionsModel::reviewNext(currentRows(), window_.state.selection);
    if (next.notice) environment_.store.setNotice(*next.notice);
    // Setting the selection is what moves the review on: the refresh notices the change and the
    // coupling then shows the newly selected transaction.
    setSelection(std::move(next.selection));
}

// Gives the positions in shown_ of the selected rows and, as a side effect, brings selectedTotals_
// up to date. Selected ids that are not listed have no position, so the result can be shorter than
// the selection. It is reused until the rows or the selection change.
const std::vector<std::size_t>& TransactionsPage::selectedRows() {
    const IdSelection& selection = window_.state.selection;
    if (selectedGeneration_ == generation_ && selectedFor_ == selection) return selectedRows_;
    if (selection.empty()) {
        selectedRows_.clear();
    } else if (wholeGeneration_ == generation_ && selection.sameAs(wholeList_.ids)) {
        // "Select all": every listed row, its totals known already.
        selectedRows_.resize(shown_.size());
        // Every row is selected, so the positions are simply 0, 1, 2 and so on up to the last row.
        // This branch uses the whole list if it has been made for these rows, but does not make
        // it.
        std::iota(selectedRows_.begin(), selectedRows_.end(), std::size_t{0});
        selectedTotals_ = wholeList_.totals;
        selectedFor_ = selection;
        selectedGeneration_ = generation_;
        return selectedRows_;
    } else if (selection.size() * 4 >= shown_.size()) {
        // Most rows selected ("Select all"): a pass over the rows beats a look-up per id.
        selectedRows_.clear();
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (selection.contains(shown_[i].id)) selectedRows_.push_back(i);
    } else {
        // The index from id to position is made at the first small selection and kept for later
        // ones, until renderRows drops it because the rows changed.
        if (!positions_) positions_.emplace(shown_);
        selectedRows_ = positions_->of(selection);
    }
    selectedTotals_ = TransactionsModel::selectedTotals(shown_, selectedRows_);
    selectedFor_ = selection;
    selectedGeneration_ = generation_;
    return selectedRows_;
}

// Made when first asked for and kept for as long as the rows stay the same. The reference returned
// is to a member, so its contents change when the list is made again after new rows.
const TransactionsModel::WholeList& TransactionsPage::wholeList() {
    if (wholeGeneration_ != generation_) {
        wholeList_ = TransactionsModel::wholeList(shown_);
        wholeGeneration_ = generation_;
    }
    return wholeList_;
}

void TransactionsPage::syncViewSelection() {
    const IdSelection& selection = window_.state.selection;
    // The table shows this selection already (it was the table's own change, or drawn before).
    if (viewGeneration_ == generation_ && viewSelection_ == selection) return;
    const QItemSelection ranges = RowSelection::ranges(*model_, selectedRows());
    // Showing the ranges makes the table report a changed selection. The flag tells
    // viewSelectionChanged that the change came from the state, so it is not carried back into it.
    syncing_ = true;
    RowSelection::show(*table_, ranges);
    syncing_ = false;
    viewSelection_ = selection;
    viewGeneration_ = generation_;
}

// Carries a selection made in the table over into the window's set of ids. It ends by recording
// what the table now shows and then setting the state, so the refresh that follows finds nothing
// to correct in the table.
void TransactionsPage::viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (syncing_) return;
    // The view knows only the listed rows: selected ids hidden by the filter stay selected.
    std::vector<UUID> added, removed;
    // Turns rows of the table into ids. Rows are bounded by shown_.size(), the same list the model
    // was filled with, so a position means the same record in both.
    const auto ids = [&](const QItemSelection& ranges, std::vector<UUID>& out) {
        RowSelection::forEachRow(ranges, shown_.size(), [&](std::size_t row) { out.push_back(shown_[row].id); });
    };
    const IdSelection& before = window_.state.selection;
    if (RowSelection::count(table_->selectionModel()->selection(), shown_.size()) == shown_.size() && !shown_.empty()) {
        // Every listed row (Ctrl+A): the whole list, with the selected ids the filter hides.
        const TransactionsModel::WholeList& whole = wholeList();
        std::vector<UUID> hidden;
        if (!before.sameAs(whole.ids))
            for (const UUID& id : before)
                if (!whole.ids.contains(id)) hidden.push_back(id);
        // With rows a, b and c listed and a hidden x selected, the result is a, b, c and x. When
        // nothing is hidden, the whole list's own set is used as it is, which lets selectedRows
        // recognise it and take the ready totals.
        const IdSelection selection = hidden.empty() ? whole.ids : whole.ids.changed(std::move(hidden), {});
        // Recorded before setSelection, because its refresh calls syncViewSelection. Without this
        // the table would be selected anew from inside its own change signal.
        viewSelection_ = selection;
        viewGeneration_ = generation_;
        if (!(selection == before)) setSelection(selection);
        return;
    }
    if (viewGeneration_ == generation_ && viewSelection_ == window_.state.selection) {
        // The table showed the window's selection before this change: only the rows it names moved.
        ids(deselected, removed);
        ids(selected, added);
    } else {
        // The table did not show the window's selection before, so the difference it reports
        // cannot be relied on. Its full selection is read instead: each listed row counts as added
        // or removed by whether it is selected now.
        std::vector<char> selectedRows(shown_.size(), 0);
        RowSelection::forEachRow(table_->selectionModel()->selection(), shown_.size(),
                                 [&](std::size_t row) { selectedRows[row] = 1; });
        for (std::size_t i = 0; i < shown_.size(); ++i) (selectedRows[i] ? added : removed).push_back(shown_[i].id);
    }
    // Only listed ids are in the two lists, so selected ids hidden by the filter pass through
    // unchanged. Removing an id that was not selected is an ordinary case here, as the full
    // comparison above names every unselected row.
    const IdSelection selection = window_.state.selection.changed(std::move(added), std::move(removed));
    viewSelection_ = selection;
    viewGeneration_ = generation_;
    if (!(selection == window_.state.selection)) setSelection(selection);
}

namespace {

// Wrapped text and flowing chips grow taller as they get narrower, so an item that can answer for
// a given width is asked that way; for the others the size hint serves.
int heightFor(QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

// The area above the table is at most its set height, and leaves the table room for a few
// rows in a short window. Within it the search field and the filter bar always show; the
// counters and the merchant panel share the rest, the cards scrolling in their own area.
void TransactionsPage::fitTop() {
    // Cleared first, so that a change caused by the fitting below can queue another run. A call
    // made directly while one is queued leaves the queued one to run as well.
    fitQueued_ = false;
    auto* page = static_cast<QVBoxLayout*>(layout());
    const QMargins margins = page->contentsMargins();
    // At least 1, since a page not yet laid out may be narrower than its margins, and a zero or
    // negative width is no use for asking heights.
    const int width = std::max(1, this->width() - margins.left() - margins.right());
    // What the page holds besides the top area and the table, with the table's least height
    // (its titles and four rows).
    constexpr int tableRowsLeast = 4;
    int others = margins.top() + margins.bottom() + table_->horizontalHeader()->sizeHint().height() +
                 tableRowsLeast * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth();
    for (int i = 0; i < page->count(); ++i) {
        QLayoutItem* item = page->itemAt(i);
        // A hidden widget makes its layout item empty. It takes neither height nor spacing in the
        // column, so it must not be counted.
        if (item->isEmpty()) continue;
        if (item->widget() != topArea_ && item->widget() != table_) others += heightFor(item, width);
        others += page->spacing();
    }
    const int room = std::max(0, height() - others);

    QLayout* pinned = pinned_->layout();
    // The layout remembers its size hints, and the date row may just have been shown or hidden.
    // Without this the old height could be used.
    pinned->invalidate();
    const int pinnedHeight = heightFor(pinned, width) + topArea_->layout()->spacing();
    QLayout* upper = top_->widget()->layout();
    const bool cards = panel_->cardsShown();
    const int cardsArea = cards ? panel_->cardsArea()->maximumHeight() : 0;
    // The widgets between the cards and the page part keep the heights they last gave; the
    // cards' area may have changed since.
    for (QWidget* around = panel_->cardsArea(); around && around != top_->widget(); around = around->parentWidget())
        around->updateGeometry();
    // The content's height includes the cards' area at its present maximum, so that is taken off
    // to leave the part that does not scroll with the cards. With 320 in all and a cards' area of
    // 200, the rest is 120.
    const int rest = heightFor(upper, width) - cardsArea;
    const TransactionsModel::TopAreaFit fit =
        TransactionsModel::fitTopArea(topMost_, room, pinnedHeight, rest, cards ? panel_->cardsHeight() : 0,
                                      panel_->firstCardHeight(), MerchantPanelModel::cardsAreaMost);
    if (cards) panel_->setCardsRoom(fit.cards);
    // The content's height is set from outside, so the frame on both edges is added; otherwise it
    // would be cut off by that much.
    top_->setFixedHeight(fit.upper + 2 * top_->frameWidth());
}

// Many calls before the next turn of the event loop give one fitting, made after the layouts have
// settled. The timer is bound to this page and does nothing once the page is destroyed.
void TransactionsPage::fitTopLater() {
    if (fitQueued_) return;
    fitQueued_ = true;
    QTimer::singleShot(0, this, &TransactionsPage::fitTop);
}

void TransactionsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTopLater();
}

// Handles the events of the table, its viewport and the top area before they see them. Returning
// true ends an event here; whatever is not taken goes on to the widget as usual.
bool TransactionsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == top_->viewport() && event->type() == QEvent::Resize) fitTopLater();
    if (watched == table_ && event->type() == QEvent::KeyPress && tableKey(*static_cast<QKeyEvent*>(event))) return true;
    if (watched == table_->viewport()) {
        if (event->type() == QEvent::Resize) fitEmptyState(empty_, table_->viewport());
        // The context menu acts on the selection: a right-click selects nothing of its own.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        if (event->type() == QEvent::ContextMenu) {
            showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = table_->indexAt(mouse->position().toPoint());
            // The checkbox adds or removes its row and leaves the rest of the selection alone.
            if (index.isValid() && index.column() == TransactionsTableModel::checkColumn && mouse->button() == Qt::LeftButton) {
                // A quick second click arrives as a double-click and not as a press, so it toggles
                // nothing. It is still swallowed, or the table would select the row or report a
                // double-click and move the focus into the review.
                if (event->type() == QEvent::MouseButtonPress) {
                    IdSelection selection = window_.state.selection;
                    const UUID id = shown_[static_cast<std::size_t>(index.row())].id;
                    // erase tells whether the id was there, so one test makes the toggle: a
                    // selected id is taken out, any other is put in.
                    if (!selection.erase(id)) selection.insert(id);
                    setSelection(std::move(selection));
                }
                return true;
            }
        }
    }
    if (watched == table_ && event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        // From the keyboard (the menu key, Shift+F10) the menu opens at the current row.
        QPoint at = context->globalPos();
        if (context->reason() == QContextMenuEvent::Keyboard && table_->currentIndex().isValid())
            at = table_->viewport()->mapToGlobal(table_->visualRect(table_->currentIndex()).center());
        showContextMenu(at);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// exec runs its own event loop and returns when the menu closes, so contextMenu_ points to the
// menu only while it is open. The two actions belong to the page and outlive this menu.
void TransactionsPage::showContextMenu(const QPoint& at) {
    QMenu menu(this);
    menu.addAction(editSelected_);
    menu.addAction(attachReceipt_);
    contextMenu_ = &menu;
    menu.exec(at);
    contextMenu_ = nullptr;
}

// Decides which keys the table must not see; true means the key is used up. Shift and the keypad
// still count as plain, while a key with Ctrl or Alt is left to the table, so that Ctrl+A can
// select every row.
bool TransactionsPage::tableKey(const QKeyEvent& key) {
    const bool plain = (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    if (!plain) return false;
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return is used up even when the number of selected transactions is not one, so the
            // table never acts on it.
            if (window_.state.selection.size() == 1) review_->focusEditor();
            return true;
        case Qt::Key_Delete:
            // The key only raises the request for confirmation, and only when something is
            // selected; it is used up in both cases.
            if (!window_.state.selection.empty()) act([](ContentState& s) { s.confirmDeleteTransactions = true; });
            return true;
        default: break;
    }
    // Typed letters never pick a row (and so never open the review by themselves).
    const QString text = key.text();
    // Any printable character would otherwise start the table's search by typing, which moves to a
    // matching row. The letter a gives true and stops here; Space and the arrow keys give false
    // and keep their usual work.
    return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
}

std::vector<QString> TransactionsPage::counterTexts() const {
    std::vector<QString> out;
    for (QLabel* label : counterValues_) out.push_back(label->text());
    return out;
}
QString TransactionsPage::footerText() const { return footer_->text(); }
// isHidden tells whether the label itself was hidden. It answers rightly even when the page is not
// on screen, where isVisible would be false for every label.
QString TransactionsPage::totalsText() const { return totals_->isHidden() ? QString() : totals_->text(); }
QString TransactionsPage::validationText() const { return validation_->isHidden() ? QString() : validation_->text(); }
bool TransactionsPage::emptyStateShown() const { return !empty_->isHidden(); }
QString TransactionsPage::emptyStateDescription() const { return emptyDescription_->text(); }

}  // namespace wexlet
