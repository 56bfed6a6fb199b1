/*
 * Draws the evidence panel for one receipt, together with the framed thumbnail at its top. The
 * panel keeps a receipt id and never a receipt: render() looks the id up in the store and refills
 * widgets that the constructor built once. It runs after each setReceipt(), which setTransaction()
 * also ends in, and on every dataChanged signal of the store. The thumbnail works by keys:
 * setSource() records the key it wants, and a picture from the shared loader, returned at once or
 * delivered later, is painted only while that key is still the wanted one.
 */
#include "kit/PerStore.hpp"
#include "receipts/ReceiptEvidenceInspector.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/DesktopServices.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/model/Day.hpp"

namespace wexlet {

// ---- Thumbnail view ----

ReceiptThumbnailView::ReceiptThumbnailView(QSize size, ThumbnailLoader& loader, QWidget* parent)
    : QWidget(parent), size_(size), loader_(loader), requester_(loader.newRequester()) {
    // The frame never follows the picture's size, so a late delivery only repaints and cannot
    // shift the layout around it.
    setFixedSize(size);
    setAccessibleName(QString());
}

// Withdraws whatever this view still has on order, since the loader is held by reference and goes
// on after the view is gone.
ReceiptThumbnailView::~ReceiptThumbnailView() { loader_.moveOn(requester_); }

// Calling this again with the same source costs only a key comparison, which matters because
// render() calls it on every refresh. Otherwise it ends in one of three ways: cleared, filled at
// once from the loader, or waiting for the callback.
void ReceiptThumbnailView::setSource(const std::optional<ThumbnailSource>& source) {
    const std::string key = source ? source->key() : std::string();
    if (key == key_) return;
    // A result for the original shown before is not wanted any more; the old picture stays
    // until the new one arrives.
    loader_.moveOn(requester_);
    // Must be set before the request: the callback compares what it is given with this key, and
    // showsCurrent() turns false from here until the new picture is in.
    key_ = key;
    if (!source) {
        image_ = QImage();
        imageKey_.clear();
        update();
        return;
    }
    // An empty result means there is no picture for this original: the view falls back to the
    // placeholder, which also removes an older picture that was kept while waiting.
    const auto image = loader_.request(requester_, *source, this, [this](const std::string& delivered, const std::optional<QImage>& result) {
        if (delivered != key_) return;
        image_ = result ? *result : QImage();
        imageKey_ = delivered;
        update();
    });
    // With nothing returned yet, image_ and imageKey_ still describe the previous original, and
    // the callback replaces both together.
    if (image) {
        image_ = *image;
        imageKey_ = key;
        update();
    }
}

void ReceiptThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = BrandTheme::withOpacity(palette().color(QPalette::WindowText), 0.14);
    // The half-pixel inset places the outline on pixel centres and keeps it within the widget;
    // without it the outer half of the line would be clipped.
    fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, palette().color(QPalette::Window), border);
    if (!image_.isNull()) {
        // Leaves at least 3 pixels on each side and keeps the proportions. In a 112 x 136 frame
        // the room is 106 x 130, so a 600 x 800 picture becomes 97 x 130 and is drawn at (7, 3).
        // Smaller pictures are enlarged by the same rule.
        const QSize fitted = image_.size().scaled(size() - QSize(6, 6), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), image_);
        return;
    }
    // The symbol is 34 pixels wide at most and shrinks with a small frame: a shorter side of 30
    // gives 24.
    const int side = std::min(34, std::min(width(), height()) - 6);
    painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                       SymbolIcons::pixmap("doc.text.image", side, BrandTheme::accent(), devicePixelRatioF()));
}

// ---- Panel ----

