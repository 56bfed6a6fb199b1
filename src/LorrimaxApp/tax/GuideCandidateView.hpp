#pragma once
#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>

#include "platform/LibraryEnvironment.hpp"
#include "kit/RecordRowDelegate.hpp"
#include "kit/Sheet.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/exports/GuideAreas.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

class QCheckBox;
class QLabel;

namespace wexlet {

class RecordRowList;

// The plain part of the candidate list of a guide area.
namespace GuideCandidates {

// The scope's money-out expenses (untagged ones included) of the kinds "Unclassified",
// "Purchase" and "Capital purchase", in scope order; without `showAll` only those whose
// merchant, description, category, tax category or tags hold one of the area's terms.
RecordList<Transaction> rows(const AppData& data, const WorkspaceDefinition& scope, const GuideArea& area,
                             bool showAll);
// The rows with completed expense checks (a positive confirmed claim).
std::size_t completed(const RecordList<Transaction>& rows);
// "N candidates · M with completed expense checks".
std::string headline(const RecordList<Transaction>& rows);
// "Search examples: " and the area's terms.
std::string searchExamples(const GuideArea& area);
// "yyyy-MM-dd · account · file, row N".
std::string detailLine(const Transaction& transaction);
// "N linked receipts", or "No linked receipt".
std::string receiptLine(const Transaction& transaction);

inline constexpr const char* caution =
    "Includes untagged expenses within the selected dates and accounts. Candidates are keyword matches, not "
    "deduction decisions. Check work purpose, private use, reimbursements, evidence and asset treatment.";
inline constexpr const char* emptyText =
    "No matching records in this scope. Try all expenses, change the period or import statements.";

}  // namespace GuideCandidates

// The candidate rows as a list model; amounts are formatted when a row is drawn.
class CandidateListModel : public RecordRowsModel {
    Q_OBJECT
public:
    using RecordRowsModel::RecordRowsModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// The sheet listing the expenses of a scope that might belong to one guide area; each opens in
// the transaction editor. It claims and changes nothing itself.
class GuideCandidateView : public Sheet {
    Q_OBJECT
public:
    GuideCandidateView(LibraryEnvironment& environment, GuideArea area, WorkspaceDefinition scope, QWidget* window);

    const GuideArea& area() const { return area_; }
    const WorkspaceDefinition& scope() const { return scope_; }
    void setShowAll(bool on);
    const CandidateListModel& model() const { return model_; }
    QLabel* headlineLabel() const { return headline_; }
    QLabel* emptyLabel() const { return empty_; }
    QCheckBox* showAllToggle() const { return showAll_; }
    RecordRowList* list() const { return list_; }
    // Opens the transaction editor on a row.
    void review(const UUID& transaction);
    QDialog* editorSheet() const { return editor_; }

private:
    void refresh();

    LibraryEnvironment& environment_;
    GuideArea area_;
    WorkspaceDefinition scope_;
    CandidateListModel model_;
    // The search of 100,000 rows for the area's terms takes longer than a frame.
    struct Found {
        RecordList<Transaction> rows;
        std::string headline;
    };
    ViewTask<Found> search_;
    std::int64_t shownRevision_ = -1;
    bool shownAll_ = false;
    QCheckBox* showAll_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* empty_ = nullptr;
    RecordRowList* list_ = nullptr;
    QPointer<QDialog> editor_;
};

}  // namespace wexlet
