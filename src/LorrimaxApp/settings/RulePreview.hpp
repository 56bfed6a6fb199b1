#pragma once
#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QLabel;
class QListView;
class QPushButton;

namespace wexlet {

// The plain part of the match preview: which transactions a rule matches, how many of them
// other rules of its mode match too, and the texts of the sheet.
namespace RulePreviewModel {

// The library's transactions the rule matches, in library order (excluded ones included).
RecordList<Transaction> matches(const AppData& library, const Rule& rule);
// How many of the matches more than one of the library's rules of the rule's mode match.
std::size_t overlapCount(const AppData& library, const Rule& rule, const RecordList<Transaction>& matches);
// "N matching transactions".
std::string title(std::size_t count);
// "N rows also match multiple rules. This action applies only the selected rule."
std::string overlapLine(std::size_t count);
// "Apply rule " + the rule's name.
std::string applyAction(const Rule& rule);
// The merchant and the statement day ("yyyy-MM-dd") of a row.
std::string rowLine(const Transaction& transaction);
// The row's amount in its own currency; `fallbackCurrency` when it names none.
std::string amountText(const Transaction& transaction, const std::string& fallbackCurrency);

}  // namespace RulePreviewModel

// The matches of one rule as list rows. The matches are computed when the rows are set; the
// change lines and amounts are formatted only for the rows the view asks for.
class RulePreviewRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { changesRole = Qt::UserRole + 1, lineRole, amountRole };

    explicit RulePreviewRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setRows(Rule rule, RecordList<Transaction> rows, std::string fallbackCurrency);
    const RecordList<Transaction>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Rule rule_;
    RecordList<Transaction> rows_;
    std::string fallbackCurrency_;
};

// Paints a preview row: the change lines in caption type above the merchant line, with the
// amount at the right in tabular digits.
class RulePreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The sheet that lists what a rule matches and applies it to exactly those transactions in one
// undoable step. It follows the library while open; a refused apply keeps it open with the
// store's sentence in its failure line.
class RulePreviewSheet : public Sheet {
    Q_OBJECT
public:
    RulePreviewSheet(LibraryEnvironment& environment, Rule rule, QWidget* window);

    const Rule& rule() const { return rule_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* overlapLabel() const { return overlap_; }
    QLabel* failureLine() const { return failure_; }
    RulePreviewRows* rows() const { return rows_; }
    QListView* list() const { return list_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

    // "Apply rule to these transactions"; true when the store accepted the step (the sheet
    // then closes).
    bool applyRule();

private:
    void recompute();

    LibraryEnvironment& environment_;
    Rule rule_;
    std::int64_t shownRevision_ = -1;
    QLabel* title_ = nullptr;
    QLabel* overlap_ = nullptr;
    QLabel* failure_ = nullptr;
    RulePreviewRows* rows_ = nullptr;
    QListView* list_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace wexlet
