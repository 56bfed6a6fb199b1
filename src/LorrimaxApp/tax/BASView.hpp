#pragma once
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/CurrencyTotals.hpp"
#include "LorrimaxCore/model/Day.hpp"

class QAbstractButton;
class QBoxLayout;
class QGridLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableView;
class QTimer;

namespace wexlet {

class Chip;
class Metric;
class Panel;
class Sheet;
class TransactionRowsModel;

// One quarter of the BAS screen, computed once per library revision.
struct BASQuarter {
    int quarter = 1;
    DayRange range;
    // The quarter's BAS rows, date ascending (BASService::rows).
    RecordList<Transaction> rows;
    // The stored record, or a fresh unsaved one.
    BASPeriod period;
    // The live figures; none when a total leaves the 64-bit range (then `figuresError`).
    std::optional<BASFigures> figures;
    std::optional<std::string> figuresError;
    std::vector<std::string> lockIssues;
    // Rows with at least one BAS exception.
    std::int64_t exceptionRows = 0;
    // The rows' money per currency (AUD for rows without one); empty when a total overflows.
    std::vector<CurrencyTotals::Totals> net;
    bool changedSinceLock = false;
};

// Everything the BAS screen shows of one financial year, built in one pass over the library.
struct BASScreenModel {
    std::int64_t revision = -1;
    int year = 0;
    BusinessProfile business;
    std::array<BASQuarter, 4> quarters;
    // The business workspace picker's entries.
    std::vector<std::string> workspaceEntries;

    // The lists the model was built from (shared, not copied): a later build over the same
    // transactions and tags reuses the rows, figures and entries, so a checklist tick or a
    // lodgment note does not pass over the whole library again.
    RecordList<Transaction> transactions;
    RecordList<Tag> tags;

    const BASQuarter& quarter(int n) const { return quarters[std::size_t(n - 1)]; }
    // True when a build over `data` for `year` gives these very rows, figures and entries.
    bool covers(const AppData& data, int year) const;

    // `period` gives the record of a quarter (Store::period in the screen); without one the
    // records are left blank for a later build over this one. `previous` is the model shown
    // so far, if any.
    static BASScreenModel build(const AppData& data, int year, std::int64_t revision,
                                const std::function<BASPeriod(int quarter)>& period,
                                const BASScreenModel* previous = nullptr);
};

// The plain part of the BAS quarter screen.
namespace BASModel {

inline constexpr const char* preparationOnly = "Preparation only. wexlet does not lodge to the ATO.";
inline constexpr const char* unsupportedNotice =
    "This profile is not supported for final preparation. Exports are drafts; quarter locking is unavailable.";
inline constexpr const char* lockedSubtitle = "Exports preserve the locked snapshot. New imports appear in the current review list.";
inline constexpr const char* netSubtitle =
    "Based on classified cash transactions. Transfers and unclassified items are excluded; adjustments require "
    "accountant review.";
inline constexpr const char* recordSubtitle = "Record external lodgment details; this does not submit a BAS.";
inline constexpr const char* emptyList = "No transactions in this view.";
inline constexpr const char* action = "Update BAS review";

enum class Colour { accent, sage, green, orange };

struct ChipText {
    std::string text;
    Colour colour;
    friend bool operator==(const ChipText&, const ChipText&) = default;
};

// "All", "Sales", "Purchases", "Exceptions", "Missing evidence".
const std::vector<std::string>& drillChoices();
bool inDrill(const Transaction& row, const std::string& drill);
RecordList<Transaction> shown(const RecordList<Transaction>& rows, const std::string& drill);

// Cash, quarterly, Simpler BAS (registration is the chip's and the lock checks' concern).
bool supported(const BusinessProfile& business);
ChipText registrationChip(const BusinessProfile& business);
// "Cash basis · Quarterly".
std::string basisLine(const BusinessProfile& business);
std::string exportTitle(int quarter);
// "Scope: business tag T · FY 2024 Q2 · N transactions · Net X"; the net per currency.
std::string scopeLine(const BASScreenModel& model, int quarter);
ChipText cardStatus(const BASQuarter& quarter);
std::string dateLine(const DayRange& range);
std::string lockedTitle(const BASQuarter& quarter);

// What a guide request of the page "BAS Preparation" does.
struct GuideAction {
    bool openSettings = false;
    std::optional<std::string> drill;
    bool scroll = false;
    friend bool operator==(const GuideAction&, const GuideAction&) = default;
};
std::optional<GuideAction> guideAction(const std::string& page, int step);

// The record after ticking (on) or clearing a step.
BASPeriod checklistToggle(BASPeriod period, const std::string& step, bool on);
// "Q2 • FY2024–2025".
std::string checklistSubtitle(int quarter, int year);
std::string exceptionLine(std::int64_t count);

// The figures of the tiles: a locked quarter's snapshot, else the live figures.
std::optional<BASFigures> figuresShown(const BASQuarter& quarter);
std::string netTitle(const std::optional<BASFigures>& figures);
// The sentence beside the figures when the rows hold another currency than AUD; empty otherwise.
std::string currencyNote(const BASQuarter& quarter);
ChipText gstChip(GSTTreatment treatment);
std::vector<std::string> statusOptions(bool locked);
// The record after "Record lodged today": the user's local calendar day, status "Lodged".
BASPeriod lodgedToday(BASPeriod period, Date localToday);
// "Lodgment date: yyyy-MM-dd", empty without a date.
std::string lodgmentLine(const BASPeriod& period);

}  // namespace BASModel

// A text field whose edits are saved on Return, on losing focus, or 400 ms after the last
// keystroke, never one step per character. `commit` saves the text and returns the outcome;
// while an edit waits or was refused the field is not overwritten from the library.
class DeferredTextField : public QObject {
    Q_OBJECT
public:
    static constexpr int pauseMilliseconds = 400;

