#pragma once
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/planning/PlanningEngine.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace wexlet {

class AccentTabs;
class Metric;

// The plain part of the plan screen's forecast and recurring choices.
namespace PlanModel {

inline constexpr const char* pageTitle = "Plan";
inline constexpr const char* emptyTable = "No recurring patterns found yet.";
inline constexpr const char* outsidePeriod = "Outside period";
inline constexpr const char* confirmAction = "Confirm recurring merchant";
inline constexpr const char* excludeAction = "Exclude recurring merchant";
inline const std::vector<int> horizons{7, 30, 60, 90};

// The forecast window: from `now` through `horizon` days later, both ends included.
struct Window {
    Date from;
    Date through;
};
Window window(Date now, int horizonDays);

// The transactions detection sees: those of the setup currency, in library order.
RecordList<Transaction> detectionRows(const RecordList<Transaction>& transactions, const std::string& currency);
// What a detection run is keyed by: the transaction revision, "-" and the setup currency.
std::string detectionKey(std::int64_t transactionRevision, const std::string& currency);

enum class Choice { confirmed, notRecurring, suggested };
Choice choice(const std::optional<std::map<std::string, bool>>& choices, const std::string& id);
std::string choiceText(Choice choice);
std::string choiceTooltip(const RecurringItem& item);
// The choices with the item's entry set to `included` (an entry is never removed).
std::map<std::string, bool> chosen(const std::optional<std::map<std::string, bool>>& choices, const std::string& id,
                                   bool included);

// Expected income and bills (positive) and what remains of the opening balance, in cents.
// Throws AppError (Cents::outOfRange) when a total leaves the range of 64-bit cents.
struct Figures {
    std::int64_t income = 0;
    std::int64_t bills = 0;
    std::int64_t remaining = 0;
};
Figures figures(const std::vector<RecurringItem>& confirmed, const Window& window, const std::string& balance,
                const std::string& discretionary);
// An amount text of the forecast fields: Money::parse, or 0 when it does not read.
std::int64_t typedAmount(const std::string& text);

// "2 selected · 5 detected".
std::string countLine(std::size_t confirmed, std::size_t detected);
// The merchant on one line: white-space runs as one space, none at the ends.
std::string merchantLine(const std::string& merchant);
// The owner's name (or "Unassigned owner"), " · ", the source's name or the key's source part.
std::string sourceLabel(const RecurringItem& item, const WorkflowData& workflow);
// The amount, and the range ("minimum to maximum") when the payments differed.
struct AmountLines {
    std::string amount;
    std::optional<std::string> range;
};
AmountLines amountLines(const RecurringItem& item, const std::string& currency);
// The first date in the window as the profile writes dates, else "Outside period".
std::string nextExpected(const RecurringItem& item, const Window& window, const UserSetup& setup);
// 48 points a row and 40 more, held between 180 and 560.
int tableHeight(std::size_t rows);
// The six column widths for a table `width` wide: the set widths, the merchant taking what is
// left; when that is short the amount narrows to 130, then the fixed columns a little, the
// merchant keeping 200.
std::array<int, 6> columnWidths(int width);

}  // namespace PlanModel

// The plain part of the plan screen's budgets and reserves.
namespace BudgetModel {

inline const std::vector<std::string> dimensions{"Tag", "Merchant", "Category", "Workspace"};
inline constexpr const char* chooseWorkspace = "Choose workspace";

// A typed amount of 0 or more; nothing for text Money::parse refuses or a negative amount.
std::optional<std::int64_t> parseAmount(const std::string& text);
BudgetRecord newBudget(const std::string& name, const std::string& dimension, const std::string& match,
                       std::int64_t monthly, const std::string& currency);
ReserveRecord newReserve(const std::string& name, std::int64_t target, std::int64_t setAside,
                         const std::string& currency);

// The budgets and reserves of one currency (exact text), in stored order.
std::vector<BudgetRecord> shownBudgets(const WorkflowData& workflow, const std::string& currency);
std::vector<ReserveRecord> shownReserves(const WorkflowData& workflow, const std::string& currency);

// The calendar month of `today` (a stored day: the user's local date at midnight UTC).
DayRange currentMonth(Date today);

// A budget's spending this month, or the sentence of a total that cannot be made.
struct Actual {
    std::optional<std::int64_t> cents;
    std::string failure;
};
// "Expected $500.00 · Actual $620.00 · Remaining -$120.00"; the failure sentence in place of
// Actual and Remaining when the spending could not be totalled.
std::string budgetLine(const BudgetRecord& budget, const Actual& actual);
// Target less set aside when above 0, else 0. Throws AppError (Cents::outOfRange).
std::int64_t shortfall(const ReserveRecord& reserve);
std::string reserveLine(const ReserveRecord& reserve);

// Last month's spending of the budget being entered, as "%.2f" text.
std::string suggestion(const AppData& data, const std::string& name, const std::string& dimension,
                       const std::string& match, const std::string& currency, Date today);

// The actual spending of the shown budgets, measured once per library revision, month and
// currency rather than on every redraw or keystroke.
class ActualsCache {
public:
    const std::map<UUID, Actual>& actuals(const AppData& data, std::int64_t dataRevision, const DayRange& month,
                                          const std::string& currency);
    // How many times the budgets were measured (for tests).
    std::size_t measurements() const { return measurements_; }

private:
    struct Key {
        std::int64_t revision = -1;
        DayRange month;
        std::string currency;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::optional<Key> key_;
    std::map<UUID, Actual> actuals_;
    std::size_t measurements_ = 0;
};

}  // namespace BudgetModel

// The rows of the recurring table: a checkbox, the merchant over its source label, the
// frequency, the amount over its range, the next date and the choice.
class RecurringTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { recurring, merchant, frequency, amount, next, choice, columns };
    // The second line of the merchant and amount cells.
    static constexpr int secondLineRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<RecurringItem> items, const AppData& data, const UserSetup& setup,
                 const PlanModel::Window& window);
    const std::vector<RecurringItem>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A tick or a cleared box asks the owner to store the choice; the model keeps showing the
    // stored choice until the library says otherwise.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void choiceRequested(int row, bool included);

private:
    std::vector<RecurringItem> items_;
    std::vector<std::string> sourceLabels_;
    std::vector<std::string> nextDates_;
    std::vector<PlanModel::Choice> choices_;
    std::string currency_;
};

