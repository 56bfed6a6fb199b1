#pragma once
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imports/ImportTagReview.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/formats/ImportPreview.hpp"

class QCheckBox;
class QMimeData;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolButton;

namespace wexlet {

class SectionStepGuide;
class PreviewRowsModel;
class RawRowsModel;

// The wizard's view state; `loading` is derived from the runs in flight.
struct ImportWizardState {
    std::vector<ImportPreview> previews;
    std::size_t selected = 0;
    std::size_t pendingLoads = 0;
    bool refreshing = false;
    std::string message;
    bool acknowledged = false;
    bool includeDuplicates = false;
    std::string sourceName;
    std::string ownerName;
    std::string sourceType = "Bank account";
    bool sourceSetupExpanded = true;

    bool loading() const { return pendingLoads > 0 || refreshing; }
};

// The statement import wizard: files are chosen or dropped, read and converted on the
// executor, checked per file (owner and source, column mapping, converted rows) and handed to
// the tag review, which commits them. The wizard itself never writes to the library.
class ImportView : public Sheet {
    Q_OBJECT
public:
    ImportView(LibraryEnvironment& environment, QWidget* window);
    ~ImportView() override;

    const ImportWizardState& state() const { return state_; }

    // The wizard's operations (the buttons and drops end in them).
    void chooseFiles();
    void load(const std::vector<std::filesystem::path>& urls);
    void rebuild(std::size_t index);
    void rebuildAll();
    // Drops of files onto the sheet: refused while anything runs.
    bool acceptsDrag(const QMimeData& mime) const;
    bool drop(const QMimeData& mime);

    // What the controls show, for tests and the screenshot.
    QPushButton* closeButton() const { return close_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* reviewButton() const { return review_; }
    QComboBox* filePicker() const { return file_; }
    QComboBox* ownerPicker() const { return owner_; }
    QComboBox* sourcePicker() const { return source_; }
    QPushButton* useForAllButton() const { return useForAll_; }
    QLineEdit* ownerNameField() const { return ownerName_; }
    QLineEdit* sourceNameField() const { return sourceName_; }
    QLineEdit* sourceTypeField() const { return sourceType_; }
    QPushButton* addOwnerButton() const { return addOwner_; }
    QPushButton* addSourceButton() const { return addSource_; }
    QLineEdit* accountField() const { return account_; }
    QSpinBox* headerStepper() const { return header_; }
    QPushButton* refreshButton() const { return refresh_; }
    // The role pickers in display order: Date, Description, Amount, Debit, Credit, Account,
    // Balance, Posting, Direction, Currency.
    const std::vector<QComboBox*>& rolePickers() const { return roles_; }
    QComboBox* dateFormatPicker() const { return dateFormat_; }
    QLabel* dateFormatLabel() const { return dateFormatLabel_; }
    QPlainTextEdit* warningsList() const { return warnings_; }
    QCheckBox* duplicatesToggle() const { return duplicates_; }
    QCheckBox* acknowledgeToggle() const { return acknowledge_; }
    QString messageText() const;
    QString totalsText() const;
    QString summaryText() const;
    QString footerText() const;
    bool noticeShown() const;
    bool dropAreaShown() const;
    bool progressShown() const;
    QTableView* previewTable() const { return table_; }
    SectionStepGuide* stepGuide() const { return guide_; }
    ImportTagReviewView* tagReview() const { return tagReview_; }
    // True while the totals line waits for its background run.
    bool totalsPending() const { return totalsTask_.running(); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct LoadRun;
    void loadNext(const std::shared_ptr<LoadRun>& run);
    void finishLoad();
    void buildLayout();
    QWidget* buildOwnership();
    QWidget* buildMapping();
    void render();
    void renderOwnership();
    void renderMapping();
    void refreshTotals();
    void followGuide();
    void openTagReview();
    ImportPreview& selectedPreview() { return state_.previews[state_.selected]; }
    // Marks the selected file's mapping or account as changed: its rows go until a refresh.
    void mappingChanged();
    // Gives a newly added owner or source to the file it was made for.
    void giveToFile(const UUID& previewID, const std::function<void(ImportPreview&, const WorkflowData&)>& assign);
    void touch(const UUID& preview) { ++versions_[preview]; }
    void setAcknowledged(bool on);
    void updateProgress();

    LibraryEnvironment& environment_;
    ImportWizardState state_;
    // Raised whenever a file is edited or rebuilt, so a refresh started before an edit never
    // writes its older result over the edit.
    std::map<UUID, std::uint64_t> versions_;
    std::size_t filesWanted_ = 0;
    std::size_t filesDone_ = 0;
    std::string totals_;
    ViewTask<RecordList<Transaction>> totalsTask_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::size_t shownFiles_ = 0;
    std::optional<std::pair<UUID, std::uint64_t>> warningsShown_;

    QPushButton* close_ = nullptr;
    SectionStepGuide* guide_ = nullptr;
    QPushButton* choose_ = nullptr;
    QProgressBar* progress_ = nullptr;
    // The bar shows only for work that has lasted half a second: short loads do not flicker.
    QTimer* progressDelay_ = nullptr;
    bool progressDue_ = false;
    QLabel* message_ = nullptr;
    QWidget* dropArea_ = nullptr;
    QWidget* files_ = nullptr;
    QComboBox* file_ = nullptr;
    QWidget* ownership_ = nullptr;
    QComboBox* owner_ = nullptr;
    QComboBox* source_ = nullptr;
    QPushButton* useForAll_ = nullptr;
    QToolButton* setupToggle_ = nullptr;
    QWidget* setupBody_ = nullptr;
    QLineEdit* ownerName_ = nullptr;
    QPushButton* addOwner_ = nullptr;
    QLineEdit* sourceName_ = nullptr;
    QLineEdit* sourceType_ = nullptr;
    QPushButton* addSource_ = nullptr;
    QWidget* notice_ = nullptr;
    QWidget* mapping_ = nullptr;
    QLineEdit* account_ = nullptr;
    QSpinBox* header_ = nullptr;
    QPushButton* refresh_ = nullptr;
    std::vector<QComboBox*> roles_;
    QComboBox* dateFormat_ = nullptr;
    QLabel* dateFormatLabel_ = nullptr;
    QTableView* columns_ = nullptr;
    RawRowsModel* columnsModel_ = nullptr;
    QLabel* valid_ = nullptr;
    QLabel* duplicatesCount_ = nullptr;
    QLabel* range_ = nullptr;
    QTableView* table_ = nullptr;
    PreviewRowsModel* rowsModel_ = nullptr;
    QPlainTextEdit* warnings_ = nullptr;
    QLabel* totalsLabel_ = nullptr;
    QCheckBox* duplicates_ = nullptr;
    QCheckBox* acknowledge_ = nullptr;
    QLabel* footer_ = nullptr;
    QPushButton* review_ = nullptr;
    QPointer<ImportTagReviewView> tagReview_;
};

}  // namespace wexlet