    DeferredTextField(QLineEdit* field, std::function<bool(const std::string&)> commit, QObject* parent = nullptr);
    // Shows the stored text unless the user's edit is still waiting.
    void show(const std::string& stored);
    // Saves a waiting edit now.
    void flush();
    bool pending() const { return editing_; }
    QLineEdit* field() const { return field_; }

private:
    void save();

    QLineEdit* field_;
    std::function<bool(const std::string&)> commit_;
    QTimer* timer_;
    bool editing_ = false;
};

// The BAS preparation screen of one financial year: the business workspace, the four
// quarter cards, the selected quarter's checklist and lock, its figures with the drill-down
// list, and its preparation / lodgment record. Every change goes through the Store.
class BASView : public QWidget {
    Q_OBJECT
public:
    BASView(LibraryEnvironment& environment, int year, int initialQuarter, QWidget* parent = nullptr);
    // Saves a lodgment text still waiting for its pause (the page is left or closed).
    ~BASView() override;

    // Below this many transactions a changed library's quarters are rebuilt at once; from it
    // on they are rebuilt on the executor while the quarters shown so far stay.
    std::size_t buildAtOnceBelow = 5'000;

    int year() const { return year_; }
    int quarter() const { return quarter_; }
    const std::string& drill() const { return drill_; }
    const BASScreenModel& model() const { return model_; }
    const RecordList<Transaction>& shownRows() const { return shown_; }
    void selectQuarter(int quarter);
    void setDrill(const std::string& drill);

