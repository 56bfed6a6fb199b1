/*
 * Shows transactions in a table with GST chips, a painted Review button and, where asked for, a
 * wrapped line of exceptions under the row. The model's setRows stores the rows with their
 * exception lines and resets; the reset makes the row heights fit again. The delegate then paints
 * the cells in the first line of a row and the caption below it. Measuring and painting share the
 * caption font, lineHeight and a side allowance of 12 pixels, so a change to one needs the same
 * change in the other. A click in the review column ends in the callback given to table.
 */
#include "tax/TaxTransactionRows.hpp"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tax/BASView.hpp"
#include "kit/Kit.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Json.hpp"

namespace wexlet {

namespace {

// The review column has no title, as its button names itself. The return after the switch serves a
// value outside the enumeration.
QString columnTitle(TransactionColumn column) {
    switch (column) {
        case TransactionColumn::date: return QStringLiteral("Date");
        case TransactionColumn::merchant: return QStringLiteral("Merchant");
        case TransactionColumn::gst: return QStringLiteral("GST");
        case TransactionColumn::amount: return QStringLiteral("Amount");
        case TransactionColumn::reimbursement: return QStringLiteral("Reimbursement");
        case TransactionColumn::file: return QStringLiteral("File");
        case TransactionColumn::exceptions: return QStringLiteral("Exceptions");
        case TransactionColumn::review: return QString();
    }
    return QString();
}

// No texts give an empty string, which the model, the delegate and the row heights all read as "no
// exception line".
QString joined(const std::vector<std::string>& texts, const char* separator) {
    std::string text;
    for (const auto& part : texts) text += (text.empty() ? "" : separator) + part;
    return qs(text);
}

// Rows without a currency are in the library's home currency.
std::string currencyOf(const Transaction& row) { return row.currency.empty() ? "AUD" : row.currency; }

QColor chipColour(BASModel::Colour colour) {
    return colour == BASModel::Colour::orange ? BrandTheme::warning() : BrandTheme::accent();
}

}  // namespace

// The exceptions column is a request, not a column: it is taken out of the list and remembered as
// a flag. Date, merchant, exceptions and review thus become three columns with exceptionLines_
// set.
TransactionRowsModel::TransactionRowsModel(std::vector<TransactionColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
    exceptionLines_ = std::erase(columns_, TransactionColumn::exceptions) > 0;
}

// The lines must be ready before endResetModel, because the reset signal makes ExceptionRowHeights
// read them at once. They are built here once per row, as painting asks for the same line again
// for each cell.
void TransactionRowsModel::setRows(RecordList<Transaction> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    lines_.clear();
    if (exceptionLines_) {
        lines_.reserve(rows_.size());
        for (const Transaction& row : rows_) lines_.push_back(joined(BASService::exceptions(row), " · "));
    }
    endResetModel();
}

// Returns a reference, so a row outside the list, or a model without exception lines, needs the
// lasting empty string. A reference into lines_ holds until the next setRows.
const QString& TransactionRowsModel::exceptionLine(int row) const {
    static const QString none;
    return row >= 0 && std::size_t(row) < lines_.size() ? lines_[std::size_t(row)] : none;
}

// Picks the few rows worth measuring for a column's width: the first eight, then for each key the
// later row with the largest measure. No font is asked here; the measure is an estimate from cents
// or text length, and the table measures the chosen rows properly. The result can hold rows out of
// order.
std::vector<int> TransactionRowsModel::widestRows(int column) const {
    if (column < 0 || column >= int(columns_.size())) return {};
    const TransactionColumn kind = columns_[std::size_t(column)];
    constexpr std::size_t first = 8;
    std::vector<int> out;
    for (std::size_t i = 0; i < std::min(first, rows_.size()); ++i) out.push_back(int(i));
    if (rows_.size() <= first) return out;
    // Per key, the row whose measure is the largest.
    std::map<std::string, std::pair<std::uint64_t, int>> widest;
    // A later row replaces the kept one when its measure is strictly larger, so among equals the
    // earliest stays.
    const auto consider = [&](std::string key, std::uint64_t measure, std::size_t row) {
        auto [entry, added] = widest.try_emplace(std::move(key), measure, int(row));
        if (!added && measure > entry->second.first) entry->second = {measure, int(row)};
    };
    // Negating the lowest 64-bit value would overflow as a signed number; unsigned subtraction
    // wraps by definition. For -250 it gives 250.
    const auto magnitude = [](std::int64_t cents) {
        return cents < 0 ? std::uint64_t(0) - std::uint64_t(cents) : std::uint64_t(cents);
    };
    for (std::size_t i = first; i < rows_.size(); ++i) {
        const Transaction& row = rows_[i];
        switch (kind) {
            case TransactionColumn::amount:
            case TransactionColumn::reimbursement: {
                const std::int64_t cents = kind == TransactionColumn::amount ? row.source.amount : row.reimbursement;
                // Currency and sign change the printed width, so they form the key. AUD amounts of
                // -125000 and -900 cents share "AUD-", where the first is kept, while +300
                // competes under "AUD+".
                consider(currencyOf(row) + (cents < 0 ? "-" : "+"), magnitude(cents), i);
                break;
            }
            // With a measure of 0 throughout, the first row of each GST value is kept, which is
            // enough as rows with the same value show the same chip.
            case TransactionColumn::gst: consider(std::string(enumText(row.gst)), 0, i); break;
            // The length is in bytes of the stored string, not in pixels or characters.
            case TransactionColumn::merchant: consider({}, row.merchant.size(), i); break;
            case TransactionColumn::file: consider({}, row.source.filename.size(), i); break;
            // Dates share one format; the Review button is the same on every row.
            case TransactionColumn::date:
            case TransactionColumn::exceptions:
            // Returning inside the loop ends the scan at the ninth row, so these columns are
            // measured from the first eight.
            case TransactionColumn::review: return out;
        }
    }
    for (const auto& [key, entry] : widest) out.push_back(entry.second);
    return out;
}

// Empty for a model made without a review column; the click handler in table then matches no
// column.
std::optional<int> TransactionRowsModel::reviewColumn() const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == TransactionColumn::review) return int(i);
    return std::nullopt;
}