// Paints a cell's display text and, under it, its second line in the caption style.
class TwoLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The "Plan" page: the forecast over a chosen period from the recurring items the user ticks,
// then monthly budgets and reserves.
class PlanView : public QWidget {
    Q_OBJECT
public:
    PlanView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    int horizon() const { return horizon_; }
    const std::vector<RecurringItem>& items() const { return items_; }
    // The newest detection run (0 before the first) and whether one is still out.
    std::uint64_t detectionRun() const { return detection_.generation(); }
    bool detecting() const { return detection_.running(); }

    AccentTabs* periodTabs() const { return period_; }
    QLineEdit* balanceField() const { return balance_; }
    QLineEdit* discretionaryField() const { return discretionary_; }
    Metric* incomeTile() const { return incomeTile_; }
    Metric* billsTile() const { return billsTile_; }
    Metric* remainingTile() const { return remainingTile_; }
    QLabel* countLabel() const { return count_; }
    QTableView* table() const { return table_; }
    RecurringTableModel* tableModel() const { return rows_; }
    QLabel* emptyLabel() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The views of the guide's four steps, by step.
    QWidget* anchor(int step) const;

    QLineEdit* budgetNameField() const { return budgetName_; }
    QComboBox* dimensionPicker() const { return dimension_; }
    QLineEdit* matchField() const { return match_; }
    QComboBox* workspacePicker() const { return workspace_; }
    QLineEdit* amountField() const { return amount_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* suggestButton() const { return suggest_; }
    QLineEdit* reserveNameField() const { return reserveName_; }
    QLineEdit* targetField() const { return target_; }
    QLineEdit* setAsideField() const { return setAside_; }
    QPushButton* saveButton() const { return save_; }
    // The budget and reserve rows' line texts, as shown.
    std::vector<std::string> budgetLines() const;
    std::vector<std::string> reserveLines() const;
    const BudgetModel::ActualsCache& actualsCache() const { return actuals_; }

    void setHorizon(int days);
    void setChoice(int row, bool included);
    void addBudget();
    void suggestAmount();
    void saveReserve();
    void removeBudget(const UUID& id);
    void removeReserve(const UUID& id);

    // Starts a detection run over the library as it is now (also when its key is unchanged).
    void detect();

private:
    void storeChanged();
    void followGuide();
    void render();
    void renderFigures();
    void renderBudgets();
    void renderForm();
    void detectIfKeyChanged();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::string currency() const;

    LibraryEnvironment& environment_;
    int horizon_ = 30;
    std::vector<RecurringItem> items_;
    std::optional<std::string> detectedKey_;
    ViewTask<std::vector<RecurringItem>> detection_;
    BudgetModel::ActualsCache actuals_;

    QScrollArea* scroll_ = nullptr;
    AccentTabs* period_ = nullptr;
    QLineEdit* balance_ = nullptr;
    QLineEdit* discretionary_ = nullptr;
    QWidget* forecastAnchor_ = nullptr;
    Metric* incomeTile_ = nullptr;
    Metric* billsTile_ = nullptr;
    Metric* remainingTile_ = nullptr;
    QLabel* figuresFailure_ = nullptr;
    QWidget* recurringHeader_ = nullptr;
    QLabel* count_ = nullptr;
    QTableView* table_ = nullptr;
    RecurringTableModel* rows_ = nullptr;
    QLabel* empty_ = nullptr;

    QLabel* budgetsHeading_ = nullptr;
    QLineEdit* budgetName_ = nullptr;
    QComboBox* dimension_ = nullptr;
    QLineEdit* match_ = nullptr;
    QComboBox* workspace_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* suggest_ = nullptr;
    QVBoxLayout* budgetRows_ = nullptr;
    QLineEdit* reserveName_ = nullptr;
    QLineEdit* target_ = nullptr;
    QLineEdit* setAside_ = nullptr;
    QPushButton* save_ = nullptr;
    QVBoxLayout* reserveRows_ = nullptr;
    std::vector<QLabel*> budgetLineLabels_;
    std::vector<QLabel*> reserveLineLabels_;
};

}  // namespace wexlet
