#pragma once
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/ViewTask.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "workspaces/MatchingRows.hpp"
#include "workspaces/ScopeEditorModel.hpp"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QTimer;
class QToolButton;

namespace wexlet {

class ElidedText;

class DayPicker;
class WorkspaceTagButton;

// A restartable single wait: the scope editor's autosave. Tests drive one by hand.
class AutosaveTimer {
public:
    virtual ~AutosaveTimer() = default;
    // (Re)starts the wait; a running one is cancelled first.
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
    std::function<void()> timeout;
};
std::unique_ptr<AutosaveTimer> makeAutosaveTimer();

// The editor of the active workspace's scope, with its matching rows. It edits a draft and
// has no save button: the draft is written 400 ms after its last change, and at once when
// the editor is hidden or closed or another workspace becomes active.
class WorkspacePreparationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int autosaveDelay = 400;

    explicit WorkspacePreparationView(LibraryEnvironment& environment, QWidget* parent = nullptr,
                                      std::unique_ptr<AutosaveTimer> timer = nullptr);
    ~WorkspacePreparationView() override;

    // A list of this many matching rows or more (or a library of this many transactions, whose
    // filter has not run yet) is filtered and sorted on the executor, the rows shown so far
    // staying meanwhile.
    std::size_t rowsAtOnceBelow = 5'000;

    const WorkspaceDefinition& draft() const { return draft_.draft(); }
    int year() const { return year_; }
    const std::set<UUID>& selection() const { return selection_; }
    // The matching rows of the draft in the table's order.
    const RecordList<Transaction>& rows() const { return rows_; }
    MatchingRows::SortOrder sortOrder() const { return sortOrder_; }
    bool autosavePending() const { return timer_->active(); }

    // ---- What the controls do ----------------------------------------------------------------
    // Takes the active workspace into the draft; its financial year is shown without changing it.
    void load();
    // Writes pending valid edits of the draft's own workspace, without selecting it.
    void flush();
    void editDraft(const std::function<void(WorkspaceDefinition&)>& edit);
    // The user's pick under "Tax year": the tax-year rule.
    void pickYear(int year);
    // "Full year" (no quarter) or "Q1" to "Q4".
    void setPeriod(std::optional<int> quarter);
    void toggleTag(const std::string& name);
    void setTagSearch(const std::string& text);
    void setSortOrder(MatchingRows::SortOrder order);
    void setSelection(std::set<UUID> selection);
    void selectAll();
    void clearSelection();
    // The ids "Apply tags…" hands over: the selected rows still shown.
    std::set<UUID> bulkTargets() const;
    void applyTags();
    void editSelected();

    // How the sheets open (the window's sheets by default; tests record them).
    std::function<void(const std::set<UUID>&)> openBulk;
    std::function<void(const Transaction&)> openEditor;

