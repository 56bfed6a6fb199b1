/*
 * Shows imported statements and lets the user open their originals, delete them or start new
 * imports. Plain functions turn batches and transactions into rows, counts and texts; a table
 * model serves the rows, a delegate paints them without widgets per row, and a list widget ties
 * both to the store. The hub places that list on one tab and the import prompts with three totals
 * on the other. The list and the hub each listen for data changes and refresh themselves. Deletion
 * goes by source file, so it can take in several history rows, one for each account in the file.
 */
#include "imports/ImportHub.hpp"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "kit/Kit.hpp"
#include "kit/RowKeys.hpp"
#include "platform/QtPlatform.hpp"
#include "platform/SymbolIcons.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace ImportHistoryModel {

// Keeps a batch when its file name or its account contains the search text; an empty search keeps
// all. Newest imports come first, and the stable sort leaves batches of the same instant, such as
// the accounts of one file, in their stored order.
std::vector<ImportBatch> historyRows(const RecordList<ImportBatch>& batches, const std::string& search) {
    std::vector<ImportBatch> rows;
    for (const ImportBatch& batch : batches)
        if (search.empty() || Text::localizedContains(batch.filename, search) ||
            Text::localizedContains(batch.account, search))
            rows.push_back(batch);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ImportBatch& a, const ImportBatch& b) { return a.importedAt.seconds > b.importedAt.seconds; });
    return rows;
}

// One file can give several batches, so distinct file identities are counted. Three batches of
// which two share a file make "2 source files · 3 account partitions" in the history line.
std::size_t sourceFileCount(const RecordList<ImportBatch>& batches) {
    std::set<UUID> files;
    for (const ImportBatch& batch : batches) files.insert(batch.fileID);
    return files.size();
}

std::string historyLine(const RecordList<ImportBatch>& batches) {
    return std::to_string(sourceFileCount(batches)) + " source files · " + std::to_string(batches.size()) +
           " account partitions";
}

// Excluded transactions don't count as work left, even when they have no tags.
std::size_t stillToTag(const RecordList<Transaction>& transactions) {
    return static_cast<std::size_t>(std::count_if(transactions.begin(), transactions.end(),
                                                  [](const Transaction& t) { return t.tags.empty() && !t.excluded; }));
}

// Matches on the file and not on the batch's account, because the deletion removes the whole file.
// If a file brought 30 rows for one account and 20 for another, either of its history rows reports
// 50.
std::size_t deletionCount(const RecordList<Transaction>& transactions, const ImportBatch& batch) {
    return static_cast<std::size_t>(std::count_if(transactions.begin(), transactions.end(),
                                                  [&](const Transaction& t) { return t.source.fileID == batch.fileID; }));
}

// Both wordings name the same deletion but point to different places for recovery. The count is
// the caller's, taken from deletionCount, so that the message covers every account of the file.
std::string deleteMessage(Wording wording, const ImportBatch& batch, std::size_t count) {
    if (wording == Wording::importPage)
        return "Remove " + batch.filename + " and " + std::to_string(count) +
               " transactions. External files, receipts and audit history are retained. Restore is available in "
               "Settings → Recovery. Locked BAS records cannot be deleted.";
    return "Remove " + batch.filename + " and " + std::to_string(count) +
           " transactions from the library, across all accounts in this import? Receipts, audit history and a "
           "recovery copy of the original are retained. Your external file is unchanged. Recovery is available in "
           "the sidebar, including after restarting. Session Undo is also available. Locked BAS records cannot be "
           "deleted.";
}

// The export page shows the account, the row count and the first 16 characters of the file's hash.
// The import page shows the account, the count and the import date. A hash shorter than 16
// characters is shown whole, as substr cuts only what is there.
std::string detailLine(Wording wording, const ImportBatch& batch) {
    if (wording == Wording::exportPage)
        return batch.account + " • " + std::to_string(batch.count) + " rows • " + batch.sha256.substr(0, 16);
    // The import time is an instant: shown as the user's own calendar date.
    const QDateTime local =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(batch.importedAt.seconds + Date::unixOffset)).toLocalTime();
    return batch.account + " · " + std::to_string(batch.count) + " imported rows · " +
           abbreviatedDate(local.date(), QLocale());
}

