/*
 * Presents one workspace scope for handoff to an accountant: check counts, two export buttons and
 * a queue of the transactions that still have issues. Plain functions in Handoff turn a
 * WorkflowProgress into counts, texts and queue entries. The view's refresh feeds these to its
 * labels and to a list model, whose rows a delegate measures, paints and hit-tests. Queue entries
 * hold indices into the progress they were built from, so the two travel together. Row heights are
 * calculated for both the delegate and the view, which sizes the list to its contents, so painting
 * and measuring must agree.
 */
#include "workspaces/AccountantExportView.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QApplication>
#include <QResizeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <unordered_map>

#include "settings/FormParts.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/Day.hpp"

namespace wexlet {

namespace Handoff {

// Blocking and warning figures count issues, while complete and total count transactions, so the
// two pairs need not add up. With 5 issues of which 2 block, this gives 2 blocking and 3 warnings,
// even if all 5 belong to one transaction.
Figures figures(const WorkflowProgress& progress) {
    Figures f;
    // Counted, not copied: a large scope has hundreds of thousands of issues.
    f.blocking = static_cast<std::size_t>(
        std::count_if(progress.issues.begin(), progress.issues.end(), [](const WorkflowIssue& i) { return i.blocking; }));
    f.warnings = progress.issues.size() - f.blocking;
    f.complete = progress.complete();
    f.total = progress.transactions.size();
    return f;
}

std::string figureLine(const Figures& f) {
    return std::to_string(f.blocking) + " blocking checks · " + std::to_string(f.warnings) + " warnings";
}

std::string completeLine(const Figures& f) {
    return std::to_string(f.complete) + " of " + std::to_string(f.total) + " records have no outstanding preparation checks.";
}

std::string progressValue(const Figures& f) { return std::to_string(f.complete) + " of " + std::to_string(f.total); }

// Groups the issues by transaction in one pass over the issues, using an id-to-row map, so the
// cost does not grow as rows times issues. Issues without a transaction are left to scopeIssues.
std::vector<QueueEntry> queue(const WorkflowProgress& progress) {
    std::unordered_map<UUID, std::size_t> slot;
    std::vector<QueueEntry> entries;
    const RecordList<Transaction>& rows = progress.transactions;
    std::unordered_map<UUID, std::size_t> rowOf;
    rowOf.reserve(rows.size());
    // try_emplace keeps the first row for an id, so if an id occurred twice its issues would all
    // gather on the earlier row.
    for (std::size_t i = 0; i < rows.size(); ++i) rowOf.try_emplace(rows[i].id, i);
    std::vector<std::vector<std::size_t>> byRow(rows.size());
    std::vector<char> blocking(rows.size(), 0);
    for (std::size_t i = 0; i < progress.issues.size(); ++i) {
        const WorkflowIssue& issue = progress.issues[i];
        if (!issue.transactionID) continue;
        const auto at = rowOf.find(*issue.transactionID);
        if (at == rowOf.end()) continue;
        // Indices are pushed in ascending order, which keeps each entry's messages in issue order.
        // They are positions in progress.issues and mean nothing with another WorkflowProgress.
        byRow[at->second].push_back(i);
        if (issue.blocking) blocking[at->second] = 1;
    }
    // Rows are visited in library order, the order that the stable sort below preserves for ties.
    // Each index list is moved out, so byRow must not be read afterwards.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!byRow[r].empty()) entries.push_back(QueueEntry{rows.pointer(r), std::move(byRow[r]), blocking[r] != 0});
    // A blocking row goes ahead of any non-blocking one, whatever the dates. For example, a
    // blocking row of 1 March precedes a warning-only row of 9 March, and among the blocking rows
    // 5 March comes before 1 March.
    std::stable_sort(entries.begin(), entries.end(), [](const QueueEntry& a, const QueueEntry& b) {
        if (a.blocking != b.blocking) return a.blocking;
        return a.transaction->date() > b.transaction->date();
    });
    return entries;
}

// The complement to queue: these issues concern the scope as a whole, so there is no row to review
// and the view shows them as plain lines above the list.
std::vector<std::size_t> scopeIssues(const WorkflowProgress& progress) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < progress.issues.size(); ++i)
        if (!progress.issues[i].transactionID) out.push_back(i);
    return out;
}

