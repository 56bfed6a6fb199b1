#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/EditorClosing.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/workflow/FastReviewQueue.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableView;

namespace wexlet {

class SectionStepGuide;
class TagEntryField;

// The five quick tags of the control row (Ctrl+Shift+P, T, B, M, R).
enum class QuickTag { personal, tax, business, mixed, review };

// The view state of the tagging queue, as plain functions: the queue, what was skipped, and
// the tag text and work allocation of the current group.
struct FastReviewState {
    std::vector<FastReviewGroup> groups;
    std::set<std::string> skipped;
    // Most recent last.
    std::vector<std::string> skipHistory;
    std::string tags;
    double allocation = 0;
    bool useAllocation = false;
    bool loading = true;
    std::optional<Transaction> inspected;
    // The generation of the newest rebuild started; an older one that finishes later is dropped.
    std::uint64_t newestRebuild = 0;

    // The groups not skipped, in queue order; the first is the current group.
    std::vector<const FastReviewGroup*> remaining() const;
    const FastReviewGroup* current() const;
    // The current group's suggestion as the tag text, and the allocation switch off.
    void syncTags();
    // Whether the tag text names other tags than the current group's suggestion.
    bool typedTags() const;
    void skip();
    // Back to the most recently skipped group still queued; false when none is left.
    bool goBack();
    void returnToAllSkipped();
    // A quick tag replaces the whole tag text.
    void quickTag(QuickTag tag, const std::string& workspace);
    bool canApply() const;
    // The current group was applied: it leaves the queue and the next one's suggestion loads.
    void applied(const std::string& id);
    // A rebuild starts (the spinner shows); the answer is its generation.
    std::uint64_t beginRebuild();
    // A rebuild ended; false, changing nothing, when a newer one was started meanwhile.
    bool finishRebuild(std::uint64_t generation, std::vector<FastReviewGroup> queue);
};

// The texts and figures of the screen, as plain functions of the library and the state.
namespace FastReviewModel {

inline constexpr const char* title = "Fast Review";
inline constexpr const char* finishHelp =
    "Finish this session. Applied tags are saved; remaining groups can be reviewed later.";
inline constexpr const char* loadingText = "Finding the next useful decision…";
inline constexpr const char* note = "Suggestions organise records. They do not establish deductibility.";
inline constexpr const char* tagsTitle = "Tags for this group";
inline constexpr const char* allocationSwitch = "Set work allocation for this group";
inline constexpr const char* reviewHelp = "Tag this group Review so you can find it later";
inline constexpr const char* backHelp = "Return to the most recently skipped group";
inline constexpr const char* completeTitle = "Tagging queue complete";
inline constexpr const char* returnToSkipped = "Return to all skipped groups";
inline constexpr const char* action = "Classify merchant group";
// Asked when the screen is left with tags typed for the current group and not applied.
inline constexpr const char* discardQuestion = "Discard the tags typed for this group?";
inline constexpr const char* discardDetail = "Groups already applied stay tagged.";
inline constexpr const char* discardButton = "Discard tags";
inline constexpr int presets[] = {100, 75, 50, 25, 0};

// The work percentage an apply writes: none while the switch is off; otherwise the allocation
// limited to 0-100 and cut toward zero, 0 for a value that is not a number.
std::optional<std::int64_t> workPercent(bool useAllocation, double allocation);

struct Counts {
    std::size_t tagged = 0;
    std::size_t inScope = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};
// The rows not excluded in the setup currency, and how many of them carry a tag.
Counts counts(const AppData& data, const std::string& currency);
// "T of S tagged · G merchant groups remaining", without digit grouping.
std::string progressLine(const Counts& counts, std::size_t remaining);
// The progress bar's total: the in-scope count, or 1 when there is none.
std::size_t progressTotal(const Counts& counts);

// The merchant of the first row ("Merchant" for no rows).
std::string groupTitle(const FastReviewGroup& group);
std::string groupTotal(const FastReviewGroup& group, const std::string& currency);
// "Owner: " + the first row's owner ("Unassigned") + " · " + the rows' source names.
std::string ownerLine(const FastReviewGroup& group, const WorkflowData& workflow);
// "N transactions · C confidence · R".
std::string confidenceLine(const FastReviewGroup& group);
std::string applyTitle(std::size_t rows);
std::string completionText(std::size_t skipped);
std::string rowDate(const Transaction& row);
std::string rowAmount(const Transaction& row, const std::string& currency);

// What a numbered-guide step asks of the screen.
enum class GuideAction { inspectFirstRow, focusTags, allocationOn, focusApply };
GuideAction guideAction(int step);

// One "Classify merchant group" step for the current group's rows; on success the group leaves
// the queue. The outcome is the step's own result, never an earlier message in the Store.
bool apply(Store& store, FastReviewState& state);

}  // namespace FastReviewModel

// The rows of the current group: date, description, amount and the "Inspect" cell.
class FastReviewRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { dateColumn, descriptionColumn, amountColumn, inspectColumn, columns };
    explicit FastReviewRowsModel(QObject* parent = nullptr);
    void setRows(const RecordList<Transaction>& rows, const std::string& currency);
    const RecordList<Transaction>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    RecordList<Transaction> rows_;
    std::string currency_;
};

