/*
 * Shows the receipts of a library as a filtered list, a month-grouped list or a grid of cards,
 * with an evidence panel beside it unless the page is restricted to certain transactions. A
 * changed filter or library goes through refresh(), which filters, rebuilds the rows if needed and
 * ends in render(); a changed focus goes to render() alone. render() brings the widgets into line
 * with filters_, shown_, group_ and focused_, and syncing_ keeps the selection changes it makes
 * from being taken for the user's. The rows model asks the thumbnail loader for pictures while the
 * delegate paints, and repaints rows as the pictures arrive.
 */
#include "receipts/ReceiptsView.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/Kit.hpp"
#include "kit/PerStore.hpp"
#include "receipts/ReceiptEditor.hpp"
#include "receipts/ReceiptEvidenceInspector.hpp"
#include "platform/SymbolIcons.hpp"

namespace wexlet {

namespace {

// The smallest card width and the gap between cards, from which placeGrid() works out the columns.
// The delegate also gives the minimum as the width hint of a list row.
constexpr int gridMinimum = 240;
constexpr int gridSpacing = 8;

QColor hairline(const QPalette& palette) { return BrandTheme::withOpacity(palette.color(QPalette::WindowText), 0.14); }

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    return line;
}

// The page's rounded, bordered column on the control background.
class RoundedColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The half-pixel inset puts the one-pixel border on pixel centres; on the widget's very
        // edge half of it would be cut off.
        fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, palette().color(QPalette::Base),
                    hairline(palette()));
    }
};

}  // namespace

// ---- Rows ----

ReceiptRowsModel::ReceiptRowsModel(std::filesystem::path root, ThumbnailLoader& loader, QObject* parent)
    : QAbstractListModel(parent), root_(std::move(root)), loader_(loader), requester_(loader.newRequester()) {}

// Spares the worker the pictures still waiting for this model. The callbacks hold a plain pointer
// to the model, and the model is also their context object, so none runs once it is gone.
ReceiptRowsModel::~ReceiptRowsModel() { loader_.moveOn(requester_); }

void ReceiptRowsModel::setItems(std::vector<Item> items) {
    // The thumbnails still waiting for the old rows are not wanted any more.
    loader_.moveOn(requester_);
    beginResetModel();
    items_ = std::move(items);
    // The map holds row numbers of the old list, which would repaint the wrong rows of the new
    // one. rowsOf() fills it again when the first picture arrives.
    rowsByKey_.clear();
    // A new list asks again for an original that gave no picture (it may be readable now);
    // within one list a repaint does not.
    pictureless_.clear();
    endResetModel();
}

void ReceiptRowsModel::setFocused(const std::optional<UUID>& focused) {
    if (focused_ == focused) return;
    // Both rows must repaint, the one losing the focus and the one gaining it. Either is -1 when
    // its receipt has no row, and is then passed over. The focus is kept as an id, so it stays
    // valid when setItems() changes the row numbers.
    const int before = focused_ ? rowOf(*focused_) : -1;
    focused_ = focused;
    const int after = focused_ ? rowOf(*focused_) : -1;
    for (const int row : {before, after})
        if (row >= 0) emit dataChanged(index(row), index(row), {focusedRole});
}

// Headings take up rows too, so a receipt's row is not its position among the shown receipts. With
// a heading before two May receipts and another before one April receipt, the April receipt is
// third of the shown but in row 4. Answers -1 for a receipt without a row.
int ReceiptRowsModel::rowOf(const UUID& id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].receipt && items_[i].receipt->id == id) return static_cast<int>(i);
    return -1;
}

int ReceiptRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children, which Qt's list models must report as a count of 0
    // for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

Qt::ItemFlags ReceiptRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    // An item without a receipt is a month heading. Leaving out ItemIsSelectable keeps clicks and
    // arrow keys from selecting it, so the selection is on receipts only.
    if (!items_[static_cast<std::size_t>(index.row())].receipt) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant ReceiptRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Item& item = items_[static_cast<std::size_t>(index.row())];
    // Headings answer only their text and the row kind. An idRole query gives an invalid value, by
    // which the page's click handler knows to ignore them.
    if (!item.receipt) {
        if (role == headingRole || role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(item.heading);
        if (role == receiptRowRole) return false;
        return {};
    }
    const Receipt& receipt = *item.receipt;
    switch (role) {
        case Qt::DisplayRole: return qs(ReceiptListModel::rowTitle(receipt));
        case Qt::ToolTipRole: return qs(receipt.filename);
        case Qt::AccessibleTextRole:
            return qs(ReceiptListModel::rowTitle(receipt) + ", " + ReceiptListModel::rowDetail(receipt) + ", " +
                      ReceiptListModel::amountText(receipt) + ", " + ReceiptListModel::matchLabel(receipt));
        case idRole: return qs(receipt.id.text());
        case receiptRowRole: return true;
        case detailRole: return qs(ReceiptListModel::rowDetail(receipt));
        case amountRole: return qs(ReceiptListModel::amountText(receipt));
        case matchRole: return qs(ReceiptListModel::matchLabel(receipt));
        case matchedRole: return receipt.transactionID.has_value();
        case focusedRole: return focused_ && *focused_ == receipt.id;
        case thumbnailRole: return thumbnail(index.row());
        default: return {};
    }
}