std::string detailLine(const Transaction& t) { return Day::text(t.date()) + " · " + TransactionsModel::amountText(t); }

}  // namespace Handoff

// Builds fixed content once; nothing here depends on the scope, so the view's refresh leaves this
// panel alone.
AccountantPackContents::AccountantPackContents(QWidget* parent) : QFrame(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    QLabel* heading = styledLabel("Inside an accountant pack", TextStyle::callout, this, QFont::DemiBold);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(heading);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    for (const auto& [text, symbol] : std::vector<std::pair<std::string, std::string>>{
             {"Excel workbook", "tablecells"}, {"Linked original evidence", "paperclip"}, {"Evidence manifest", "list.bullet.clipboard"}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new QLabel(this);
        icon->setPixmap(SymbolIcons::pixmap(symbol, 16, BrandTheme::accent(), devicePixelRatioF()));
        row->addWidget(icon);
        QLabel* label = styledLabel(text, TextStyle::callout, this);
        // The label takes the row's spare width and stays on one line, which keeps each text level
        // with its icon.
        label->setWordWrap(false);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
    QLabel* note = styledLabel("Outstanding checks can be included in a labelled draft.", TextStyle::callout, this);
    makeSecondary(note);
    column->addWidget(note);
}

// Replaces the QFrame painting instead of extending it, so only the rounded background is drawn
// here; the labels and the line are child widgets and paint themselves on top.
void AccountantPackContents::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), 9, BrandTheme::background());
}

HandoffQueueModel::HandoffQueueModel(QObject* parent) : QAbstractListModel(parent) {}

// Both members change inside one model reset, because the entries index into the progress. Holding
// the shared pointer keeps the issues alive for as long as the view can ask for rows.
void HandoffQueueModel::setQueue(std::shared_ptr<const WorkflowProgress> progress, std::vector<Handoff::QueueEntry> queue) {
    beginResetModel();
    progress_ = std::move(progress);
    queue_ = std::move(queue);
    endResetModel();
}

// A flat list: a valid parent is an entry, and entries have no children.
int HandoffQueueModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(queue_.size()); }

QVariant HandoffQueueModel::data(const QModelIndex& index, int role) const {
    // The row bound and the null check protect the indexing below; before the first setQueue there
    // is no progress and the queue is empty.
    if (!index.isValid() || index.row() >= rowCount() || !progress_) return {};
    const Handoff::QueueEntry& entry = queue_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case merchantRole:
    case Qt::AccessibleTextRole: return qs(entry.transaction->merchant);
    case detailRole: return qs(Handoff::detailLine(*entry.transaction));
    case issuesRole: {
        QStringList messages;
        for (const std::size_t i : entry.issues) messages.append(qs(progress_->issues[i].message));
        return messages;
    }
    // One bool per issue, in the same order as the messages of issuesRole, so the delegate can
    // pair the two lists by position.
    case blockingRole: {
        QVariantList kinds;
        for (const std::size_t i : entry.issues) kinds.append(progress_->issues[i].blocking);
        return kinds;
    }
    default: return {};
    }
}

namespace {

// Space above and below an entry's contents. The button uses it as its top offset too, which lines
// it up with the headline.
constexpr int entryMargin = 12;
// Elided to the width already; unclipped, so an underscore below the line is not lost.
constexpr int lineFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
// Vertical gap between lines of an entry. The painting, the height functions and fitQueue all add
// it, so a change here keeps them in step, whereas a literal in one of them would not.
constexpr int lineGap = 5;

QFont headlineFont() { return styledFont(TextStyle::headline); }
// The desktop's sans fonts draw digits of one width.
QFont captionFont() { return styledFont(TextStyle::caption); }

}  // namespace