ReceiptEvidenceInspector::ReceiptEvidenceInspector(LibraryEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), environment_(environment), lookup_(perStore<TransactionLookup>(environment.store)) {
    setObjectName(QStringLiteral("receiptEvidence"));
    // The body takes the width of the panel, so long names wrap instead of running off to the
    // side, where no scroll bar would reach them.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* heading = styledLabel("Evidence details", TextStyle::caption, body, QFont::DemiBold);
    makeSecondary(heading);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(heading);

    thumbnail_ = new ReceiptThumbnailView(QSize(112, 136), ThumbnailLoader::shared(), body);
    column->addWidget(thumbnail_, 0, Qt::AlignHCenter);

    // Names wrap to two lines and end the second in "…": never cut through a line.
    title_ = nameLabel("", TextStyle::headline, body, 2);
    column->addWidget(title_);
    filename_ = styledLabel("", TextStyle::caption, body);
    makeSecondary(filename_);
    filename_->setWordWrap(true);
    filename_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(filename_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    // Returns only the value label, as the name beside it never changes after this.
    const auto row = [&](int at, const char* label) {
        auto* name = styledLabel(label, TextStyle::callout, body);
        makeSecondary(name);
        auto* value = styledLabel("", TextStyle::callout, body);
        grid->addWidget(name, at, 0, Qt::AlignLeft);
        grid->addWidget(value, at, 1, Qt::AlignLeft);
        return value;
    };
    total_ = row(0, "Total");
    date_ = row(1, "Date");
    type_ = row(2, "Type");
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    column->addWidget(line);

    // From here to the unavailable row, all the forms of the link section are built together.
    // render() picks between them by visibility alone, so no widget is created or deleted when a
    // link changes.
    matchLabel_ = new QWidget(body);
    auto* matchRow = new QHBoxLayout(matchLabel_);
    matchRow->setContentsMargins(0, 0, 0, 0);
    matchRow->setSpacing(4);
    matchIcon_ = new QLabel(matchLabel_);
    matchText_ = styledLabel("", TextStyle::caption, matchLabel_, QFont::Medium);
    matchRow->addWidget(matchIcon_);
    matchRow->addWidget(matchText_);
    matchRow->addStretch(1);
    column->addWidget(matchLabel_);
    linkedMerchant_ = nameLabel("", TextStyle::callout, body, 2, QFont::Medium);
    column->addWidget(linkedMerchant_);
    linkedDetail_ = nameLabel("", TextStyle::caption, body, 2);
    makeSecondary(linkedDetail_);
    linkedDetail_->setWordWrap(true);
    column->addWidget(linkedDetail_);
    linkNote_ = styledLabel("Review the receipt and choose a transaction to link.", TextStyle::caption, body);
    makeSecondary(linkNote_);
    linkNote_->setWordWrap(true);
    column->addWidget(linkNote_);
    unavailable_ = new QWidget(body);
    auto* unavailableRow = new QHBoxLayout(unavailable_);
    unavailableRow->setContentsMargins(0, 0, 0, 0);
    unavailableRow->setSpacing(4);
    auto* unavailableIcon = new QLabel(unavailable_);
    unavailableIcon->setPixmap(
        SymbolIcons::pixmap("exclamationmark.circle", 12, palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    auto* unavailableText = styledLabel("Linked transaction unavailable", TextStyle::caption, unavailable_);
    makeSecondary(unavailableText);
    unavailableRow->addWidget(unavailableIcon);
    unavailableRow->addWidget(unavailableText);
    unavailableRow->addStretch(1);
    column->addWidget(unavailable_);

    review_ = new QPushButton(QStringLiteral("Review receipt"), body);
    review_->setObjectName(QStringLiteral("reviewReceipt"));
    review_->setAccessibleName(QStringLiteral("reviewReceipt"));
    review_->setIcon(QIcon(SymbolIcons::pixmap("square.and.pencil", 14, palette().color(QPalette::ButtonText), 2.0)));
    review_->setDefault(true);
    // The button needs no check that the receipt still exists: render() disables the whole body
    // when the id is not found in the library.
    connect(review_, &QPushButton::clicked, this, [this] {
        if (receiptID_) emit editRequested(*receiptID_);
    });
    column->addWidget(review_, 0, Qt::AlignLeft);
    open_ = new QPushButton(QStringLiteral("Open original"), body);
    open_->setObjectName(QStringLiteral("openOriginal"));
    connect(open_, &QPushButton::clicked, this, [this] { openOriginal(); });
    column->addWidget(open_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Has to come before the first render(), which reaches the body through widget(). The scroll
    // area owns the body from here on.
    setWidget(body);
    // The file name stays selectable: a plain label kept to two lines.
    filename_->setMaximumHeight(QFontMetrics(filename_->font()).lineSpacing() * 2 + 2);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, [this] { render(); });
    render();
}

// The id is taken as given, even when the library has no such receipt; render() then shows the
// empty panel. foundAt_ needs no reset, because receipt() checks the id at that position before
// using it.
void ReceiptEvidenceInspector::setReceipt(const std::optional<UUID>& receiptID) {
    receiptID_ = receiptID;
    render();
}

// The transaction is resolved once, at this call. Afterwards the panel follows the receipt that
// was chosen, so a receipt linked to the transaction later does not replace it.
void ReceiptEvidenceInspector::setTransaction(const UUID& transactionID) {
    const AppData& data = environment_.store.data();
    std::optional<UUID> first;
    if (const Transaction* t = lookup_.find(data, environment_.store.dataRevision(), transactionID)) {
        // Ids whose receipt is no longer in the library are passed over, so a stale first entry
        // does not leave the panel empty when a later one exists.
        for (const UUID& id : t->receiptIDs)
            if (data.receipts.find_if([&](const Receipt& r) { return r.id == id; })) {
                first = id;
                break;
            }
    }
    // Reached when the transaction is unknown, lists no receipts, or lists only ones that are
    // gone. The link is then read from the other side, the receipt's own transaction id.
    if (!first)
        if (const Receipt* r = data.receipts.find_if([&](const Receipt& r) { return r.transactionID == transactionID; }))
            first = r->id;
    setReceipt(first);
}

// The result points into the store's own list, so the methods here ask for it afresh each time and
// do not keep it across a data change.
const Receipt* ReceiptEvidenceInspector::receipt() const {
    if (!receiptID_) return nullptr;
    const auto& receipts = environment_.store.data().receipts;
    // Where it was last found, checked first: the panel renders on every keystroke of the
    // page's search, and a scan reads every receipt of the library.
    if (foundAt_ < receipts.size() && receipts[foundAt_].id == *receiptID_) return &receipts[foundAt_];
    // The list may have moved or changed since the last call, so a miss at the remembered position
    // falls back to the full scan and remembers the new one.
    for (std::size_t i = 0; i < receipts.size(); ++i)
        if (receipts[i].id == *receiptID_) {
            foundAt_ = i;
            return &receipts[i];
        }
    return nullptr;
}

// The wexlet:: prefix is needed: inside the class the plain name means this method, which would
// hide the free function of the same name.
void ReceiptEvidenceInspector::openOriginal() {
    const Receipt* shown = receipt();
    if (!shown) return;
    // Only through the checked opener: inside the library, a regular file of a receipt type.
    if (const auto refusal = wexlet::openOriginal(environment_.desktop, environment_.store.root(), shown->storedPath))
        environment_.store.setError(*refusal);
}

void ReceiptEvidenceInspector::render() {
    const Receipt* shown = receipt();
    // Disables both buttons along with the texts, so neither can act on a receipt that is not
    // there.
    widget()->setEnabled(shown != nullptr);
    if (!shown) {
        thumbnail_->setSource(std::nullopt);
        for (QLabel* label : {title_, filename_, total_, date_, type_, linkedMerchant_, linkedDetail_}) label->clear();
        matchLabel_->hide();
        linkedMerchant_->hide();
        linkedDetail_->hide();
        linkNote_->hide();
        unavailable_->hide();
        return;
    }
    thumbnail_->setSource(ThumbnailSource{environment_.store.root(), shown->storedPath, shown->sha256});
    title_->setText(qs(ReceiptListModel::rowTitle(*shown)));
    filename_->setText(qs(shown->filename));
    total_->setText(qs(ReceiptListModel::amountText(*shown)));
    date_->setText(qs(Day::text(shown->date)));
    type_->setText(qs(shown->displayType()));

    // A null result has two causes, no transaction id or an id whose transaction is gone.
    // linkSection() tells them apart by looking at the receipt again.
    const Transaction* linked = shown->transactionID ? lookup_.find(environment_.store.data(), environment_.store.dataRevision(),
                                                                    *shown->transactionID)
                                                     : nullptr;
    linkForm_ = ReceiptListModel::linkSection(*shown, linked);
    // Goes by the id alone, so it is true for a missing transaction too. That does not show,
    // because the match row is hidden in that form.
    const bool matched = shown->transactionID.has_value();
    const QColor colour = matched ? BrandTheme::forest() : palette().color(QPalette::PlaceholderText);
    matchIcon_->setPixmap(SymbolIcons::pixmap(ReceiptListModel::matchSymbol(*shown), 12, colour, devicePixelRatioF()));
    matchText_->setText(qs(ReceiptListModel::matchLabel(*shown)));
    QPalette tinted = matchText_->palette();
    tinted.setColor(QPalette::WindowText, colour);
    matchText_->setPalette(tinted);
    // Matched shows this row with the merchant and detail, unmatched shows it with the note, and
    // unavailable shows only its own row.
    matchLabel_->setVisible(linkForm_ != ReceiptListModel::LinkForm::unavailable);
    linkedMerchant_->setVisible(linkForm_ == ReceiptListModel::LinkForm::matched);
    linkedDetail_->setVisible(linkForm_ == ReceiptListModel::LinkForm::matched);
    linkNote_->setVisible(linkForm_ == ReceiptListModel::LinkForm::unmatched);
    unavailable_->setVisible(linkForm_ == ReceiptListModel::LinkForm::unavailable);
    // Emptied when there is no transaction, so the hidden labels do not keep the names of the one
    // shown before.
    linkedMerchant_->setText(linked ? qs(linked->merchant) : QString());
    linkedDetail_->setText(linked ? qs(ReceiptListModel::linkDetail(*linked)) : QString());
}

QString ReceiptEvidenceInspector::titleText() const { return title_->text(); }
QString ReceiptEvidenceInspector::filenameText() const { return filename_->text(); }
QString ReceiptEvidenceInspector::totalText() const { return total_->text(); }
QString ReceiptEvidenceInspector::dateText() const { return date_->text(); }
QString ReceiptEvidenceInspector::typeText() const { return type_->text(); }
// Uses isHidden() and not isVisible(): the latter is false for every child until the window itself
// is shown, so a panel never put on screen would seem to have no texts.
QString ReceiptEvidenceInspector::matchLabelText() const { return matchLabel_->isHidden() ? QString() : matchText_->text(); }
QString ReceiptEvidenceInspector::linkedMerchantText() const {
    return linkedMerchant_->isHidden() ? QString() : linkedMerchant_->text();
}
QString ReceiptEvidenceInspector::linkedDetailText() const { return linkedDetail_->isHidden() ? QString() : linkedDetail_->text(); }
QString ReceiptEvidenceInspector::linkNoteText() const {
    // Repeats the label's sentence from the constructor, where no pointer to that label is kept;
    // the two texts have to be changed together.
    if (!unavailable_->isHidden()) return QStringLiteral("Linked transaction unavailable");
    return linkNote_->isHidden() ? QString() : linkNote_->text();
}

}  // namespace wexlet