// Edits the locale's long format instead of using a fixed one, which keeps the locale's order of
// day, month and year. "dddd, d MMMM yyyy" loses "dddd, " and becomes "d MMM yyyy"; in "d MMMM
// yyyy, dddd" the second alternative takes the comma along with the weekday. Trimming removes
// spaces left at either end.
std::string abbreviatedDate(const QDate& day, const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday and what separates it from the rest go; a full month name is shortened.
    static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*|\\s*[,.]?\\s*dddd"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(day, format.trimmed()).toStdString();
}

// Joins the warnings with a dot between them. A batch without warnings gives an empty string,
// which the delegate takes as a sign to paint no warning line.
std::string warningLine(const ImportBatch& batch) {
    std::string joined;
    for (const std::string& warning : batch.warnings) joined += (joined.empty() ? "" : " · ") + warning;
    return joined;
}

// Uses the default locale's digit grouping, so 12345 reads "12,345" in an English locale.
std::string grouped(std::size_t count) { return QLocale().toString(static_cast<qulonglong>(count)).toStdString(); }

// Maps a guide step to at most one action: step 0 starts an import, step 1 shows the history and
// step 2 opens the review, the last only when there are transactions. Requests for other pages,
// other steps or no request return the action untouched.
GuideAction guideAction(const std::optional<GuideRequest>& request, std::size_t transactionCount) {
    GuideAction action;
    if (!request || request->page != "Import") return action;
    if (request->step == 0) action.importing = true;
    if (request->step == 1) action.history = true;
    if (request->step == 2 && transactionCount > 0) action.review = true;
    return action;
}

}  // namespace ImportHistoryModel

// The history rows: the file name over its detail line, then the row's actions.
class ImportHistoryRows final : public QAbstractTableModel {
public:
    ImportHistoryRows(ImportHistoryModel::Wording wording, QObject* parent)
        : QAbstractTableModel(parent), wording_(wording) {}
    // These are logical column numbers. They stay the same when the header shows the columns in
    // another order, so clicks and painting can rely on them.
    enum Column { statement, original, remove };
    static constexpr int detailRole = Qt::UserRole + 1;
    static constexpr int warningRole = Qt::UserRole + 2;
    static constexpr int destructiveRole = Qt::UserRole + 3;

    // Borrows the vector, so the list that owns it must keep it alive and call this again whenever
    // its contents change. The reset makes the view drop its old indexes and ask for the row count
    // anew.
    void setRows(const std::vector<ImportBatch>* rows) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // The table is flat, so a valid parent has no children. Before the first setRows there is
        // no vector and the count is zero.
        return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !rows_) return {};
        // The row isn't checked against the vector's size; this relies on indexes coming from the
        // row count of the same vector.
        const ImportBatch& batch = (*rows_)[static_cast<std::size_t>(index.row())];
        const bool exportPage = wording_ == ImportHistoryModel::Wording::exportPage;
        switch (index.column()) {
            case statement:
                if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return qs(batch.filename);
                if (role == detailRole) return qs(ImportHistoryModel::detailLine(wording_, batch));
                // The export page gets an empty text here, so its rows never show the warning
                // line.
                if (role == warningRole) return exportPage ? QString() : qs(ImportHistoryModel::warningLine(batch));
                // The visible row is painted from several roles, which a screen reader wouldn't
                // gather by itself. This joins the name, the details and, where the page shows
                // them, the warnings into one text.
                if (role == Qt::AccessibleTextRole) {
                    const std::string warnings = exportPage ? std::string() : ImportHistoryModel::warningLine(batch);
                    return qs(batch.filename + ", " + ImportHistoryModel::detailLine(wording_, batch) +
                              (warnings.empty() ? "" : ", " + warnings));
                }
                return {};
            case original:
                // Without a stored copy the cell has no text, and the delegate then draws no
                // button and asks for no width.
                if (role == Qt::DisplayRole && !batch.storedPath.empty()) return QStringLiteral("Original");
                if (role == Qt::ForegroundRole) return BrandTheme::accent();
                return {};
            default:
                if (role == Qt::DisplayRole) return exportPage ? QStringLiteral("Delete import…") : QStringLiteral("Delete…");
                if (role == Qt::ForegroundRole) return BrandTheme::critical();
                if (role == destructiveRole) return true;
                return {};
        }
    }