// The single source of the button's place: paint draws there, editorEvent tests clicks against it
// and issueTextWidth ends the text before it. The width follows the font, with 24 pixels added for
// padding, and the button stays 4 pixels from the right edge.
QRect HandoffQueueDelegate::buttonRect(const QRect& rect, const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("Review transaction")) + 24;
    const int height = metrics.height() + 10;
    return {rect.right() - width - 4, rect.top() + entryMargin, width, height};
}

// Adds up the lines that paint draws, plus one pixel for the separator. With a headline of 20, a
// caption of 15 and two issues this is 20 + 5 + 15 + 2 * 20 + 24 + 1 = 105.
int HandoffQueueDelegate::entryHeight(int issues) {
    const int caption = QFontMetrics(captionFont()).height();
    return QFontMetrics(headlineFont()).height() + lineGap + caption + issues * (caption + lineGap) + 2 * entryMargin + 1;
}

namespace {

// Where an issue's text starts and ends in an entry of a list `width` wide.
int issueTextWidth(int width) {
    // Only horizontal positions matter, so the rectangle's height of 10 is arbitrary. With a width
    // of 500 and a button 150 wide, the button starts at 499 - 150 - 4 = 345.
    const QRect button = HandoffQueueDelegate::buttonRect(QRect(0, 0, width, 10), QApplication::font());
    // Takes off the 8 pixel gap before the button, then the icon, which is as wide as a caption
    // line is high, and the 6 pixels after it. Continuing with 345 and a caption height of 15
    // gives 345 - 8 - 21 = 316. The floor of 40 keeps a very narrow list from yielding a zero or
    // negative wrapping width.
    return std::max(40, button.left() - 8 - (QFontMetrics(captionFont()).height() + 6));
}

}  // namespace

int HandoffQueueDelegate::issueHeight(const QString& message, int width) {
    const QFontMetrics caption(captionFont());
    // The very tall bounding box leaves the height free, so the result is what the wrapped text
    // needs. An empty message still takes one caption line, which leaves room for its icon.
    return std::max(caption.height(),
                    caption.boundingRect(QRect(0, 0, issueTextWidth(width), 100000), Qt::TextWordWrap, message).height());
}

// Starts from an entry without issues and adds each message's wrapped height and gap. fitQueue
// does the same sum with cached heights, so both have to change together.
int HandoffQueueDelegate::entryHeight(const QStringList& messages, int width) {
    int height = entryHeight(0);
    for (const QString& message : messages) height += issueHeight(message, width) + lineGap;
    return height;
}

QSize HandoffQueueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // No width of its own: an entry takes the list's width, so the list never scrolls sideways;
    // its issue lines wrap to that width.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The viewport's width is the room that entries really get, and the one fitQueue measures
    // with. The option's rectangle serves only when no item view is given.
    const int width = view ? view->viewport()->width() : option.rect.width();
    return {0, entryHeight(index.data(HandoffQueueModel::issuesRole).toStringList(), width)};
}