// Called while a row is painted, so it never waits: a picture not yet cached is queued and an
// empty value returned, for which the delegate draws a symbol. When the picture arrives,
// dataChanged makes the row repaint and ask again, and this time the cache answers. The row must
// hold a receipt, as data() has checked.
QVariant ReceiptRowsModel::thumbnail(int row) const {
    const Receipt& receipt = *items_[static_cast<std::size_t>(row)].receipt;
    const ThumbnailSource source{root_, receipt.storedPath, receipt.sha256};
    // The first test avoids building a key for each painted row while no original has failed,
    // which is the usual case.
    if (!pictureless_.empty() && pictureless_.contains(source.key())) return {};
    // data() is const in Qt's interface, but the callback must emit a signal and note failures,
    // hence the cast.
    auto* self = const_cast<ReceiptRowsModel*>(this);
    const auto image = loader_.request(requester_, source, self, [self](const std::string& key, const std::optional<QImage>& image) {
        // Repainting the row would only ask for the same missing picture again, without end.
        if (!image) {
            self->pictureless_.insert(key);
            return;
        }
        // Every row showing that original repaints with the cached picture.
        for (const int i : self->rowsOf(key)) {
            const QModelIndex at = self->index(i);
            emit self->dataChanged(at, at, {thumbnailRole});
        }
    });
    if (!image) return {};
    return *image;
}

// Finds the rows that show one original; receipts with the same stored path and digest share a
// key, so there can be several. The map is built on first use, sparing a list whose pictures are
// all cached the work. The returned reference holds until setItems() clears the map.
const std::vector<int>& ReceiptRowsModel::rowsOf(const std::string& key) {
    if (rowsByKey_.empty())
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (const auto& r = items_[i].receipt)
                rowsByKey_[ThumbnailSource{root_, r->storedPath, r->sha256}.key()].push_back(static_cast<int>(i));
    static const std::vector<int> none;
    const auto found = rowsByKey_.find(key);
    return found == rowsByKey_.end() ? none : found->second;
}

// ---- Delegate ----

namespace {

void paintThumbnail(QPainter& painter, const QRect& frame, const QVariant& thumbnail, const QPalette& palette,
                    qreal ratio) {
    fillRounded(painter, QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 5, palette.color(QPalette::Window), hairline(palette));
    const QImage image = thumbnail.value<QImage>();
    if (!image.isNull()) {
        // The picture is fitted inside the one-pixel border: a 30 x 40 frame leaves 28 x 38, so a
        // 160 x 120 picture is drawn at 28 x 21.
        const QSize fitted = image.size().scaled(frame.size() - QSize(2, 2), Qt::KeepAspectRatio);
        // QRect::center() rounds down for even sizes, so 1 is added to centre the picture. In a
        // frame 30 wide starting at 0 the centre is 14, and a width of 28 starts at 14 - 14 + 1 =
        // 1, leaving one pixel on either side.
        const QRect target(frame.center().x() - fitted.width() / 2 + 1, frame.center().y() - fitted.height() / 2 + 1,
                           fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        return;
    }
    const int side = std::min(frame.width(), frame.height()) - 8;
    const QPixmap symbol = SymbolIcons::pixmap("doc.text.image", side, BrandTheme::accent(), ratio);
    painter.drawPixmap(QRect(frame.center().x() - side / 2 + 1, frame.center().y() - side / 2 + 1, side, side), symbol);
}

}  // namespace

QSize ReceiptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Headings and receipts differ in height, which is why the list must not be told that its
    // items have uniform sizes. In the grid the width comes from placeGrid(), which has to set it
    // before the cards are laid out.
    if (!index.data(ReceiptRowsModel::receiptRowRole).toBool()) return {option.rect.width(), headingHeight};
    if (grid_) return {cardWidth_, cardHeight};
    return {gridMinimum, rowHeight};
}

void ReceiptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Each way out of this method must restore the painter, since the view goes on to paint the
    // next rows with it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    if (!index.data(ReceiptRowsModel::receiptRowRole).toBool()) {
        painter->setFont(styledFont(TextStyle::subheadline, QFont::DemiBold));
        painter->setPen(secondary);
        painter->drawText(option.rect.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          index.data(ReceiptRowsModel::headingRole).toString());
        painter->restore();
        return;
    }

    QRect area = option.rect;
    if (grid_) {
        // A card: inset 8, accent wash while focused, a hairline border.
        const QRectF card = QRectF(area).adjusted(1.5, 1.5, -1.5, -1.5);
        // In the grid the focus comes from the model's focusedRole, not from the view's selection
        // state, so a card gets a pale wash and keeps its normal text colours.
        const bool focused = index.data(ReceiptRowsModel::focusedRole).toBool();
        fillRounded(*painter, card, 7, focused ? BrandTheme::withOpacity(BrandTheme::accent(), 0.1) : QColor(Qt::transparent),
                    hairline(palette));
        area = area.adjusted(8, 8, -8, -8);
    } else {
        // Only the row's background and selection; the texts are drawn below.
        QStyleOptionViewItem plain = option;
        // initStyleOption() fills in the row's title as text. It is cleared here so that the style
        // cannot draw it underneath the texts placed by hand below.
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &plain, painter, plain.widget);
        area = area.adjusted(10, 3, -10, -3);
    }
    // Only list rows switch to the highlighted text colour, as only they have the style's
    // selection background behind them.
    const bool selected = !grid_ && (option.state & QStyle::State_Selected);
    const QColor primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QColor muted = selected ? palette.color(QPalette::HighlightedText) : secondary;

    const QRect thumb(area.left(), area.center().y() - 20 + 1, 30, 40);
    paintThumbnail(*painter, thumb, index.data(ReceiptRowsModel::thumbnailRole), palette,
                   painter->device() ? painter->device()->devicePixelRatioF() : 1.0);

    const QFont amountFont = styledFont(TextStyle::callout, QFont::Medium);
    const QFont matchFont = styledFont(TextStyle::caption, QFont::Medium);
    const QString amount = index.data(ReceiptRowsModel::amountRole).toString();
    const QString match = index.data(ReceiptRowsModel::matchRole).toString();
    const bool matched = index.data(ReceiptRowsModel::matchedRole).toBool();
    // The 14 pixels are the 11-pixel symbol and a gap of 3. The wider of amount and match label
    // sets the trailing column, and title and detail get what is left between it and the
    // thumbnail.
    const int matchWidth = QFontMetrics(matchFont).horizontalAdvance(match) + 14;
    const int trailing = std::max(QFontMetrics(amountFont).horizontalAdvance(amount), matchWidth);
    const int textLeft = thumb.right() + 11;
    const int textRight = area.right() - trailing - 6;
    const int lineHeight = 17;
    // The two lines take 17 + 3 + 15 = 35 pixels. Starting 17 above the centre they end 17 below
    // it, so the pair sits in the middle of the row.
    const int top = area.center().y() - lineHeight;

    const QFont titleFont = styledFont(TextStyle::callout, QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(primary);
    // A narrow row with a long amount could give a negative width, so it is held at 0. drawText()
    // does not shorten text by itself, so the title is cut with an ellipsis to fit this width.
    const QRect titleRect(textLeft, top, std::max(0, textRight - textLeft), lineHeight);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
    const QFont detailFont = styledFont(TextStyle::caption);
    painter->setFont(detailFont);
    painter->setPen(muted);
    const QRect detailRect(textLeft, top + lineHeight + 3, titleRect.width(), lineHeight - 2);
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(detailFont).elidedText(index.data(ReceiptRowsModel::detailRole).toString(), Qt::ElideRight,
                                                          detailRect.width()));

    painter->setFont(amountFont);
    painter->setPen(primary);
    painter->drawText(QRect(area.right() - trailing, top, trailing, lineHeight), Qt::AlignRight | Qt::AlignVCenter, amount);
    // On a selected row the match colour gives way to the highlighted text colour, so the label
    // stays readable on the selection background.
    const QColor matchColour = selected ? muted : (matched ? BrandTheme::forest() : secondary);
    const QRect matchRect(area.right() - matchWidth, top + lineHeight + 3, matchWidth, lineHeight - 2);
    const QPixmap symbol = SymbolIcons::pixmap(matched ? "link" : "circle.dashed", 11, matchColour,
                                               painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(QRect(matchRect.left(), matchRect.center().y() - 5, 11, 11), symbol);
    painter->setFont(matchFont);
    painter->setPen(matchColour);
    painter->drawText(matchRect.adjusted(14, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter, match);
    painter->restore();
}

// ---- Page ----

ReceiptsView::ReceiptsView(LibraryEnvironment& environment, std::optional<std::set<UUID>> transactionIDs, QWidget* parent)
    : QWidget(parent), environment_(environment), index_(perStore<ReceiptListModel::ReceiptIndex>(environment.store)) {
    setObjectName(QStringLiteral("receiptsPage"));
    filters_.transactionIDs = std::move(transactionIDs);
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 10, 22, 10);
    auto* column = new RoundedColumn(this);
    outer->addWidget(column);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);
    // The controls, the list and the status line must all exist before the refresh() at the end,
    // because render() writes to them without testing for null.
    stack->addWidget(buildControls());
    stack->addWidget(divider(column));

    content_ = new QStackedWidget(column);
    empty_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setAlignment(Qt::AlignCenter);
    auto* emptyIcon = new QLabel(empty_);
    emptyIcon->setPixmap(SymbolIcons::pixmap("doc.text.magnifyingglass", 36, QColor(0x8a, 0x8f, 0x98), devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyTitle_ = styledLabel("", TextStyle::title3, empty_, QFont::DemiBold);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyDescription_ = styledLabel("", TextStyle::callout, empty_);
    makeSecondary(emptyDescription_);
    emptyDescription_->setWordWrap(true);
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(emptyTitle_);
    emptyColumn->addWidget(emptyDescription_);
    content_->addWidget(empty_);

    split_ = new QSplitter(Qt::Horizontal, content_);
    split_->setChildrenCollapsible(false);
    list_ = new QListView(split_);
    list_->setObjectName(QStringLiteral("receiptList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMinimumWidth(340);
    list_->setUniformItemSizes(false);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The restricted page has no selection at all; there a click opens the editor directly,
    // through the clicked handler below.
    list_->setSelectionMode(restricted() ? QAbstractItemView::NoSelection : QAbstractItemView::SingleSelection);
    list_->setAcceptDrops(true);
    list_->viewport()->setAcceptDrops(true);
    // Drag and drop events over the list go to its viewport, not to this page. The filter passes
    // them to the page's own handlers, so files can be dropped on the rows as well as around them.
    // It also reports resizes, which the grid needs.
    list_->viewport()->installEventFilter(this);
    model_ = new ReceiptRowsModel(environment_.store.root(), ThumbnailLoader::shared(), this);
    delegate_ = new ReceiptRowDelegate(list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Connected after setModel(), because that call gives the view a new selection model and a
    // connection to the former one would stay silent.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { viewSelectionChanged(); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QVariant id = index.data(ReceiptRowsModel::idRole);
        if (!id.isValid()) return;
        const auto uuid = UUID::parse(id.toString().toStdString());
        if (!uuid) return;
        setFocusedID(*uuid);
        if (restricted()) edit(*uuid);
    });
    split_->addWidget(list_);
    split_->setStretchFactor(0, 1);
    // The restricted page leaves out the panel, so code that uses panel_ must test it first, as
    // render() does. With a stretch factor of 0 against the list's 1, extra width goes to the
    // list.
    if (!restricted()) {
        panel_ = new ReceiptEvidenceInspector(environment_, split_);
        panel_->setMinimumWidth(235);
        panel_->setMaximumWidth(345);
        split_->addWidget(panel_);
        split_->setStretchFactor(1, 0);
        split_->setSizes({600, 275});
        connect(panel_, &ReceiptEvidenceInspector::editRequested, this, [this](const UUID& id) { edit(id); });
    }
    content_->addWidget(split_);
    stack->addWidget(content_, 1);
    stack->addWidget(divider(column));

    auto* status = new QWidget(column);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(14, 7, 14, 7);
    statusRow->setSpacing(12);
    shownLine_ = styledLabel("", TextStyle::caption, status);
    unmatchedLine_ = styledLabel("", TextStyle::caption, status);
    makeSecondary(shownLine_);
    makeSecondary(unmatchedLine_);
    statusRow->addWidget(shownLine_);
    statusRow->addWidget(unmatchedLine_);
    statusRow->addStretch(1);
    auto* driveIcon = new QLabel(status);
    driveIcon->setPixmap(SymbolIcons::pixmap("internaldrive", 12, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    auto* local = styledLabel("Originals kept locally", TextStyle::caption, status);
    local->setWordWrap(false);
    makeSecondary(local);
    statusRow->addWidget(driveIcon);
    statusRow->addWidget(local);
    stack->addWidget(status);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, [this] { refresh(); });
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, [this] { followGuide(); });
    // The first call always builds the rows, since shownRevision_ is still unset. Even an empty
    // library therefore reaches the point where the focus is settled.
    refresh();
}

ReceiptsView::~ReceiptsView() = default;

QWidget* ReceiptsView::buildControls() {
    auto* controls = new QWidget(this);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(9);

    auto* searchRow = new QHBoxLayout;
    auto* glass = new QLabel(controls);
    glass->setPixmap(SymbolIcons::pixmap("magnifyingglass", 14, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    glass->setAccessibleName(QString());
    searchRow->addWidget(glass);
    search_ = new QLineEdit(controls);
    search_->setObjectName(QStringLiteral("receiptSearch"));
    search_->setAccessibleName(QStringLiteral("receiptSearch"));
    search_->setPlaceholderText(QStringLiteral("Search documents, tags or dates"));
    search_->setFrame(false);
    // textEdited is sent for the user's typing only, not for setText(), so writing a filter back
    // into its field does not start another refresh. The two date fields rely on the same.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { setSearch(text.toStdString()); });
    searchRow->addWidget(search_, 1);
    auto* add = new QPushButton(QStringLiteral("Add receipt…"), controls);
    add->setObjectName(QStringLiteral("addReceipt"));
    add->setIcon(QIcon(SymbolIcons::pixmap("plus", 14, palette().color(QPalette::ButtonText), 2.0)));
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, [this] { environment_.store.chooseReceipts(std::nullopt); });
    searchRow->addWidget(add);
    column->addLayout(searchRow);

    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    // Makes a captioned combo box whose choice goes to the given member function. `activated` is
    // sent only when the user chooses, so renderControls() can set the current text without coming
    // back here. The option texts are themselves the filter values, so a text changed here must
    // also change wherever it is compared, such as "Date grouped" in refresh().
    const auto picker = [&](const char* label, const std::vector<std::string>& options, auto apply) {
        auto* caption = styledLabel(label, TextStyle::callout, controls);
        auto* box = new QComboBox(controls);
        box->setAccessibleName(QString::fromUtf8(label));
        for (const std::string& option : options) box->addItem(qs(option));
        connect(box, &QComboBox::activated, this, [this, box, apply] { (this->*apply)(box->currentText().toStdString()); });
        filterRow->addWidget(caption);
        filterRow->addWidget(box);
        return box;
    };
    std::vector<std::string> types{"All"};
    const auto& documentTypes = ReceiptListModel::documentTypes();
    types.insert(types.end(), documentTypes.begin(), documentTypes.end());
    status_ = picker("Status", {"All", "Matched", "Unmatched"}, &ReceiptsView::setStatus);
    type_ = picker("Type", types, &ReceiptsView::setDocumentType);
    view_ = picker("View", {"Date grouped", "Thumbnails", "List"}, &ReceiptsView::setGroup);
    filterRow->addStretch(1);
    dates_ = new QToolButton(controls);
    dates_->setObjectName(QStringLiteral("receiptDates"));
    dates_->setText(QStringLiteral("Dates"));
    dates_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dates_->setToolTip(QStringLiteral("Set a receipt date range"));
    connect(dates_, &QToolButton::clicked, this, [this] {
        // This only shows or hides the date fields. Dates already entered stay in filters_ and go
        // on filtering while the row is hidden.
        showDateFilter_ = !showDateFilter_;
        renderControls();
    });
    filterRow->addWidget(dates_);
    column->addLayout(filterRow);

    dateRow_ = new QWidget(controls);
    auto* dateLayout = new QHBoxLayout(dateRow_);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    from_ = new QLineEdit(dateRow_);
    from_->setPlaceholderText(QStringLiteral("From (dd/mm/yyyy)"));
    to_ = new QLineEdit(dateRow_);
    to_->setPlaceholderText(QStringLiteral("To (dd/mm/yyyy)"));
    // Each field passes on the other end as filters_ holds it, so editing one date leaves the
    // other as it was.
    connect(from_, &QLineEdit::textEdited, this, [this](const QString& text) { setDates(text.toStdString(), filters_.to); });
    connect(to_, &QLineEdit::textEdited, this, [this](const QString& text) { setDates(filters_.from, text.toStdString()); });
    auto* allDates = new QPushButton(QStringLiteral("All dates"), dateRow_);
    connect(allDates, &QPushButton::clicked, this, [this] { setDates("", ""); });
    dateLayout->addWidget(from_);
    dateLayout->addWidget(to_);
    dateLayout->addWidget(allDates);
    dateLayout->addStretch(1);
    column->addWidget(dateRow_);

    rangeError_ = styledLabel("", TextStyle::caption, controls);
    QPalette red = rangeError_->palette();
    red.setColor(QPalette::WindowText, BrandTheme::critical());
    rangeError_->setPalette(red);
    rangeError_->setWordWrap(true);
    column->addWidget(rangeError_);
    return controls;
}

void ReceiptsView::setSearch(const std::string& text) {
    filters_.search = text;
    // renderControls() does not cover the search field, so a search set from code is written here.
    // The comparison matters while the user types: setText() would move the cursor to the end
    // after each key pressed in the middle of the text.
    if (search_->text().toStdString() != text) search_->setText(qs(text));
    refresh();
}

void ReceiptsView::setStatus(const std::string& status) {
    filters_.status = status;
    refresh();
}

void ReceiptsView::setDocumentType(const std::string& type) {
    filters_.documentType = type;
    refresh();
}

void ReceiptsView::setGroup(const std::string& group) {
    // The same receipts are shown in another form, so refresh() notices the change by shownGroup_
    // and not by the ids. The rows are rebuilt, but the focus stays where it was.
    group_ = group;
    refresh();
}

void ReceiptsView::setDates(const std::string& from, const std::string& to) {
    filters_.from = from;
    filters_.to = to;
    refresh();
}

void ReceiptsView::setFocusedID(const std::optional<UUID>& id) {
    // Goes straight to render(), as the focus has no part in the filtering. The rows are not
    // rebuilt, so thumbnails still waiting are not cancelled.
    focused_ = id;
    render();
}

void ReceiptsView::setTransactions(std::set<UUID> transactionIDs) {
    // Has no effect on a page created without a set; such a page cannot be made restricted later.
    // The dereference relies on restricted() being true only while a set is present. An equal set
    // returns early and saves the filtering.
    if (!restricted() || *filters_.transactionIDs == transactionIDs) return;
    filters_.transactionIDs = std::move(transactionIDs);
    refresh();
}

void ReceiptsView::refresh() {
    const Store& store = environment_.store;
    // The index must match the library before filter() reads it, since it names receipts by their
    // position there. The revision tells it whether the cached texts still hold.
    index_.update(store.data().receipts, store.dataRevision());
    shown_ = ReceiptListModel::filter(store.data().receipts, index_, filters_);
    std::vector<UUID> ids;
    ids.reserve(shown_.receipts.size());
    for (const auto& receipt : shown_.receipts) ids.push_back(receipt->id);
    // The rows are rebuilt when the library or the shown set changed, not on a focus change.
    if (ids != shownIDs_ || shownRevision_ != store.dataRevision() || shownGroup_ != group_) {
        // Worked out before shownIDs_ takes over the new ids, or the two would no longer be
        // comparable. It is narrower than the condition above: a new revision or grouping rebuilds
        // the rows without touching the focus.
        const bool idsChanged = ids != shownIDs_ || !shownRevision_;
        shownIDs_ = std::move(ids);
        shownRevision_ = store.dataRevision();
        shownGroup_ = group_;
        std::vector<ReceiptRowsModel::Item> items;
        if (group_ == "Date grouped") {
            for (auto& section : ReceiptListModel::monthSections(shown_.receipts)) {
                // A null receipt marks a heading. Three receipts, two of May and one of April,
                // give five items: heading, two receipts, heading, one receipt.
                items.push_back({section.month, nullptr});
                for (auto& receipt : section.receipts) items.push_back({{}, std::move(receipt)});
            }
        } else {
            items.reserve(shown_.receipts.size());
            for (const auto& receipt : shown_.receipts) items.push_back({{}, receipt});
        }
        // Resetting the model may disturb the view's selection; while syncing_ is set,
        // viewSelectionChanged() does not take that for a choice by the user.
        syncing_ = true;
        model_->setItems(std::move(items));
        syncing_ = false;
        // With A, B and C shown and B focused, a filter that leaves A and C moves the focus to A,
        // while one that leaves B and C keeps it on B.
        if (idsChanged) focused_ = ReceiptListModel::focus(focused_, shown_.receipts);
    }
    render();
}

// Brings the widgets into line with the page's state without filtering again, so shown_ and the
// model's rows must already be current. It can be called repeatedly; most costly changes are made
// only when a value differs.
void ReceiptsView::render() {
    renderControls();
    const bool empty = shown_.receipts.empty();
    const auto state = ReceiptListModel::emptyState(shown_.rangeError);
    emptyTitle_->setText(qs(state.title));
    emptyDescription_->setText(qs(state.description));
    content_->setCurrentWidget(empty ? empty_ : static_cast<QWidget*>(split_));

    const bool grid = group_ == "Thumbnails";
    delegate_->setGrid(grid);
    // Changed only when the mode really differs, as each of these settings makes the view lay out
    // its items again. Icon mode would otherwise let the user drag cards about, which Static
    // movement prevents.
    if (grid != (list_->viewMode() == QListView::IconMode)) {
        list_->setViewMode(grid ? QListView::IconMode : QListView::ListMode);
        list_->setMovement(QListView::Static);
        list_->setResizeMode(QListView::Adjust);
        list_->setWrapping(grid);
        list_->setSpacing(grid ? gridSpacing / 2 : 0);
        list_->setAlternatingRowColors(!grid);
        list_->setDragEnabled(false);
    }
    placeGrid();
    model_->setFocused(restricted() ? std::nullopt : focused_);

    // The view's selection follows the focus.
    syncing_ = true;
    const int row = focused_ && !restricted() ? model_->rowOf(*focused_) : -1;
    if (row >= 0) {
        const QModelIndex at = model_->index(row);
        // Both steps are needed. clearSelection() leaves the current index in place, so a row can
        // be current without being selected, and setting it as current again would not select it.
        if (list_->currentIndex() != at) list_->setCurrentIndex(at);
        if (!list_->selectionModel()->isSelected(at))
            list_->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
    } else {
        list_->clearSelection();
    }
    syncing_ = false;

    if (panel_) {
        // The panel shows only a receipt that has a row. A focus set from code to a receipt the
        // filters leave out therefore hides the panel, though focused_ keeps its id.
        const bool show = !empty && focused_ && model_->rowOf(*focused_) >= 0;
        panel_->setVisible(show);
        panel_->setReceipt(show ? focused_ : std::nullopt);
    }
    shownLine_->setText(qs(ReceiptListModel::shownText(shown_.receipts)));
    unmatchedLine_->setText(qs(ReceiptListModel::unmatchedText(shown_.receipts)));
    if (editor_) editor_->raise();
}

void ReceiptsView::renderControls() {
    // Fields are written only when they differ, which keeps the cursor in place while a date is
    // being typed. A combo box ignores a text it does not offer, so a filter value set from code
    // should be one of its options.
    if (status_->currentText().toStdString() != filters_.status) status_->setCurrentText(qs(filters_.status));
    if (type_->currentText().toStdString() != filters_.documentType) type_->setCurrentText(qs(filters_.documentType));
    if (view_->currentText().toStdString() != group_) view_->setCurrentText(qs(group_));
    const auto button = ReceiptListModel::datesButton(filters_.from, filters_.to);
    dates_->setIcon(QIcon(SymbolIcons::pixmap(button.symbol, 14, BrandTheme::accent(), 2.0)));
    dates_->setAccessibleDescription(qs(button.accessibleValue));
    dates_->setProperty("accessibleValue", qs(button.accessibleValue));
    dateRow_->setVisible(showDateFilter_);
    if (from_->text().toStdString() != filters_.from) from_->setText(qs(filters_.from));
    if (to_->text().toStdString() != filters_.to) to_->setText(qs(filters_.to));
    // The sentence comes from the last filter() call, so after a change of dates this must run
    // after the filtering, as it does by way of refresh().
    rangeError_->setVisible(shown_.rangeError.has_value());
    rangeError_->setText(qs(shown_.rangeError.value_or("")));
}

void ReceiptsView::placeGrid() {
    if (group_ != "Thumbnails") {
        // An empty size turns the fixed grid off, and rows and headings take their heights from
        // the delegate's sizeHint() again.
        list_->setGridSize(QSize());
        return;
    }
    // Adaptive columns of at least 240 points, 8 apart, filling the width.
    const int width = std::max(list_->viewport()->width() - 2 * 12, gridMinimum);
    // One gap is added to the width because n columns have only n - 1 gaps. A viewport of 800
    // gives a width of 776, so 784 / 248 makes 3 columns, and each card is (776 - 16) / 3 = 253
    // wide. Below 240 there is still one column.
    const int columns = std::max(1, (width + gridSpacing) / (gridMinimum + gridSpacing));
    const int cell = (width - (columns - 1) * gridSpacing) / columns;
    const QSize size(cell + gridSpacing, ReceiptRowDelegate::cardHeight + gridSpacing);
    delegate_->setCardWidth(cell);
    // Setting the grid size starts a new layout, which may show or hide the scroll bar and so
    // resize the viewport, and a resize calls this method again. The comparison lets that come to
    // rest.
    if (list_->gridSize() != size) list_->setGridSize(size);
}

void ReceiptsView::viewSelectionChanged() {
    // Changes made by render() and refresh() are ignored here; without that, render() would set
    // the focus and call itself again. An empty selection is ignored too, so losing the selection
    // does not lose the focus.
    if (syncing_ || restricted()) return;
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const auto id = UUID::parse(selected.front().data(ReceiptRowsModel::idRole).toString().toStdString());
    if (id && id != focused_) setFocusedID(*id);
}

// Opens the editor for a receipt looked up afresh in the library, so an id whose receipt has since
// been removed does nothing. Only one editor is open at a time: while it is, a call for any
// receipt just raises it. This relies on editor_ reading as null once the closed editor has been
// deleted.
void ReceiptsView::edit(const UUID& id) {
    const Receipt* receipt =
        environment_.store.data().receipts.find_if([&](const Receipt& r) { return r.id == id; });
    if (!receipt) return;
    if (editor_) {
        editor_->raise();
        return;
    }
    editor_ = new ReceiptEditor(environment_, *receipt, window());
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->open();
}

void ReceiptsView::followGuide() {
    const auto& request = environment_.guide.request();
    if (!request) return;
    const auto action = ReceiptListModel::guideAction(request->page, request->step, restricted());
    if (!action) return;
    // Consumed only after guideAction() has accepted it, so a request meant for another page is
    // left for that page. `action` is a value of its own, and nothing below reads the request
    // again.
    environment_.guide.consume(request->id);
    if (action->choose) {
        environment_.store.chooseReceipts(std::nullopt);
        return;
    }
    // Only the status is changed. Search, type and dates stay in force, so the first receipt taken
    // below is the first that passes all of them.
    if (action->status) filters_.status = *action->status;
    refresh();
    if (action->editFirst) {
        const std::optional<UUID> first = shown_.receipts.empty() ? std::nullopt : std::optional<UUID>(shown_.receipts.front()->id);
        // Set directly, because refresh() would keep an older focus that is still shown. With
        // nothing shown the focus is cleared and no editor opens.
        focused_ = first;
        render();
        if (first) edit(*first);
    }
}

void ReceiptsView::attach(const std::vector<std::filesystem::path>& files) {
    // The Store refuses a file of another type with its sentence, before anything is stored.
    for (const auto& file : files) environment_.store.attachReceipt(file, std::nullopt);
}

// A drag is accepted whatever it carries; the sorting out of what can be attached happens in
// dropEvent().
void ReceiptsView::dragEnterEvent(QDragEnterEvent* event) { event->acceptProposedAction(); }
void ReceiptsView::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void ReceiptsView::dropEvent(QDropEvent* event) {
    // Local files only, in drop order; anything else is skipped. The drop always counts.
    std::vector<std::filesystem::path> files;
    if (event->mimeData())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    attach(files);
}

bool ReceiptsView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true for the drag events keeps the list from handling them as item drags of its
    // own. A resize is only noted and then passed on, since the view needs it too; DragLeave and
    // the rest pass through untouched.
    if (watched == list_->viewport()) {
        switch (event->type()) {
            case QEvent::DragEnter: dragEnterEvent(static_cast<QDragEnterEvent*>(event)); return true;
            case QEvent::DragMove: dragMoveEvent(static_cast<QDragMoveEvent*>(event)); return true;
            case QEvent::Drop: dropEvent(static_cast<QDropEvent*>(event)); return true;
            case QEvent::Resize: placeGrid(); break;
            default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ReceiptEditor* ReceiptsView::editor() const { return editor_; }
// These read the widgets and not shown_, so they answer what the last render() put on the page.
bool ReceiptsView::emptyStateShown() const { return content_->currentWidget() == empty_; }
QString ReceiptsView::emptyTitle() const { return emptyTitle_->text(); }
QString ReceiptsView::emptyDescription() const { return emptyDescription_->text(); }
QString ReceiptsView::shownLine() const { return shownLine_->text(); }
QString ReceiptsView::unmatchedLine() const { return unmatchedLine_->text(); }

}  // namespace wexlet