private:
    ImportHistoryModel::Wording wording_;
    const std::vector<ImportBatch>* rows_ = nullptr;
};

namespace {

// Paints a history row: the file name as its headline over the caption line of its details
// and, when it has warnings, an orange caption line of them; "Original" and "Delete…" as
// buttons. No widget per row.
class ImportHistoryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Room for a headline and two caption lines, with 6 pixels above and below and 5 between
    // lines. Heights of 20 and 16 give 6 + 20 + 5 + 16 + 5 + 16 + 6 = 74. The second caption line
    // is reserved even without warnings, so that all rows share one height. The spacings must
    // agree with those in paint.
    static int rowHeight() {
        const QFontMetrics headline(styledFont(TextStyle::headline));
        const QFontMetrics caption(styledFont(TextStyle::caption));
        return 6 + headline.height() + 5 + caption.height() + 5 + caption.height() + 6;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (index.column() != ImportHistoryRows::statement) {
            const QString text = index.data().toString();
            if (text.isEmpty()) return;
            QStyleOptionButton button;
            button.text = text;
            // The style works out the button's size from its text, as sizeHint does for the column
            // width. The two calculations must stay alike, or the button is cut down by the bound
            // to the cell that follows.
            const QSize size = style->sizeFromContents(QStyle::CT_PushButton, &button,
                                                       option.fontMetrics.size(Qt::TextShowMnemonic, text), widget);
            button.rect = QRect(QPoint(0, 0), size.boundedTo(option.rect.size()));
            button.rect.moveCenter(option.rect.center());
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            button.palette = option.palette;
            if (index.data(ImportHistoryRows::destructiveRole).toBool())
                button.palette.setColor(QPalette::ButtonText, BrandTheme::critical());
            style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
            return;
        }
        // The 6 pixels at top and bottom are the outer spacing that rowHeight counts. From there y
        // moves down by each line's height plus 5. With a headline of 20 and captions of 16, the
        // lines start at 0, 25 and 46 within this area.
        const QRect area = option.rect.adjusted(4, 6, -4, -6);
        const QFont headlineFont = styledFont(TextStyle::headline);
        const QFont captionFont = styledFont(TextStyle::caption);
        const QFontMetrics headline(headlineFont);
        const QFontMetrics caption(captionFont);
        painter->save();
        int y = area.top();
        painter->setFont(headlineFont);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(QRect(area.left(), y, area.width(), headline.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          headline.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        y += headline.height() + 5;
        painter->setFont(captionFont);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(area.left(), y, area.width(), caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          caption.elidedText(index.data(ImportHistoryRows::detailRole).toString(), Qt::ElideRight, area.width()));
        y += caption.height() + 5;
        if (const QString warnings = index.data(ImportHistoryRows::warningRole).toString(); !warnings.isEmpty()) {
            painter->setPen(BrandTheme::warning());
            painter->drawText(QRect(area.left(), y, area.width(), caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              caption.elidedText(warnings, Qt::ElideRight, area.width()));
        }
        // The same painter goes on to other cells, so the fonts and pens set above have to be
        // undone.
        painter->restore();
    }

    // The statement column stretches, so its 200 is only a nominal width. The button columns size
    // to their contents: the 8 extra pixels leave 4 on each side of the centred button.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() == ImportHistoryRows::statement) return {200, rowHeight()};
        const QString text = index.data().toString();
        if (text.isEmpty()) return {0, rowHeight()};
        QStyleOptionButton button;
        button.text = text;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QSize size = style->sizeFromContents(QStyle::CT_PushButton, &button,
                                                   option.fontMetrics.size(Qt::TextShowMnemonic, text), widget);
        return {size.width() + 8, rowHeight()};
    }
};

}  // namespace

// Sets up the table, its keyboard actions and the empty state, then loads the rows. The model and
// the delegate have the table as their parent, which matters for the delegate because a view
// doesn't take ownership of one.
ImportHistoryList::ImportHistoryList(LibraryEnvironment& environment, ImportHistoryModel::Wording wording,
                                     QWidget* parent)
    : QWidget(parent), environment_(environment), wording_(wording) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("importHistory"));
    model_ = new ImportHistoryRows(wording, table_);
    table_->setModel(model_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setWordWrap(true);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_->setItemDelegate(new ImportHistoryDelegate(table_));
    // Gives every row the same height up front, so the view needn't measure rows one by one.
    table_->verticalHeader()->setDefaultSectionSize(ImportHistoryDelegate::rowHeight());
    table_->setMinimumHeight(160);
    // The export page stands "Delete import…" before "Original".
    if (wording == ImportHistoryModel::Wording::exportPage) table_->horizontalHeader()->moveSection(2, 1);
    // The buttons are painted and not real widgets, so a press arrives as a click on a cell and
    // the column decides what it means. A click in an empty "Original" cell ends in openOriginal,
    // which ignores rows without a stored copy.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const auto row = static_cast<std::size_t>(index.row());
        if (index.column() == ImportHistoryRows::original) openOriginal(row);
        if (index.column() == ImportHistoryRows::remove) askDelete(row);
    });
    // By keys: Return or Space opens the row's original, the menu key offers it and the deletion.
    RowKeys::install(table_, {[this](int row) { openOriginal(static_cast<std::size_t>(row)); },
                              [this](int row, QWidget* parent) -> QMenu* {
                                  const auto at = static_cast<std::size_t>(row);
                                  // A row beyond the current list gets no menu. For a valid row
                                  // the deletion is always offered, but "Original" only when the
                                  // batch has a stored copy.
                                  if (at >= rows_.size()) return nullptr;
                                  auto* menu = new QMenu(parent);
                                  if (!rows_[at].storedPath.empty())
                                      menu->addAction(QStringLiteral("Original"), this, [this, at] { openOriginal(at); });
                                  menu->addAction(wording_ == ImportHistoryModel::Wording::exportPage
                                                      ? QString::fromUtf8("Delete import…")
                                                      : QString::fromUtf8("Delete…"),
                                                  this, [this, at] { askDelete(at); });
                                  return menu;
                              }});
    column->addWidget(table_, 1);
    // The empty state lies over the list, centred: the "tray" image above its title.
    empty_ = new QWidget(table_->viewport());
    // Lets clicks and scrolling pass through to the table beneath this overlay.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* tray = new QLabel(empty_);
    tray->setObjectName(QStringLiteral("emptyImage"));
    tray->setPixmap(SymbolIcons::pixmap("tray", 44, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    tray->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(tray);
    QLabel* emptyTitle = styledLabel("No imported statements", TextStyle::title3, empty_, QFont::DemiBold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    makeSecondary(emptyTitle);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addStretch(1);
    empty_->hide();
    // Installed after the overlay exists, because the filter resizes it whenever the viewport
    // changes size.
    table_->viewport()->installEventFilter(this);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &ImportHistoryList::reload);
    reload();
}

void ImportHistoryList::setSearch(const std::string& search) {
    search_ = search;
    reload();
}

// Replaces the rows and resets the model, which points at this same vector. Row numbers taken
// before a reload may stand for other batches afterwards, so anything that outlasts one should
// keep a copy of the batch, as askDelete does.
void ImportHistoryList::reload() {
    rows_ = ImportHistoryModel::historyRows(environment_.store.data().batches, search_);
    model_->setRows(&rows_);
    const bool empty = rows_.empty();
    // The Import page keeps its empty-state line; the export page simply lists nothing.
    empty_->setGeometry(table_->viewport()->rect());
    empty_->setVisible(empty && wording_ == ImportHistoryModel::Wording::importPage);
}

// Reads the overlay's own hidden flag, so the answer doesn't depend on whether the window is on
// screen.
bool ImportHistoryList::emptyStateShown() const { return !empty_->isHidden(); }

// Keeps the overlay as large as the viewport, which no layout does for it. The event is only
// observed: the base class's answer lets it go on to the viewport.
bool ImportHistoryList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize) empty_->setGeometry(table_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void ImportHistoryList::openOriginal(std::size_t row) {
    if (row >= rows_.size() || rows_[row].storedPath.empty()) return;
    // Through the checked opener only: inside the library, a regular file of a statement type.
    if (const auto refusal = wexlet::openOriginal(environment_.desktop, environment_.store.root(), rows_[row].storedPath))
        environment_.store.setError(*refusal);
}

// Opens a window-modal question and returns at once; the deletion happens later in the finished
// handler. Only one question can be open at a time. The batch is copied because a data change may
// reload the rows while the box is showing. Cancel is both the default and the Escape button, so
// neither Return nor Escape deletes by accident.
void ImportHistoryList::askDelete(std::size_t row) {
    if (row >= rows_.size() || confirmation_) return;
    deleting_ = rows_[row];
    const std::size_t count = ImportHistoryModel::deletionCount(environment_.store.data().transactions, *deleting_);
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteImport"));
    box->setWindowTitle(QStringLiteral("wexlet"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Delete imported statement?"));
    box->setInformativeText(qs(ImportHistoryModel::deleteMessage(wording_, *deleting_, count)));
    QPushButton* remove = box->addButton(QStringLiteral("Delete import and its transactions"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QtPanels::fitWidth(*box);
    confirmation_ = box;
    // Runs however the box closes, and only a click on the destructive button counts as consent.
    // The pending batch is copied out and the state cleared before the store is called, so a new
    // question can already be asked while the deletion is under way.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool confirmed = box->clickedButton() == remove;
        const std::optional<ImportBatch> pending = deleting_;
        deleting_.reset();
        confirmation_ = nullptr;
        // The whole file goes, every account of it; a refusal reaches the window's alert.
        if (confirmed && pending) environment_.store.deleteImport(pending->fileID, [](bool) {});
    });
    box->open();
}

namespace {

// These texts serve as both the tabs' titles and their values, so a tab click returns exactly the
// string that render compares with.
constexpr const char* importTab = "Import statements";
constexpr const char* historyTab = "History";

}  // namespace

// Builds both tab pages once; later changes only switch the stack and refresh texts. The import
// and review callbacks may be empty, so they are tested before each call.
ImportHub::ImportHub(LibraryEnvironment& environment, std::function<void()> importing, std::function<void()> review,
                     QWidget* parent)
    : QWidget(parent), environment_(environment), importing_(std::move(importing)), reviewAction_(std::move(review)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 0, 22, 0);
    column->setSpacing(18);
    tabs_ = new AccentTabs("Import", AccentTabs::titled({importTab, historyTab}), this);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { setTab(value.toStdString()); });
    column->addWidget(tabs_);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);

    // "Import statements"
    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* importColumn = new QVBoxLayout(body);
    importColumn->setSpacing(20);
    auto* bring = new Panel("Bring your statements together",
                            "Choose several CSV or Excel statements in one import. Your original files are preserved.", body);
    choose_ = new QPushButton(QStringLiteral("Choose statements…"), bring);
    choose_->setObjectName(QStringLiteral("chooseStatements"));
    choose_->setDefault(true);
    connect(choose_, &QPushButton::clicked, this, [this] {
        if (importing_) importing_();
    });
    bring->content()->addWidget(choose_, 0, Qt::AlignLeft);
    auto* previewHint = new QLabel(
        QStringLiteral("Preview dates and amounts, choose whether to include suggested duplicates, then approve any "
                       "suggested tags before saving."),
        bring);
    previewHint->setWordWrap(true);
    makeSecondary(previewHint);
    bring->content()->addWidget(previewHint);
    importColumn->addWidget(bring);

    auto* tiles = new QHBoxLayout;
    // The order matters: render fills the tiles by position with files, transactions and untagged
    // records.
    tiles_ = {new Metric("Statements imported", "0", BrandTheme::accent(), body),
              new Metric("Transactions", "0", BrandTheme::sage(), body),
              new Metric("Still to tag", "0", BrandTheme::forest(), body)};
    for (Metric* tile : tiles_) tiles->addWidget(tile, 1);
    importColumn->addLayout(tiles);

    auto* organise = new Panel("Continue organising", "", body);
    auto* fastText = new QLabel(
        QStringLiteral("Fast Review groups similar merchant names for your approval. A matching name alone never "
                       "confirms tax eligibility or GST."),
        organise);
    fastText->setWordWrap(true);
    organise->content()->addWidget(fastText);
    review_ = new QPushButton(QStringLiteral("Open Fast Review"), organise);
    review_->setObjectName(QStringLiteral("openFastReview"));
    connect(review_, &QPushButton::clicked, this, [this] {
        if (reviewAction_) reviewAction_();
    });
    organise->content()->addWidget(review_, 0, Qt::AlignLeft);
    auto* receipts = styledLabel("Receipts have their own sidebar section for adding and matching evidence.",
                                 TextStyle::caption, organise);
    makeSecondary(receipts);
    organise->content()->addWidget(receipts);
    importColumn->addWidget(organise);
    importColumn->addStretch(1);
    // Set only after the body has its layout, as Qt requires for a scroll area's contents to be
    // sized properly.
    scroll->setWidget(body);
    stack_->addWidget(scroll);

    // "History"
    auto* historyPage = new QWidget(stack_);
    auto* historyColumn = new QVBoxLayout(historyPage);
    historyColumn->setContentsMargins(0, 0, 0, 0);
    historyColumn->setSpacing(18);
    historyLine_ = styledLabel("", TextStyle::caption, historyPage);
    historyColumn->addWidget(historyLine_);
    search_ = new QLineEdit(historyPage);
    search_->setPlaceholderText(QStringLiteral("Find an imported statement or account"));
    historyColumn->addWidget(search_);
    more_ = new QPushButton(QStringLiteral("Import more statements…"), historyPage);
    connect(more_, &QPushButton::clicked, this, [this] {
        if (importing_) importing_();
    });
    historyColumn->addWidget(more_, 0, Qt::AlignLeft);
    history_ = new ImportHistoryList(environment_, ImportHistoryModel::Wording::importPage, historyPage);
    // Every edit of the search field filters the list at once. Only the list is affected; the
    // totals in the history line stay those of the whole library.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { history_->setSearch(text.toStdString()); });
    historyColumn->addWidget(history_, 1);
    // Added second, which makes it index 1 of the stack; render relies on this order.
    stack_->addWidget(historyPage);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &ImportHub::render);
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, &ImportHub::followGuide);
    render();
}

