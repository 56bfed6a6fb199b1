#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

class DayPicker;
class Metric;

// The plain part of the income screen: the records listed for a scope and an owner, and the
// indicative income-tax comparison with its texts.
namespace IncomeModel {

inline constexpr const char* removeAction = "Remove income record";
inline constexpr const char* unavailable =
    "Tax comparison unavailable: check non-negative amounts, country and supported year.";
inline constexpr const char* fullYearHint =
    "Choose a full tax year using Change period & accounts to calculate the annual comparison.";

// The currency of the screen: the scope's, else the profile's.
std::string currency(const WorkspaceDefinition& scope, const UserSetup& setup);
// The owner picked when the screen is shown: the scope's first owner, else the library's first.
std::optional<UUID> initialOwner(const WorkspaceDefinition& scope, const WorkflowData& workflow);
// The typed gross when the screen is shown: the profile's annual income as "%.2f".
std::string initialGross(const UserSetup& setup);

// The owner's records of the currency inside the scope's period, newest first (stable); none
// when the period does not validate.
std::vector<IncomeRecord> listed(const WorkflowData& workflow, const WorkspaceDefinition& scope,
                                 const std::optional<UUID>& owner, const std::string& currency);
// The scope covers exactly one financial year of the country.
bool fullYear(const WorkspaceDefinition& scope, Country country);
// The financial year the comparison is for: that of the scope's start (of `today` without one).
std::int64_t year(const WorkspaceDefinition& scope, Country country, Date today);

// The confirmed, checked and evidenced expense claims of the owner in the scope, counting only
// rows of the comparison currency. Throws AppError (Cents::outOfRange).
std::int64_t deductions(const AppData& data, const WorkspaceDefinition& scope, const std::optional<UUID>& owner,
                        const std::string& currency);

struct IncomeTaxComparison {
    std::int64_t gross = 0;
    std::int64_t deductions = 0;
    std::int64_t taxable = 0;
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int64_t withheld = 0;
    IncomeTaxBand beforeBand;
    IncomeTaxBand afterBand;
    std::vector<IncomeTaxBand> bands;
};

// What the comparison reads besides the library.
struct ComparisonInput {
    bool usePayslips = true;
    std::string gross;
    std::string withheld;
    std::int64_t deductions = 0;
    std::int64_t year = 0;
    Country country = Country::australia;
};
// The comparison, or nothing when it is unavailable (negative amounts, a country or year
// without bands, totals outside 64-bit cents).
std::optional<IncomeTaxComparison> comparison(const std::vector<IncomeRecord>& listed, const ComparisonInput& input);

std::string bracketHeadline(const IncomeTaxComparison& c);
std::string bracketSentence(const IncomeTaxComparison& c);
std::string boundaryCaption(const IncomeTaxComparison& c, const std::string& currency);
std::string balanceLine(const IncomeTaxComparison& c, const std::string& currency);
std::string bandsTitle(std::int64_t year);
std::string bandLabel(const IncomeTaxBand& band, const std::string& currency);

// A new, unsaved record of "Add income", paid on `today`: the user's local calendar day.
IncomeRecord newRecord(const std::optional<UUID>& owner, const std::string& currency, Date today);

// The listed records and the deductions, kept per library revision and the screen's inputs.
class Cache {
public:
    struct Key {
        std::int64_t revision = -1;
        std::optional<UUID> owner;
        std::string currency;
        friend bool operator==(const Key&, const Key&) = default;
    };
    const std::vector<IncomeRecord>& listed(const AppData& data, const WorkspaceDefinition& scope, const Key& key);
    // Nothing when the claims cannot be totalled.
    std::optional<std::int64_t> deductions(const AppData& data, const WorkspaceDefinition& scope, const Key& key);
    std::size_t deductionRuns() const { return deductionRuns_; }

private:
    std::optional<Key> listedKey_, deductionsKey_;
    std::vector<IncomeRecord> listed_;
    std::optional<std::int64_t> deductions_;
    std::size_t deductionRuns_ = 0;
};

}  // namespace IncomeModel