// The keyboard-driven tagging sheet's content: the current merchant group with its suggested
// tags, quick tags, an optional work allocation and Apply / Skip / Back, or the completion
// view. The queue is rebuilt on the executor when the screen is made and whenever the editor
// sheet opened from a row closes. `finished` asks the host to close the screen ("Finish").
class FastReviewView : public QWidget {
    Q_OBJECT
public:
    // Makes the editor of one row for the editor sheet (the factory's editor by default).
    using EditorMaker = std::function<QWidget*(const UUID&, QWidget* parent)>;
    FastReviewView(LibraryEnvironment& environment, EditorMaker makeEditor = nullptr, QWidget* parent = nullptr);
    ~FastReviewView() override;

    const FastReviewState& state() const { return state_; }
    void rebuild();

    // What is drawn now (tests).
    QPushButton* finishButton() const { return finish_; }
    TagEntryField* tagsField() const { return tagsField_; }
    QCheckBox* allocationSwitch() const { return allocationSwitch_; }
    QWidget* allocationRow() const { return allocationRow_; }
    std::vector<QPushButton*> presetButtons() const { return presetButtons_; }
    QSlider* allocationSlider() const { return slider_; }
    QLineEdit* allocationField() const { return allocationField_; }
    QPushButton* quickButton(QuickTag tag) const;
    QPushButton* applyButton() const { return apply_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* completionBackButton() const { return completionBack_; }
    QPushButton* returnButton() const { return return_; }
    QTableView* rowsTable() const { return rowsTable_; }
    FastReviewRowsModel* rowsModel() const { return rowsModel_; }
    QProgressBar* progressBar() const { return progress_; }
    QString progressText() const;
    QString groupTitleText() const;
    QString groupTotalText() const;
    QString ownerText() const;
    QString confidenceText() const;
    QString completionText() const;
    bool loadingShown() const;
    bool groupShown() const;
    bool completionShown() const;
    SectionStepGuide* stepGuide() const { return guide_; }
    // The editor sheet while it shows.
    Sheet* editorSheet() const { return editorSheet_; }
    // Opens the editor sheet on a row of the current group.
    void inspect(const Transaction& row);

signals:
    void finished();

private:
    void change(const std::function<void(FastReviewState&)>& action);
    void render();
    void renderGroup();
    void renderAllocation();
    void applyGroup();
    void guideRequested();
    void closeEditor();

    LibraryEnvironment& environment_;
    EditorMaker makeEditor_;
    FastReviewState state_;
    std::int64_t countsRevision_ = -1;
    std::string countsCurrency_;
    FastReviewModel::Counts counts_;
    std::string shownGroup_;
    std::size_t shownRows_ = 0;
    QPointer<Sheet> editorSheet_;
    QPointer<QWidget> editor_;
    EditorCloser closer_{this};

    QPushButton* finish_ = nullptr;
    SectionStepGuide* guide_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressLine_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* group_ = nullptr;
    QWidget* completion_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* owner_ = nullptr;
    QLabel* confidence_ = nullptr;
    TagEntryField* tagsField_ = nullptr;
    QCheckBox* allocationSwitch_ = nullptr;
    QWidget* allocationRow_ = nullptr;
    std::vector<QPushButton*> presetButtons_;
    QSlider* slider_ = nullptr;
    QLineEdit* allocationField_ = nullptr;
    QTableView* rowsTable_ = nullptr;
    FastReviewRowsModel* rowsModel_ = nullptr;
    std::vector<QPushButton*> quick_;
    QPushButton* apply_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* skip_ = nullptr;
    QLabel* completionText_ = nullptr;
    QWidget* completionButtons_ = nullptr;
    QPushButton* completionBack_ = nullptr;
    QPushButton* return_ = nullptr;
};

}  // namespace wexlet
