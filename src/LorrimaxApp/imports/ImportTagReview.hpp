#pragma once
#include <QLabel>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TagEntryField.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

// The tag field of the import screens: the application's shared tag field.
TagEntryField* importTagField(LibraryEnvironment& environment, const std::string& title, QWidget* parent);
// Draws a label's text in one colour (the import screens' orange, red and accent lines).
QLabel* tinted(QLabel* label, const QColor& colour);

using TagChoices = std::unordered_map<UUID, ImportTagChoice>;

// The texts, counts and choice edits of the import tag review, as plain functions.
namespace TagReviewModel {

// Asked when the review is left with tags typed or approved in it.
inline constexpr const char* discardQuestion = "Discard the tags chosen here?";
inline constexpr const char* discardDetail = "The tags and approvals of this review are not kept. Nothing is imported.";
inline constexpr const char* discardButton = "Discard tags";

// The identity of a grouping run: a new value starts a new run.
struct Options {
    bool includeDuplicates = false;
    bool useHistory = true;
    std::int64_t prefix = 7;
    friend bool operator==(const Options&, const Options&) = default;
};

struct Grouping {
    std::int64_t rowCount = 0;
    std::vector<ImportTagGroup> groups;
};
// The rows to import and their groups; only untagged-excluded history with tags is used.
Grouping group(const std::vector<ImportPreview>& previews, const AppData& data, const Options& options);

// After a run: every row of every group holds its group's suggestion, unapproved.
void resetChoices(const std::vector<ImportTagGroup>& groups, TagChoices& choices,
                  std::map<std::string, std::string>& groupTags);
// "Use these tags for group": every row of the group takes the text, approved.
void useGroup(const ImportTagGroup& group, const std::string& text, TagChoices& choices);
// "Clear tag choices": approvals withdrawn, texts kept.
void clearGroup(const ImportTagGroup& group, TagChoices& choices);
void setRowApproved(const UUID& row, bool approved, TagChoices& choices);
// An edited row text is unapproved until "Use tags" is switched on again.
void setRowText(const UUID& row, const std::string& text, TagChoices& choices);
bool approved(const TagChoices& choices, const UUID& row);
bool canUseGroup(const std::string& text);

std::int64_t groupSelected(const ImportTagGroup& group, const TagChoices& choices);
std::int64_t selectedCount(const std::vector<ImportTagGroup>& groups, const TagChoices& choices);
std::int64_t previewedRows(const std::vector<ImportPreview>& previews);
// "R to import · S exact duplicates skipped · K selected".
std::string footer(std::int64_t rowCount, std::int64_t previewed, std::int64_t selected);
std::string importTitle(std::int64_t rowCount);
std::string stepperLabel(std::int64_t prefix);
std::string previewTitle(std::size_t effects);
// "yyyy-MM-dd · merchant · amount" and "file · row N · account" of a row.
std::string rowLine(const Transaction& row);
std::string rowDetail(const Transaction& row);

// The rules the import applies to a row: automatic ones and its source's chosen ones, in
// the order they apply.
RecordList<Rule> rulesFor(const Transaction& row, const RecordList<Rule>& rules,
                          const RecordList<FinancialSource>& sources);
std::vector<ImportRuleEffect> rulePreview(const RecordList<Transaction>& rows, const RecordList<Rule>& rules,
                                          const RecordList<FinancialSource>& sources);

}  // namespace TagReviewModel

class GroupCard;

// The sheet that groups the rows about to be imported, proposes tags for each group, lets
// the user approve them and then commits the import as one library change.
class ImportTagReviewView : public Sheet {
    Q_OBJECT
public:
    // `includeDuplicatesChanged` tells the wizard of its shared switch; `completed` runs once
    // after a successful import, when this sheet has closed.
    ImportTagReviewView(LibraryEnvironment& environment, QWidget* parent, std::vector<ImportPreview> previews,
                        bool includeDuplicates, std::function<void(bool)> includeDuplicatesChanged,
                        std::function<void()> completed);

    bool loading() const { return loading_; }
    std::int64_t rowCount() const { return rowCount_; }
    const std::vector<ImportTagGroup>& groups() const { return groups_; }
    const TagChoices& choices() const { return choices_; }
    const std::map<std::string, std::string>& groupTags() const { return groupTags_; }
    const std::vector<ImportRuleEffect>& ruleEffects() const { return ruleEffects_; }
    const std::optional<std::string>& failure() const { return failure_; }
    // Whether the user typed or approved tags since the rows were grouped.
    bool edited() const { return edited_; }

    // The user's edits, as the cards and rows make them.
    void setGroupText(const std::string& group, const std::string& text);
    void useGroupTags(const std::string& group);
    void clearGroupTags(const std::string& group);
    void setRowApproved(const UUID& row, bool approved);
    void setRowText(const UUID& row, const std::string& text);
    void commit();

    QCheckBox* duplicatesToggle() const { return duplicates_; }
    QCheckBox* historyToggle() const { return history_; }
    QSpinBox* prefixStepper() const { return prefix_; }
    QCheckBox* rulesToggle() const { return rules_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* importButton() const { return import_; }
    QString footerText() const;
    QString failureText() const;
    QString previewTitleText() const;
    // The cards built so far: a few at a time, as the list scrolls near its end.
    std::vector<GroupCard*> cards() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void regroup();
    void previewRules();
    void render();
    void committed(bool imported);
    void renderFooter();
    void addCards();
    void queueCards();
    GroupCard* card(const std::string& group) const;
    TagReviewModel::Options options() const;

    LibraryEnvironment& environment_;
    std::vector<ImportPreview> previews_;
    bool includeDuplicates_;
    std::function<void(bool)> includeDuplicatesChanged_;
    std::function<void()> completed_;

    bool useHistory_ = true;
    bool applyRules_ = false;
    std::int64_t prefixLength_ = 7;
    std::vector<ImportTagGroup> groups_;
    TagChoices choices_;
    std::map<std::string, std::string> groupTags_;
    std::int64_t rowCount_ = 0;
    bool loading_ = true;
    bool edited_ = false;
    std::vector<ImportRuleEffect> ruleEffects_;
    std::optional<std::string> failure_;
    std::optional<TagReviewModel::Options> grouped_;
    std::string previewIdentity_;
    std::size_t cardsBuilt_ = 0;
    bool cardsQueued_ = false;

    ViewTask<TagReviewModel::Grouping> grouping_;
    ViewTask<std::vector<ImportRuleEffect>> rulePreview_;

    QPushButton* back_ = nullptr;
    QCheckBox* duplicates_ = nullptr;
    QCheckBox* history_ = nullptr;
    QSpinBox* prefix_ = nullptr;
    QCheckBox* rules_ = nullptr;
    QWidget* previewSection_ = nullptr;
    QToolButton* previewToggle_ = nullptr;
    QListWidget* previewList_ = nullptr;
    QWidget* progress_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    std::vector<GroupCard*> cards_;
    QLabel* failureLabel_ = nullptr;
    QLabel* footer_ = nullptr;
    QPushButton* import_ = nullptr;
};

}  // namespace wexlet