    QComboBox* workspacePicker() const { return workspace_; }
    QLabel* scopeLabel() const { return scope_; }
    QLabel* noticeLabel() const { return notice_; }
    // Shown while the quarters of a changed library are rebuilt.
    QProgressBar* updatingBar() const { return updating_; }
    QAbstractButton* card(int quarter) const { return cards_[std::size_t(quarter - 1)]; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* settingsButton() const { return settings_; }
    Panel* lockedPanel() const { return lockedPanel_; }
    QLineEdit* reopenField() const { return reopenNote_; }
    QPushButton* reopenButton() const { return reopen_; }
    QCheckBox* stepToggle(std::size_t index) const { return steps_[index]; }
    QLabel* exceptionLabel() const { return exceptions_; }
    QPushButton* lockButton() const { return lock_; }
    QAbstractButton* tile(int index) const { return tiles_[std::size_t(index)]; }
    QLabel* currencyLabel() const { return currencyNote_; }
    Panel* netPanel() const { return netPanel_; }
    QComboBox* drillPicker() const { return drillPicker_; }
    QPushButton* bulkButton() const { return bulk_; }
    QTableView* rowsTable() const { return table_; }
    QLabel* emptyLabel() const { return empty_; }
    QComboBox* statusPicker() const { return status_; }
    QLineEdit* referenceField() const { return reference_->field(); }
    QLineEdit* notesField() const { return notes_->field(); }
    QPushButton* lodgedButton() const { return lodged_; }
    QLabel* lodgmentLabel() const { return lodgment_; }
    QWidget* recordsAnchor() const { return anchor_; }
    // The sheet open now, if any ("basInspector", "bulk", "basSettings").
    Sheet* openSheet() const;

    // The actions of the screen's controls.
    bool chooseWorkspace(const std::string& tag);
    bool toggleStep(const std::string& step, bool on);
    bool lockQuarter();
    bool reopenQuarter();
    bool chooseStatus(const std::string& status);
    bool recordLodgedToday();
    void review(const UUID& transaction);
    void openBulk();
    void openSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Four cards in a row and the checklist beside the figures when there is room; two rows
    // of cards and the figures below the checklist in a narrow window.
    void reflow();
    void refresh();
    void showQuarter();
    void showRows();
    void showWorkspace();
    void actOnGuide();
    void present(Sheet* sheet);
    // Saves one field of the selected quarter's record, read fresh from the Store.
    bool saveField(const std::function<void(BASPeriod&)>& edit);
    QWidget* header();
    QWidget* checklist();
    QWidget* figuresColumn();

    LibraryEnvironment& environment_;
    int year_;
    int quarter_;
    std::string drill_ = "All";
    BASScreenModel model_;
    // The rebuild of the quarters on the executor, and the revision it was started for (-1: none).
    ViewTask<BASScreenModel> rebuild_;
    std::int64_t rebuilding_ = -1;
    RecordList<Transaction> shown_;
    QPointer<Sheet> sheet_;

    QScrollArea* scroll_ = nullptr;
    QGridLayout* cardGrid_ = nullptr;
    QBoxLayout* preparation_ = nullptr;
    int columns_ = 0;
    QComboBox* workspace_ = nullptr;
    QLabel* name_ = nullptr;
    Chip* registration_ = nullptr;
    QLabel* basis_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* scope_ = nullptr;
    QLabel* notice_ = nullptr;
    QProgressBar* updating_ = nullptr;
    std::array<QAbstractButton*, 4> cards_{};
    Panel* lockedPanel_ = nullptr;
    QLineEdit* reopenNote_ = nullptr;
    QPushButton* reopen_ = nullptr;
    Panel* checklist_ = nullptr;
    std::vector<QCheckBox*> steps_;
    QLabel* exceptions_ = nullptr;
    QPushButton* lock_ = nullptr;
    QWidget* anchor_ = nullptr;
    std::array<QAbstractButton*, 3> tiles_{};
    QLabel* currencyNote_ = nullptr;
    Panel* netPanel_ = nullptr;
    QComboBox* drillPicker_ = nullptr;
    QPushButton* bulk_ = nullptr;
    QTableView* table_ = nullptr;
    TransactionRowsModel* rowsModel_ = nullptr;
    QLabel* empty_ = nullptr;
    QComboBox* status_ = nullptr;
    DeferredTextField* reference_ = nullptr;
    DeferredTextField* notes_ = nullptr;
    QPushButton* lodged_ = nullptr;
    QLabel* lodgment_ = nullptr;
};

}  // namespace wexlet