// The payslip import's plain steps.
namespace PayslipImport {

inline constexpr const char* action = "Extract payslip for verification";
// The receipt marked as a payslip of the owner.
Receipt marked(const Receipt& receipt, const std::optional<UUID>& owner);
// The unconfirmed record read from the receipt's text, linked to it; dated by the receipt
// when the text gave no pay date.
IncomeRecord record(const Receipt& receipt, const std::optional<UUID>& owner, const std::string& currency);

}  // namespace PayslipImport

// The plain part of the income record editor.
namespace IncomeEditorModel {

inline constexpr const char* confirmAction = "Confirm income";
inline constexpr const char* removedRefusal =
    "This income record is no longer in the library. Close the editor and add it again if it is still needed.";
inline constexpr const char* deductionsLabel = "Deductions";

// The form's texts of a record.
// Asked when the editor is left with corrections typed in it.
inline constexpr const char* discardQuestion = "Discard your corrections?";
inline constexpr const char* discardDetail = "The income record keeps the values it had before.";
inline constexpr const char* discardButton = "Discard corrections";

struct Texts {
    std::string gross, withheld, net, pension, allowances, deductions, ytdGross, ytdTax, periodStart, periodEnd;
};
Texts texts(const IncomeRecord& entry);

// The deposits that may have paid the net pay: the owner's money in of the record's currency
// within seven days of the pay date, in library order.
std::vector<Transaction> depositCandidates(const AppData& data, const IncomeRecord& entry);
// "2025-07-15 · Acme · $1,234.50", the amount in the deposit's own currency.
std::string depositLabel(const Transaction& deposit);

// The source panel: each key with its words capitalised and its line, keys in code-point order.
struct SourceRow {
    std::string title;
    std::string line;
};
std::vector<SourceRow> sourceRows(const IncomeRecord& entry);

// Reads the typed texts into the working copy and runs the checks in order, up to the state
// "Confirmed"; throws AppError with the first that fails, leaving what was read before it.
// `wasListed`: the record was in the library when the editor opened; one removed since then
// is refused instead of being added again.
void confirm(IncomeRecord& entry, const Texts& typed, const AppData& data, bool wasListed);
// Replaces the record with the same id in place, or appends it.
void save(WorkflowData& workflow, const IncomeRecord& record);
// True when the library's income list holds a record with this id.
bool listedIn(const AppData& data, const UUID& id);

}  // namespace IncomeEditorModel

// The listed income records: date, employer, state, gross, withheld, the deposit link and the
// two actions "Verify / edit" and "Remove".
class IncomeListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { date, employer, state, gross, withheld, link, verify, remove, columns };
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<IncomeRecord> rows, std::string currency);
    const std::vector<IncomeRecord>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<IncomeRecord> rows_;
    std::string currency_;
};

class IncomeEditor;

// The income screen of one workspace scope.
class IncomeView : public QWidget {
    Q_OBJECT
public:
    IncomeView(LibraryEnvironment& environment, WorkspaceDefinition scope, QWidget* parent = nullptr);
    ~IncomeView() override;

