#include "tax/TaxTransactionRows.hpp"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>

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

TransactionRowsModel::TransactionRowsModel(std::vector<TransactionColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void TransactionRowsModel::setRows(RecordList<Transaction> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::optional<int> TransactionRowsModel::reviewColumn() const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == TransactionColumn::review) return int(i);
    return std::nullopt;
}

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
            case TransactionColumn::exceptions: return joined(BASService::exceptions(row), " · ");
            case TransactionColumn::review: return QStringLiteral("Review");
        }
    }
    // The column is elided in a narrow table; the whole list shows on hover.
    if (role == Qt::ToolTipRole && column == TransactionColumn::exceptions) return joined(BASService::exceptions(row), " · ");
    if (role == chipColourRole && column == TransactionColumn::gst) return chipColour(BASModel::gstChip(row.gst).colour);
    if (role == Qt::ForegroundRole) {
        if (column == TransactionColumn::exceptions) return BrandTheme::warning();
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

void TransactionRowsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const auto* model = qobject_cast<const TransactionRowsModel*>(index.model());
    const TransactionColumn column =
        model ? model->columns()[std::size_t(index.column())] : TransactionColumn::merchant;
    if (column == TransactionColumn::review) {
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
    QStyledItemDelegate::paint(painter, option, index);
}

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
        size.setWidth(QFontMetrics(chipFont).horizontalAdvance(index.data().toString()) + 16 + 12);
    }
    return size;
}

namespace TransactionRows {

QTableView* table(TransactionRowsModel* model, std::function<void(const UUID&)> review, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setItemDelegate(new TransactionRowsDelegate(view));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(32);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->columns()[std::size_t(column)] == TransactionColumn::merchant ||
            model->columns()[std::size_t(column)] == TransactionColumn::exceptions)
            view->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
    QObject::connect(view, &QTableView::clicked, view, [model, review](const QModelIndex& index) {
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