// Qt asks with a valid parent for the children of a cell; a flat table has none, so the answer
// there is 0.
int TransactionRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TransactionRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TransactionRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(columns_.size())) return {};
    const Transaction& row = rows_[std::size_t(index.row())];
    const TransactionColumn column = columns_[std::size_t(index.column())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (column) {
            case TransactionColumn::date: return qs(Day::text(row.source.date));
            case TransactionColumn::merchant: return qs(row.merchant);
            case TransactionColumn::gst: return qs(BASModel::gstChip(row.gst).text);
            case TransactionColumn::amount: return qs(Money::currency(row.source.amount, currencyOf(row)));
            case TransactionColumn::reimbursement: return qs(Money::currency(row.reimbursement, currencyOf(row)));
            case TransactionColumn::file: return qs(row.source.filename);
            case TransactionColumn::exceptions: return exceptionLine(index.row());
            case TransactionColumn::review: return QStringLiteral("Review");
        }
    }
    // Answered whatever the column, since the line belongs to the whole row.
    if (role == exceptionLineRole) return exceptionLine(index.row());
    if (role == chipColourRole && column == TransactionColumn::gst) return chipColour(BASModel::gstChip(row.gst).colour);
    if (role == Qt::ForegroundRole) {
        if (column == TransactionColumn::file) return QApplication::palette().color(QPalette::PlaceholderText);
    }
    if (role == Qt::FontRole && column == TransactionColumn::merchant) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole &&
        (column == TransactionColumn::amount || column == TransactionColumn::reimbursement))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::UserRole) return qs(row.id.text());
    return {};
}

QVariant TransactionRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(columns_.size()))
        return {};
    return columnTitle(columns_[std::size_t(section)]);
}

// Wraps the line within the width and lets it grow to 10000 pixels, far more than a caption takes.
// A table narrower than its margins would give a width of zero or less, hence the floor of 1. The
// font and the word wrap must match those in paint, or the text would not fit the room reserved
// for it.
int TransactionRowsDelegate::captionHeight(const QString& line, int width) {
    if (line.isEmpty()) return 0;
    const QFontMetrics metrics(styledFont(TextStyle::caption));
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::TextWordWrap, line).height();
}