    const WorkspaceDefinition& scope() const { return scope_; }
    const std::optional<UUID>& ownerID() const { return ownerID_; }
    QComboBox* ownerPicker() const { return owner_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* importButton() const { return import_; }
    QTableView* list() const { return list_; }
    IncomeListModel* listModel() const { return rows_; }
    QCheckBox* payslipsSwitch() const { return usePayslips_; }
    QLineEdit* grossField() const { return gross_; }
    QLineEdit* withheldField() const { return withheld_; }
    QCheckBox* acknowledgedSwitch() const { return acknowledged_; }
    QLabel* fullYearLabel() const { return fullYearHint_; }
    QLabel* unavailableLabel() const { return unavailable_; }
    QWidget* comparisonBlock() const { return block_; }
    // The comparison block's texts, in order, as shown (tiles as "title: value").
    std::vector<std::string> comparisonTexts() const;
    QToolButton* bandsToggle() const { return bandsToggle_; }
    // The open editor sheet, if any.
    IncomeEditor* editor() const { return editor_; }
    const IncomeModel::Cache& cache() const { return cache_; }

    // The time now; a new record starts at its local calendar day (tests set the clock).
    std::function<Date()> now = &Date::now;

    void setOwner(const std::optional<UUID>& owner);
    void addIncome();
    void importPayslip();
    void edit(const IncomeRecord& record);
    void remove(const UUID& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderComparison();
    std::string currency() const;

    LibraryEnvironment& environment_;
    WorkspaceDefinition scope_;
    std::optional<UUID> ownerID_;
    IncomeModel::Cache cache_;
    QPointer<IncomeEditor> editor_;

    QComboBox* owner_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* import_ = nullptr;
    QTableView* list_ = nullptr;
    IncomeListModel* rows_ = nullptr;
    QCheckBox* usePayslips_ = nullptr;
    QWidget* typed_ = nullptr;
    QLineEdit* gross_ = nullptr;
    QLineEdit* withheld_ = nullptr;
    QCheckBox* acknowledged_ = nullptr;
    QLabel* fullYearHint_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QWidget* block_ = nullptr;
    std::vector<Metric*> tiles_;
    QLabel* headline_ = nullptr;
    QLabel* sentence_ = nullptr;
    QLabel* boundary_ = nullptr;
    QLabel* withheldLine_ = nullptr;
    QLabel* balance_ = nullptr;
    QToolButton* bandsToggle_ = nullptr;
    QWidget* bands_ = nullptr;
    QVBoxLayout* bandRows_ = nullptr;
};

// The sheet in which one income record is verified against its original and confirmed.
class IncomeEditor : public Sheet {
    Q_OBJECT
public:
    IncomeEditor(LibraryEnvironment& environment, IncomeRecord entry, QWidget* window);

    const IncomeRecord& entry() const { return entry_; }
    QLineEdit* employerField() const { return employer_; }
    DayPicker* payDatePicker() const { return payDate_; }
    QLineEdit* periodStartField() const { return periodStart_; }
    QLineEdit* periodEndField() const { return periodEnd_; }
    QLineEdit* grossField() const { return gross_; }
    QLineEdit* withheldField() const { return withheld_; }
    QLineEdit* netField() const { return net_; }
    QLineEdit* pensionField() const { return pension_; }
    QLineEdit* allowancesField() const { return allowances_; }
    QLineEdit* deductionsField() const { return deductions_; }
    QLineEdit* ytdGrossField() const { return ytdGross_; }
    QLineEdit* ytdTaxField() const { return ytdTax_; }
    QComboBox* depositPicker() const { return deposit_; }
    QLineEdit* notesField() const { return notes_; }
    QWidget* sourcePanel() const { return sources_; }
    QCheckBox* verifiedSwitch() const { return verified_; }
    QPushButton* openOriginalButton() const { return openOriginal_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* failureLine() const { return failure_; }

    // "Confirm income": true when the record was stored (the sheet then closes).
    bool confirm();
    void openOriginal();

    // Whether anything was typed, picked or ticked since the editor opened.
    bool corrected() const;

private:
    IncomeEditorModel::Texts typed() const;
    void renderDeposits();

    LibraryEnvironment& environment_;
    IncomeRecord entry_;
    const IncomeRecord original_;
    bool wasListed_ = false;

    QLineEdit* employer_ = nullptr;
    DayPicker* payDate_ = nullptr;
    QLineEdit* periodStart_ = nullptr;
    QLineEdit* periodEnd_ = nullptr;
    QLineEdit* gross_ = nullptr;
    QLineEdit* withheld_ = nullptr;
    QLineEdit* net_ = nullptr;
    QLineEdit* pension_ = nullptr;
    QLineEdit* allowances_ = nullptr;
    QLineEdit* deductions_ = nullptr;
    QLineEdit* ytdGross_ = nullptr;
    QLineEdit* ytdTax_ = nullptr;
    QComboBox* deposit_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QWidget* sources_ = nullptr;
    QCheckBox* verified_ = nullptr;
    QPushButton* openOriginal_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* failure_ = nullptr;
    // The deposits offered, kept per library revision and pay date.
    std::int64_t depositsRevision_ = -1;
    Date depositsDate_;
};

}  // namespace wexlet