// Walks y down the entry in the order that entryHeight adds up: headline, detail line, then one
// block per issue. A line added here needs the same height there, or it would run into the next
// entry.
void HandoffQueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const QRect rect = option.rect;
    const QRect button = buttonRect(rect, option.font);
    const int textRight = button.left() - 8;
    int y = rect.top() + entryMargin;
    const QPalette& palette = option.palette;

    painter->setFont(headlineFont());
    painter->setPen(palette.color(QPalette::Text));
    const QFontMetrics head(headlineFont());
    painter->drawText(QRect(rect.left(), y, textRight - rect.left(), head.height()), lineFlags,
                      head.elidedText(index.data(HandoffQueueModel::merchantRole).toString(), Qt::ElideRight,
                                      textRight - rect.left()));
    y += head.height() + lineGap;
    const QFontMetrics caption(captionFont());
    painter->setFont(captionFont());
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(QRect(rect.left(), y, textRight - rect.left(), caption.height()), lineFlags,
                      index.data(HandoffQueueModel::detailRole).toString());
    y += caption.height() + lineGap;
    const QStringList messages = index.data(HandoffQueueModel::issuesRole).toStringList();
    const QVariantList blocking = index.data(HandoffQueueModel::blockingRole).toList();
    painter->setPen(palette.color(QPalette::Text));
    for (int i = 0; i < messages.size(); ++i) {
        // value(i) yields an invalid variant past the end, which reads as false, so an issue
        // without a flag would be drawn as a warning instead of indexing out of range.
        const bool blocks = blocking.value(i).toBool();
        const QColor tint = blocks ? BrandTheme::warning() : BrandTheme::accent();
        // Rendering at the painter device's pixel ratio keeps the icon sharp on high-density
        // screens while its logical size stays one caption line.
        const QPixmap icon = SymbolIcons::pixmap(blocks ? "exclamationmark.circle" : "info.circle", caption.height(), tint,
                                                 painter->device()->devicePixelRatioF());
        painter->drawPixmap(rect.left(), y, icon);
        const int textLeft = rect.left() + caption.height() + 6;
        // A long issue wraps onto further lines; it is never cut.
        const int height = issueHeight(messages[i], rect.width());
        painter->drawText(QRect(textLeft, y, textRight - textLeft, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          messages[i]);
        y += height + lineGap;
    }

    // The button is only a picture drawn by the list's style, not a child widget, so a long queue
    // needs no widget per row. Its clicks are recognised in editorEvent.
    QStyleOptionButton look;
    look.rect = button;
    look.text = QStringLiteral("Review transaction");
    look.state = QStyle::State_Enabled | QStyle::State_Raised;
    look.palette = palette;
    look.fontMetrics = QFontMetrics(option.font);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_PushButton, &look, painter, widget);

    painter->setPen(palette.color(QPalette::Mid));
    // Drawn on the entry's last pixel row, the extra pixel that entryHeight includes.
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}

// Turns a left-button release over the painted button into the review signal. Returning false for
// everything else leaves the event to the view's usual handling.
bool HandoffQueueDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !buttonRect(option.rect, option.font).contains(mouse->position().toPoint()))
        return false;
    emit review(index.row());
    return true;
}

