#pragma once
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "transactions/TransactionEditor.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QTableView;

namespace wexlet {

class Sheet;

// The columns a list of transactions on the BAS and report screens can show.
enum class TransactionColumn { date, merchant, gst, amount, reimbursement, file, exceptions, review };

// A read-only table over a cached list of transactions: texts are formatted only for the
// cells drawn, in each row's own currency. The "Review" column holds a button the delegate
// paints; a click on it is reported by the view's `clicked` signal. "Exceptions" is not a
// column: a row's exception texts, joined by " · ", are a caption line under that row.
class TransactionRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's GST chip colour (a QColor) for the GST column.
    static constexpr int chipColourRole = Qt::UserRole + 1;
    // The row's exception line (a text, empty without exceptions), on every cell of the row.
    static constexpr int exceptionLineRole = Qt::UserRole + 3;

    TransactionRowsModel(std::vector<TransactionColumn> columns, QObject* parent = nullptr);

    void setRows(RecordList<Transaction> rows);
    const RecordList<Transaction>& rows() const { return rows_; }
    const std::vector<TransactionColumn>& columns() const { return columns_; }
    // The column of the "Review" buttons, if shown.
    std::optional<int> reviewColumn() const;
    // Whether rows carry their exception lines.
    bool exceptionLines() const { return exceptionLines_; }
    const QString& exceptionLine(int row) const;
    // The rows whose texts in `column` can be the widest (the first rows, the largest amounts
    // of each currency and sign, each GST treatment, the longest names): a column fits its
    // contents when it fits these, however many rows the list holds.
    std::vector<int> widestRows(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TransactionColumn> columns_;
    bool exceptionLines_ = false;
    RecordList<Transaction> rows_;
    // Worked out once per list: the row heights and every repaint read them.
    std::vector<QString> lines_;
};

// Paints the "Review" buttons and GST chips of a TransactionRowsModel.
class TransactionRowsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a row's own line; an exception line goes below it.
    static constexpr int lineHeight = 32;
    // The height of an exception line's text at a width (0 without one).
    static int captionHeight(const QString& line, int width);
};

namespace TransactionRows {

// A table view over the model with its delegate; a click on a "Review" cell calls `review`
// with that row's transaction id.
QTableView* table(TransactionRowsModel* model, std::function<void(const UUID&)> review, QWidget* parent);

// The transaction editor for one transaction in a sheet of 440 × 780 over `window`, made by
// the screen factory and opened on `tab`; dismissing the sheet runs the editor's closing rule.
// The caller presents it.
Sheet* inspectorSheet(LibraryEnvironment& environment, QWidget* window, const UUID& transaction, const QString& name,
                      const std::string& tab = InspectorModel::tagsTab);

}  // namespace TransactionRows

}  // namespace wexlet
