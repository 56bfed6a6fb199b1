#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// The roles a list of record rows gives its delegate; the model formats them when asked, so
// only visible rows are ever formatted.
namespace RecordRowRoles {
enum : int {
    title = Qt::DisplayRole,         // bold first line
    lines = Qt::UserRole + 1,        // QStringList of lines under the title
    secondaryLine,                   // a last line in the secondary colour (may be empty)
    trailing,                        // the amount at the right, in tabular digits
    chipText,                        // a badge left of the amount (empty: none)
    chipColor,                       // the badge's QColor
    buttonText,                      // a button at the right end (empty: none)
};
}  // namespace RecordRowRoles

// Transactions shown as record rows; each kind of list says in data() what a row shows.
class RecordRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(RecordList<Transaction> rows);
    const RecordList<Transaction>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    // The transaction of a row of this list; null for any other index.
    const Transaction* at(const QModelIndex& index) const;

private:
    RecordList<Transaction> rows_;
};

// Paints one record row: stacked lines on the left, then a badge, the amount and a button on
// the right. A click on the button, or Return or Space on a row, emits buttonClicked.
class RecordRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecordRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Where the row's button is drawn within the row's rectangle.
    QRect buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    void buttonClicked(const QModelIndex& index);
};

// A list view of record rows with the delegate above, one uniform height per row.
class RecordRowList : public QListView {
    Q_OBJECT
public:
    explicit RecordRowList(QWidget* parent = nullptr);
    RecordRowDelegate* rowDelegate() const { return delegate_; }

signals:
    void buttonClicked(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    RecordRowDelegate* delegate_ = nullptr;
};

}  // namespace wexlet