// Used for clicks and for the guide. The stored tab is applied by render, which sets both the
// highlight and the page.
void ImportHub::setTab(const std::string& tab) {
    tab_ = tab;
    render();
}

// Reacts to each change of the guide's request. The history is a tab of this page and is shown
// here, while the import and the review are passed to the window through the callbacks.
void ImportHub::followGuide() {
    const auto& request = environment_.guide.request();
    const auto action = ImportHistoryModel::guideAction(request, environment_.store.data().transactions.size());
    if (action.history) setTab(historyTab);
    if (action.importing && importing_) importing_();
    if (action.review && reviewAction_) reviewAction_();
}

// Refreshes the tab, the totals and the history line from the store's current data. The history
// list isn't touched, since it follows data changes by itself.
void ImportHub::render() {
    const AppData& data = environment_.store.data();
    tabs_->setSelection(tab_);
    // Any value other than the import tab's title shows the history page.
    stack_->setCurrentIndex(tab_ == importTab ? 0 : 1);
    const std::size_t values[] = {ImportHistoryModel::sourceFileCount(data.batches), data.transactions.size(),
                                  ImportHistoryModel::stillToTag(data.transactions)};
    // The loop runs over the tiles, so there must be a value for each of them: a new tile needs
    // its entry in the array above, at the same position.
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->valueLabel()->setText(qs(ImportHistoryModel::grouped(values[i])));
    // There is nothing to review in a library without transactions; guideAction applies the same
    // condition to the guide's step.
    review_->setEnabled(!data.transactions.empty());
    historyLine_->setText(qs(ImportHistoryModel::historyLine(data.batches)));
}

// Returns the texts as shown, with the locale's digit grouping, in the tiles' order.
std::vector<std::string> ImportHub::tileValues() const {
    std::vector<std::string> values;
    for (const Metric* tile : tiles_) values.push_back(tile->valueLabel()->text().toStdString());
    return values;
}

std::string ImportHub::historyLineText() const { return historyLine_->text().toStdString(); }

}  // namespace wexlet
