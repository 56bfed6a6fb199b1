#pragma once
#include <QAbstractTableModel>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/engines/MerchantGrouping.hpp"

class QLabel;
class QPushButton;
class QTableView;

namespace wexlet {

class Sheet;
class TransactionEditor;

// The candidates of a merchant proposal as table rows: date, merchant, amount (in the row's
// currency) and current status, formatted for visible cells only.
class ProposalRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(RecordList<Transaction> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RecordList<Transaction> rows_;
};

// The merchant-wide classification proposal: the other transactions of one merchant that
// the proposal would change, the locked count, and one "Apply merchant classification" step.
// A refused step shows its sentence in the sheet's red line and leaves no alert behind.
class MerchantClassificationView : public QWidget {
    Q_OBJECT
public:
    MerchantClassificationView(LibraryEnvironment& environment, MerchantClassification proposal, QWidget* parent = nullptr);
    // The view in a sheet over `parent`, closed by the view's outcome.
    static Sheet* sheet(MerchantClassificationView* view, QWidget* parent);

    const MerchantClassification& proposal() const { return proposal_; }
    const RecordList<Transaction>& candidates() const { return candidates_; }
    std::size_t lockedCount() const { return locked_; }
    // "Apply to all N": true when the library took the step.
    bool apply();

    QString headerText() const;
    QString lockedText() const;
    QString failureText() const;
    QPushButton* applyButton() const { return apply_; }
    QPushButton* onlyButton() const { return only_; }
    QPushButton* cancelButton() const { return cancel_; }
    QTableView* table() const { return table_; }
    std::vector<QString> lines() const;

signals:
    // "Cancel", the close button or Escape (onCancel).
    void cancelled();
    // The sheet should close: after cancel, "Only this transaction" or an accepted apply.
    void finished();

private:
    // The step of "Apply to all"; `finish` closes the sheet once it is accepted.
    bool applyStep(bool finish);
    void reload();

    LibraryEnvironment& environment_;
    MerchantClassification proposal_;
    RecordList<Transaction> candidates_;
    std::size_t locked_ = 0;
    QLabel* header_ = nullptr;
    QLabel* lockedLine_ = nullptr;
    QLabel* failure_ = nullptr;
    QTableView* table_ = nullptr;
    ProposalRowsModel* model_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* only_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::vector<QLabel*> lines_;
};

// The split editor: its own working copy of the lines, saved through the editor's save with
// the new lines as one step. A refused save keeps the sheet and its lines, with the sentence
// in its failure line.
class AllocationView : public QWidget {
    Q_OBJECT
public:
    AllocationView(LibraryEnvironment& environment, TransactionEditor& editor, QWidget* parent = nullptr);
    static Sheet* sheet(LibraryEnvironment& environment, TransactionEditor& editor, QWidget* parent);

    const std::vector<Allocation>& lines() const { return lines_; }
    // "Add": true when a line was added.
    bool add(const std::string& label, const std::string& amount, int percent);
    void remove(const UUID& id);
    // "Save allocations": true when the library took the step.
    bool save();
    // Lines added or removed, or an entry typed, and not saved yet.
    bool holdsInput() const;

    QString ruleText() const;
    QString allocatedText() const;
    QString failureText() const;
    class QLineEdit* labelField() const { return label_; }
    class QLineEdit* amountField() const { return amount_; }
    class QSpinBox* percentField() const { return percent_; }

signals:
    void finished(bool saved);

private:
    void render();

    LibraryEnvironment& environment_;
    TransactionEditor& editor_;
    std::vector<Allocation> lines_;
    QLabel* title_ = nullptr;
    QLabel* rule_ = nullptr;
    QWidget* list_ = nullptr;
    class QLineEdit* label_ = nullptr;
    class QLineEdit* amount_ = nullptr;
    class QSpinBox* percent_ = nullptr;
    QLabel* allocated_ = nullptr;
    QLabel* failure_ = nullptr;
};

}  // namespace wexlet