AccountantExportView::AccountantExportView(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent)
    : QWidget(parent), environment_(environment), scope_(std::move(scope)) {
    // The whole step scrolls as one column, never sideways; the queue grows to its full
    // height inside it, so the step has one scroll bar wherever it is shown.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    auto* body = new QWidget(scroll_);
    scroll_->setWidget(body);
    scroll_->viewport()->installEventFilter(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(22);

    card_ = new QFrame(body);
    card_->setObjectName(QStringLiteral("handoffCard"));
    // The object name selector limits the border and background to the card itself; a rule for
    // plain QFrame would also reach the labels and panel inside it. The ARGB names carry the
    // opacity into the style sheet.
    card_->setStyleSheet(QStringLiteral("#handoffCard { background: %1; border: 1px solid %2; border-radius: 13px; }")
                             .arg(BrandTheme::withOpacity(BrandTheme::accent(), 0.075).name(QColor::HexArgb),
                                  BrandTheme::withOpacity(BrandTheme::accent(), 0.24).name(QColor::HexArgb)));
    cardLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, card_);
    cardLayout_->setContentsMargins(22, 22, 22, 22);
    cardLayout_->setSpacing(26);

    auto* details = new QWidget(card_);
    details->setMinimumWidth(detailsWidth);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(10);
    QLabel* title = styledLabel("Accountant handoff", TextStyle::title, details, QFont::DemiBold);
    title->setAccessibleDescription(QStringLiteral("heading"));
    detailColumn->addWidget(title);
    // It names the workspace.
    summary_ = nameLabel("", TextStyle::callout, details);
    makeSecondary(summary_);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailColumn->addWidget(summary_);
    figureLine_ = styledLabel("", TextStyle::callout, details, QFont::DemiBold);
    detailColumn->addWidget(figureLine_);
    progress_ = new QProgressBar(details);
    // Thousandths of the fraction, which gives smooth steps whatever the number of records and
    // keeps large totals out of the bar's range.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QString::fromUtf8(Handoff::progressLabel));
    detailColumn->addWidget(progress_);
    completeLine_ = styledLabel("", TextStyle::caption, details);
    makeSecondary(completeLine_);
    detailColumn->addWidget(completeLine_);
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(8);
    exportPack_ = new QPushButton(QStringLiteral("Export accountant pack…"), details);
    FormParts::makeProminent(exportPack_);
    // The two exports differ only in this flag: false here for the full pack, true for the draft.
    // The scope is read at the click, so a later setScope is respected.
    connect(exportPack_, &QPushButton::clicked, this, [this] { environment_.store.exportAccountant(scope_, false); });
    buttons_->addWidget(exportPack_);
    exportDraft_ = new QPushButton(QStringLiteral("Export draft with issues…"), details);
    connect(exportDraft_, &QPushButton::clicked, this, [this] { environment_.store.exportAccountant(scope_, true); });
    buttons_->addWidget(exportDraft_);
    buttons_->addStretch(1);
    detailColumn->addLayout(buttons_);
    QLabel* caution = styledLabel(Handoff::caution, TextStyle::caption, details);
    makeSecondary(caution);
    detailColumn->addWidget(caution);
    cardLayout_->addWidget(details, 1, Qt::AlignTop);
    contents_ = new AccountantPackContents(card_);
    contents_->setFixedWidth(contentsWidth);
    cardLayout_->addWidget(contents_, 0, Qt::AlignTop);
    column->addWidget(card_);

    queueSection_ = new QWidget(body);
    auto* queueColumn = new QVBoxLayout(queueSection_);
    queueColumn->setContentsMargins(0, 0, 0, 0);
    queueColumn->setSpacing(8);
    QLabel* heading = styledLabel("Preparation queue", TextStyle::title2, queueSection_, QFont::DemiBold);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    queueColumn->addWidget(heading);
    QLabel* explanation = styledLabel(Handoff::queueExplanation, TextStyle::callout, queueSection_);
    makeSecondary(explanation);
    queueColumn->addWidget(explanation);
    scopeIssues_ = new QWidget(queueSection_);
    auto* scopeColumn = new QVBoxLayout(scopeIssues_);
    scopeColumn->setContentsMargins(0, 0, 0, 0);
    queueColumn->addWidget(scopeIssues_);
    // The queue can hold every row of a large scope: a list model drawn by a delegate.
    queueModel_ = new HandoffQueueModel(this);
    queueList_ = new QListView(queueSection_);
    queueList_->setModel(queueModel_);
    queueList_->setSelectionMode(QAbstractItemView::NoSelection);
    queueList_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    queueList_->setFrameShape(QFrame::NoFrame);
    // Entries differ in height with the number and wrapping of their issues; uniform sizes would
    // apply the first entry's height to all of them.
    queueList_->setUniformItemSizes(false);
    queueList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    queueList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* delegate = new HandoffQueueDelegate(queueList_);
    queueList_->setItemDelegate(delegate);
    queueList_->installEventFilter(this);
    connect(delegate, &HandoffQueueDelegate::review, this, &AccountantExportView::review);
    queueColumn->addWidget(queueList_);
    column->addWidget(queueSection_);
    column->addStretch(1);

    // Connected before the first refresh, so later data changes bring the view up to date by the
    // same path as the initial fill.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &AccountantExportView::refresh);
    refresh();
}

