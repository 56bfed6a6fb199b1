#pragma once
#include <QAbstractListModel>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/RecordRowDelegate.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace wexlet {

class Metric;
class RecordRowList;

// The plain part of the tax summary.
namespace TaxSummaryModel {

// One amount per currency, in order of first appearance.
struct Amount {
    std::string currency;
    std::int64_t cents = 0;
    friend bool operator==(const Amount&, const Amount&) = default;
};
using Amounts = std::vector<Amount>;

struct Category {
    std::string name;
    Amounts claims;
};

struct Figures {
    std::size_t count = 0;
    Amounts net;
    Amounts confirmed;
    std::size_t toCheck = 0;
    std::size_t needsAccountant = 0;
    std::vector<Category> categories;  // by plain character order
    RecordList<Transaction> needsReview;
    // Set when a total does not fit in 64 bits; the figures are then left empty.
    std::optional<std::string> failure;
};

inline constexpr const char* noWorkspace = "Create a workspace in Workspaces to prepare a summary.";

// The figures of the rows; amounts never add one currency to another.
Figures figures(const RecordList<Transaction>& rows);
// The amounts as money in their own currencies, joined with ", "; zero in `fallback` for none.
std::string amounts(const Amounts& amounts, const std::string& fallback);
// "N transactions · Net " and the net amounts.
std::string countLine(const Figures& figures, const std::string& fallback);
struct Badge {
    std::string text;
    std::string color;  // a tag colour name, or "accent"
};
Badge badge(TaxStatus status);
// The year of the export: the financial year in which the workspace's period begins, else the page's.
std::int64_t exportYear(const std::optional<WorkspaceDefinition>& active, int pageYear);

}  // namespace TaxSummaryModel

// The rows that need review, formatted when drawn.
class ReviewListModel : public RecordRowsModel {
    Q_OBJECT
public:
    using RecordRowsModel::RecordRowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// The page "Tax Summary": the active workspace's figures for personal tax and the tax pack export.
class TaxSummaryView : public QWidget {
    Q_OBJECT
public:
    TaxSummaryView(LibraryEnvironment& environment, int year, QWidget* parent = nullptr);
    int year() const { return year_; }
    void setYear(int year) { year_ = year; }
    const TaxSummaryModel::Figures& figures() const { return figures_; }
    // "Export Tax Pack…"; true when a pack was written.
    bool exportPack();

    QLabel* scopeLabel() const { return scope_; }
    QLabel* countLabel() const { return count_; }
    Metric* confirmedTile() const { return confirmed_; }
    Metric* toCheckTile() const { return toCheck_; }
    Metric* accountantTile() const { return accountant_; }
    QStringList categoryLines() const;
    QPushButton* exportButton() const { return export_; }
    const ReviewListModel& reviewModel() const { return review_; }

private:
    void refresh();

    LibraryEnvironment& environment_;
    int year_;
    TaxSummaryModel::Figures figures_;
    std::string shownKey_;
    ReviewListModel review_;
    QLabel* scope_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* failure_ = nullptr;
    Metric* confirmed_ = nullptr;
    Metric* toCheck_ = nullptr;
    Metric* accountant_ = nullptr;
    QWidget* categories_ = nullptr;
    QVBoxLayout* categoryRows_ = nullptr;
    QPushButton* export_ = nullptr;
    RecordRowList* list_ = nullptr;
};

}  // namespace wexlet