// First draws this cell's part of the exception line, then the cell itself by kind. For an index
// of another model, a proxy included, the cast gives null and the cell is treated as plain text.
void TransactionRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& given,
                                    const QModelIndex& index) const {
    const auto* model = qobject_cast<const TransactionRowsModel*>(index.model());
    const TransactionColumn column =
        model ? model->columns()[std::size_t(index.column())] : TransactionColumn::merchant;
    QStyleOptionViewItem option = given;
    if (model && model->exceptionLines()) {
        const QString& line = model->exceptionLine(index.row());
        if (!line.isEmpty()) {
            // The row's cells keep their own line; the exception line runs under the whole row
            // from its first cell, each cell drawing the part of it in its own rectangle: a cell
            // repainted alone (under the pointer) would otherwise erase its part.
            option.rect.setHeight(std::min(given.rect.height(), lineHeight));
            const auto* view = qobject_cast<const QAbstractItemView*>(given.widget);
            if (view || index.column() == 0) {
                // The left edge comes from the first column's present position, so all cells lay
                // the caption out in the same rectangle and their parts join up, also when the
                // table is scrolled sideways.
                const int left = view ? view->visualRect(index.siblingAtColumn(0)).left() : given.rect.left();
                const int right = view ? view->viewport()->width() : given.rect.right();
                // The caption starts 4 pixels above the end of the first line and ends at the
                // row's bottom. With a left edge of 0 and a viewport 800 wide it is 788 wide, the
                // same width that fit measures with.
                const QRect caption(left + 6, given.rect.top() + lineHeight - 4, right - left - 12,
                                    given.rect.height() - lineHeight + 4);
                painter->save();
                // Adds the cell to the clip already set instead of replacing it, so the cell draws
                // neither over its neighbours nor outside the area being repainted.
                painter->setClipRect(given.rect, Qt::IntersectClip);
                painter->setFont(styledFont(TextStyle::caption));
                painter->setPen(BrandTheme::warning());
                painter->drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line);
                painter->restore();
            }
        }
    }
    if (column == TransactionColumn::review) {
        // The button is a picture, not a widget, which spares one widget per row; the table's
        // clicked signal does its work. It uses the trimmed option.rect and so stays in the first
        // line.
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(4, 3, -4, -3);
        button.text = index.data().toString();
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        return;
    }
    if (column == TransactionColumn::gst) {
        const QString text = index.data().toString();
        const QColor colour = index.data(TransactionRowsModel::chipColourRole).value<QColor>();
        QFont chipFont = option.font;
        chipFont.setPixelSize(11);
        const QFontMetrics metrics(chipFont);
        const QSize size(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
        QRect chip(QPoint(0, 0), size);
        // Centring sets the height position; the next line then overrides the sideways one, so a
        // cell starting at 100 has its chip at 104.
        chip.moveCenter(option.rect.center());
        chip.moveLeft(option.rect.left() + 4);
        painter->save();
        painter->setFont(chipFont);
        fillRounded(*painter, chip, 5, BrandTheme::withOpacity(colour, 0.1));
        painter->setPen(colour);
        painter->drawText(chip, Qt::AlignCenter, text);
        painter->restore();
        return;
    }
    // Passes the trimmed option, not the given one, so the text of a row with an exception line
    // sits in the first line and not across the caption.
    QStyledItemDelegate::paint(painter, option, index);
}

// The height covers the first line alone; the room for a caption is added by ExceptionRowHeights.
QSize TransactionRowsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 30));
    const auto* model = qobject_cast<const TransactionRowsModel*>(index.model());
    if (!model) return size;
    const TransactionColumn column = model->columns()[std::size_t(index.column())];
    if (column == TransactionColumn::review) size.setWidth(std::max(size.width(), 84));
    if (column == TransactionColumn::gst) {
        QFont chipFont = option.font;
        chipFont.setPixelSize(11);
        // The 16 is the chip's own padding from paint, the 12 the space around it. A text 40
        // pixels wide makes a chip of 56 in a column of 68: 4 free on the left, 8 on the right.
        size.setWidth(QFontMetrics(chipFont).horizontalAdvance(index.data().toString()) + 16 + 12);
    }
    return size;
}