void AccountantExportView::setScope(const WorkspaceDefinition& scope) {
    if (scope == scope_) return;
    scope_ = scope;
    // The store's revision may be unchanged when only the scope differs; without this reset,
    // refresh would return early and keep showing the old scope's figures.
    shownRevision_ = -1;
    refresh();
}

// Runs in up to two passes. If the figures are not ready, it shows a preparing state and the
// request's callback calls it again; once they are, it fills the widgets and records the revision.
void AccountantExportView::refresh() {
    Store& store = environment_.store;
    // Makes repeated calls cheap and harmless, for instance when a callback arrives after a data
    // change has already brought the view up to date.
    if (shownRevision_ == store.dataRevision()) return;
    // The window's one copy of the scope's rows and checks; the queue keeps it alive. A new
    // revision's checks are prepared on the executor meanwhile: nothing can be exported yet.
    const auto scope = ScopeFiguresCache::of(store).request(store, scope_, this, [this] { refresh(); });
    // shownRevision_ is left as it is here, so that the callback's refresh is not mistaken for a
    // repeat and does fill the view.
    if (!scope) {
        summary_->setText(qs(scope_.summary()));
        figureLine_->setText(QString::fromUtf8(ScopeFiguresCache::preparingText));
        // An empty range makes QProgressBar show a busy indicator; the ready path restores 0 to
        // 1000 before setting a value.
        progress_->setRange(0, 0);
        progress_->setAccessibleDescription({});
        completeLine_->clear();
        exportPack_->setEnabled(false);
        queueSection_->hide();
        return;
    }
    shownRevision_ = store.dataRevision();
    progress_->setRange(0, 1000);
    // An aliasing pointer: it points at the progress member but shares ownership of the whole
    // scope object, so the model keeps the data alive without copying it.
    const std::shared_ptr<const WorkflowProgress> progress(scope, &scope->progress);
    figures_ = Handoff::Figures{scope->blocking, scope->warnings, scope->complete, scope->progress.transactions.size()};
    summary_->setText(qs(scope_.summary()));
    figureLine_->setText(qs(Handoff::figureLine(figures_)));
    // Adding 0.5 rounds to the nearest step: 2 of 3 gives 666.67 and shows as 667. An empty scope
    // has a fraction of 0, so no division by zero arises.
    progress_->setValue(static_cast<int>(figures_.fraction() * 1000.0 + 0.5));
    progress_->setAccessibleDescription(qs(Handoff::progressValue(figures_)));
    completeLine_->setText(qs(Handoff::completeLine(figures_)));
    // Warnings count here as well: a scope with 0 blocking checks and 1 warning still has the full
    // pack disabled.
    exportPack_->setEnabled(progress->issues.empty());

    queueSection_->setVisible(!progress->issues.empty());
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted. Each line's icon and label go with it as its children.
    while (QLayoutItem* item = scopeIssues_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These raw pointers refer to the labels just deleted, so the list is emptied before new ones
    // are added.
    scopeLabels_.clear();
    for (const std::size_t i : Handoff::scopeIssues(*progress)) {
        auto* line = new QWidget(scopeIssues_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = new QLabel(line);
        icon->setPixmap(SymbolIcons::pixmap("exclamationmark.circle", 16, BrandTheme::warning(), devicePixelRatioF()));
        row->addWidget(icon);
        QLabel* label = styledLabel(progress->issues[i].message, TextStyle::callout, line);
        row->addWidget(label, 1);
        scopeIssues_->layout()->addWidget(line);
        scopeLabels_.push_back(label);
    }
    // The model must hold the new queue before fitQueue, which reads the entries and their
    // messages back from it.
    queueModel_->setQueue(progress, Handoff::queue(*progress));
    fitQueue();
}

void AccountantExportView::fitQueue() {
    // The list is as tall as its entries; only a queue past the largest widget height
    // (some 100,000 entries) scrolls inside itself.
    // The issues' texts are few: each is measured once per fitting, not once per row.
    const int width = queueList_->viewport()->width();
    // Null until the first setQueue, but the queue is empty then too, so the loop below does not
    // dereference it.
    const WorkflowProgress* progress = queueModel_->progress();
    // Keyed by text alone, which is valid only because the width is fixed for this call; keeping
    // the map between calls would return heights for an old width.
    std::unordered_map<std::string, int> heights;
    // Summed in 64 bits, since a very long queue could exceed an int before the cap below is
    // applied.
    std::int64_t height = 0;
    for (const Handoff::QueueEntry& entry : queueModel_->queue()) {
        height += HandoffQueueDelegate::entryHeight(0);
        for (const std::size_t i : entry.issues) {
            const std::string& message = progress->issues[i].message;
            auto found = heights.find(message);
            if (found == heights.end())
                found = heights.emplace(message, HandoffQueueDelegate::issueHeight(qs(message), width)).first;
            height += found->second + lineGap;
        }
    }
    const bool fits = height <= QWIDGETSIZE_MAX;
    queueList_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    queueList_->setFixedHeight(static_cast<int>(std::min<std::int64_t>(height, QWIDGETSIZE_MAX)));
}

InspectorSheet* AccountantExportView::editorSheet() const { return editor_; }

void AccountantExportView::review(int row) {
    // Allows one open editor at a time and ignores rows outside the current queue. The visibility
    // test lets a new editor open when the previous one is closed but not yet deleted.
    if ((editor_ && editor_->isVisible()) || row < 0 || row >= queueModel_->rowCount()) return;
    // The id is copied, not referenced, because an edit can lead to a refresh that replaces the
    // queue and its entries.
    const UUID held = queueModel_->queue()[static_cast<std::size_t>(row)].transaction->id;
    editor_ = new InspectorSheet(environment_, held, QSize(490, 560), false, window());
    // Closing the editor deletes it, and the QPointer then becomes null by itself, so editorSheet
    // does not return a dangling pointer.
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->open();
}

// Observes resizes without consuming them: the base class result is returned, so the scroll area
// and the list still handle their own events.
bool AccountantExportView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) arrange(scroll_->viewport()->width());
    // Wrapped issue lines change the entries' heights with the list's width.
    if (watched == queueList_ && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().width() != queueList_->width()) {
        // Reached only when the width changed. fitQueue itself sets the list's height and so
        // causes another resize; reacting to that one too would repeat the work for nothing. The
        // layout is then redone so that the view asks the delegate for fresh heights.
        fitQueue();
        queueList_->doItemsLayout();
    }
    return QWidget::eventFilter(watched, event);
}