    // ---- Controls, for tests -------------------------------------------------------------------
    QLineEdit* nameField() const { return name_; }
    QToolButton* periodToggle() const { return periodToggle_; }
    DayPicker* fromPicker() const { return from_; }
    DayPicker* toPicker() const { return to_; }
    QPushButton* expensesOnlyToggle() const { return expensesOnly_; }
    QComboBox* yearChoice() const { return yearChoice_; }
    QPushButton* fullYearButton() const { return fullYear_; }
    QPushButton* quarterButton(int quarter) const { return quarters_[std::size_t(quarter - 1)]; }
    QLabel* validationLabel() const { return validation_; }
    QToolButton* tagsToggle() const { return tagsToggle_; }
    QLineEdit* tagSearchField() const { return tagSearch_; }
    QPushButton* clearTagsButton() const { return clearTags_; }
    QPushButton* accountsButton() const { return accounts_; }
    QPushButton* includeExcludedToggle() const { return includeExcluded_; }
    std::vector<WorkspaceTagButton*> chips() const { return chipButtons_; }
    QPushButton* ownersButton() const { return owners_; }
    QPushButton* sourcesButton() const { return sources_; }
    QComboBox* currencyChoice() const { return currency_; }
    QCheckBox* taxToolsToggle() const { return taxTools_; }
    QComboBox* preparationChoice() const { return preparation_; }
    QLabel* saveStateLabel() const { return saveState_; }
    ElidedText* pendingLabel() const { return pending_; }
    QLabel* totalsLabel() const { return totals_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* clearSelectionButton() const { return clearSelection_; }
    QPushButton* applyTagsButton() const { return applyTags_; }
    QPushButton* editButton() const { return edit_; }
    QTableView* table() const { return table_; }
    MatchingRowsModel* model() const { return model_; }
    QLabel* emptyHintLabel() const { return emptyHint_; }
    // The page's one scroll area: the editor, the matching rows and the note.
    QScrollArea* pageArea() const { return pageArea_; }
    // The editor's rows, above the matching rows.
    QWidget* editorPart() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void draftChanged();
    void storeChanged();
    void activeChanged();
    void autosave();
    // The matching rows of the draft, in the table's order; `trimSelection` drops selected rows
    // the new list no longer holds.
    void refreshRows(bool trimSelection = false);
    void showRows(RecordList<Transaction> unsorted, MatchingRows::SortOrder order, RecordList<Transaction> sorted,
                  bool trimSelection);
    void render();
    void renderChips();
    void layoutChips();
    void fillMenu(QPushButton* button, int which);
    std::optional<WorkspaceDefinition> storedDraftWorkspace() const;

    LibraryEnvironment& environment_;
    Store& store_;
    std::weak_ptr<void> storeAlive_;
    std::unique_ptr<AutosaveTimer> timer_;
    ScopeDraft draft_;
    int year_ = 0;
    std::set<UUID> selection_;
    std::string tagSearchText_;
    MatchingRows::SortOrder sortOrder_;
    RecordList<Transaction> rows_;
    RecordList<Transaction> unsortedRows_;
    std::optional<MatchingRows::SortOrder> rowsSortedBy_;
    ViewTask<std::pair<RecordList<Transaction>, RecordList<Transaction>>> rowsTask_;
    bool trimPending_ = false;
    std::optional<RecordList<WorkspaceDefinition>> lastWorkspaces_;
    std::vector<ScopeEditor::Chip> shownChips_;
    bool writing_ = false;
    bool syncingTable_ = false;
    bool loaded_ = false;

    QScrollArea* pageArea_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* name_ = nullptr;
    QToolButton* periodToggle_ = nullptr;
    QWidget* periodBody_ = nullptr;
    DayPicker* from_ = nullptr;
    DayPicker* to_ = nullptr;
    QPushButton* expensesOnly_ = nullptr;
    QComboBox* yearChoice_ = nullptr;
    QPushButton* fullYear_ = nullptr;
    std::vector<QPushButton*> quarters_;
    QLabel* validation_ = nullptr;
    QToolButton* tagsToggle_ = nullptr;
    QWidget* tagsBody_ = nullptr;
    QLineEdit* tagSearch_ = nullptr;
    QPushButton* clearTags_ = nullptr;
    QPushButton* accounts_ = nullptr;
    QPushButton* includeExcluded_ = nullptr;
    QWidget* chipGrid_ = nullptr;
    QGridLayout* chipLayout_ = nullptr;
    std::vector<WorkspaceTagButton*> chipButtons_;
    QPushButton* owners_ = nullptr;
    QPushButton* sources_ = nullptr;
    QComboBox* currency_ = nullptr;
    QCheckBox* taxTools_ = nullptr;
    QComboBox* preparation_ = nullptr;
    QLabel* saveState_ = nullptr;
    ElidedText* pending_ = nullptr;
    QLabel* totals_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* clearSelection_ = nullptr;
    QPushButton* applyTags_ = nullptr;
    QPushButton* edit_ = nullptr;
    QTableView* table_ = nullptr;
    MatchingRowsModel* model_ = nullptr;
    QLabel* emptyHint_ = nullptr;
    int chipColumns_ = 0;
};

}  // namespace wexlet