namespace TransactionRows {

namespace {

// Gives each row with an exception line the room of its wrapped caption below the row's own
// line, again whenever the list or the table's width changes.
class ExceptionRowHeights : public QObject {
public:
    // As a child of the view it is deleted with it, so table need not keep the pointer. Nothing is
    // measured yet; the first fit comes with a change of width or a model reset.
    ExceptionRowHeights(QTableView* view, TransactionRowsModel* model)
        : QObject(view), view_(view), viewport_(view->viewport()), model_(model) {
        viewport_->installEventFilter(this);
        connect(model, &QAbstractItemModel::modelReset, this, &ExceptionRowHeights::fit);
    }

protected:
    // The viewport's own events only, read from the viewport: while the table is being destroyed
    // its viewport still sends events, and the table is no longer a scroll area to ask.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A change of height alone leaves the wrapping as it was and needs no new fit.
        if (watched == viewport_ && event->type() == QEvent::Resize &&
            static_cast<QResizeEvent*>(event)->oldSize().width() != viewport_->width())
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    // A quarter holds thousands of rows but few different exception lines: each line's
    // wrapped height is measured once per width. The header is told of every height with its
    // updates off, since it otherwise works out every row's position again after each one.
    void fit() {
        // The 12 are the margins of 6 on either side that paint leaves around the caption.
        const int width = view_->viewport()->width() - 12;
        if (width != measuredWidth_) {
            heights_.clear();
            measuredWidth_ = width;
        }
        QHeaderView* rows = view_->verticalHeader();
        const bool updating = rows->updatesEnabled();
        rows->setUpdatesEnabled(false);
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QString& line = model_->exceptionLine(row);
            // Rows without a line are passed over and keep the size the header has for them.
            if (line.isEmpty()) continue;
            auto height = heights_.constFind(line);
            if (height == heights_.cend())
                height = heights_.insert(line, TransactionRowsDelegate::lineHeight +
                                                   TransactionRowsDelegate::captionHeight(line, width) + 4);
            // The height stored is that of the whole row: for a caption of 15 pixels, lineHeight +
            // 19.
            rows->resizeSection(row, *height);
        }
        // Puts back the state found before, so a header whose updates were already off stays that
        // way.
        rows->setUpdatesEnabled(updating);
        view_->viewport()->update();
    }

    QTableView* view_;
    QWidget* viewport_;
    TransactionRowsModel* model_;
    int measuredWidth_ = -1;
    // Whole row height by exception line, valid for measuredWidth_ alone and emptied when that
    // changes.
    QHash<QString, int> heights_;
};

// Its columns fit their contents from the model's widest rows alone: asked of every row (or of
// the first thousand, as a plain table does) a quarter of thousands of rows takes the
// user-interface thread for tens of milliseconds at each reset and show.
class TransactionRowsTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // Called by the header for columns that resize to contents. The widget is polished first,
    // since a style may still change the font measured with. An empty model gives 0, or 1 with the
    // grid's line.
    int sizeHintForColumn(int column) const override {
        const auto* rows = qobject_cast<const TransactionRowsModel*>(model());
        if (!rows) return QTableView::sizeHintForColumn(column);
        ensurePolished();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int hint = 0;
        for (const int row : rows->widestRows(column)) {
            const QModelIndex index = rows->index(row, column);
            hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        return showGrid() ? hint + 1 : hint;
    }
};

}  // namespace

// The view does not take ownership of the model, and both the click handler and the row heights
// keep a plain pointer to it, so the caller must keep the model alive while the table is in use.
QTableView* table(TransactionRowsModel* model, std::function<void(const UUID&)> review, QWidget* parent) {
    auto* view = new TransactionRowsTable(parent);
    view->setModel(model);
    // setItemDelegate takes no ownership either; the parent given here is what deletes the
    // delegate.
    view->setItemDelegate(new TransactionRowsDelegate(view));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(TransactionRowsDelegate::lineHeight);
    // Made after setModel, so that on a reset the header has taken in the new rows before fit,
    // connected later, sets their heights.
    if (model->exceptionLines()) new ExceptionRowHeights(view, model);
    view->horizontalHeader()->setStretchLastSection(false);
    // Sets the mode of all columns at once, so the merchant's exception below has to follow it.
    // That column then takes whatever width the others leave.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->columns()[std::size_t(column)] == TransactionColumn::merchant)
            view->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
    QObject::connect(view, &QTableView::clicked, view, [model, review](const QModelIndex& index) {
        // A missing callback, another column or a row past the present list does nothing. Without
        // a review column the empty optional equals no column number.
        if (!review || model->reviewColumn() != index.column() || index.row() >= int(model->rows().size())) return;
        review(model->rows()[std::size_t(index.row())].id);
    });
    return view;
}

Sheet* inspectorSheet(LibraryEnvironment& environment, QWidget* window, const UUID& transaction, const QString& name,
                      const std::string& tab) {
    // Dismissing the sheet runs the editor's own closing rule (it asks before dropping edits).
    auto* sheet = new InspectorSheet(environment, transaction, QSize(440 + 24, 780 + 24), false, window, tab);
    sheet->setObjectName(name);
    sheet->layout()->setContentsMargins(12, 12, 12, 12);
    // Resizable down to what a small screen holds.
    sheet->setMinimumSize(400, 500);
    sheet->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return sheet;
}

}  // namespace TransactionRows

}  // namespace wexlet