void AccountantExportView::arrange(int width) {
    // The first arrangement that fits the card: the pack contents beside the details, else
    // under them at the card's full width; the export buttons in a row, else one above the other.
    const int inner = width - 2 * 22 - 2 * 22;
    const int buttons = exportPack_->sizeHint().width() + 8 + exportDraft_->sizeHint().width();
    // The width left after the margins of the body and the card must hold the details, a gap of 26
    // and the pack contents. With buttons 300 wide in total that is 315 + 26 + 214 = 555, so the
    // viewport must be at least 555 + 88 = 643 wide.
    const bool wide = inner >= std::max(detailsWidth, buttons) + 26 + contentsWidth;
    cardLayout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    cardLayout_->setSpacing(wide ? 26 : 18);
    // Both limits are set each time because the panel starts with a fixed width: equal limits
    // restore it beside the details, and open limits let it fill the card when stacked.
    contents_->setMinimumWidth(wide ? contentsWidth : 0);
    contents_->setMaximumWidth(wide ? contentsWidth : QWIDGETSIZE_MAX);
    const int details = wide ? inner - 26 - contentsWidth : inner;
    // In the wide arrangement the details column is at least as wide as the buttons by the test
    // above, so they stack only in the narrow one. With buttons 360 wide in total and an inner
    // width of 340, they go one above the other.
    buttons_->setDirection(details >= buttons ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace wexlet
