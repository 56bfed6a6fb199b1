#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/BrandTheme.hpp"
#include "kit/EditorClosing.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TransactionEditor.hpp"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

class AccentTabs;
class TagEntryField;

// What a host gives the editor besides the transaction: the tab shown first and the three
// actions (each may be left empty; without `close` the editor closes the dialog it is in).
struct InspectorHost {
    std::string tab = InspectorModel::tagsTab;
    std::function<void()> next;
    std::function<void(bool)> dirtyChanged;
    std::function<void()> close;
    // Escape in the editor, where the host gives it a meaning of its own; else it is "Done".
    std::function<void()> escape;
};

// The single-transaction editor: header, source line, the four tabs, "More actions and
// history" and the bottom bar, over a TransactionEditor. It follows its record in the
// library (rebasing unsaved edits) and presents the split editor and the merchant proposal.
class TransactionInspector : public QWidget, public EditorClosing {
    Q_OBJECT
public:
    TransactionInspector(LibraryEnvironment& environment, const Transaction& transaction, InspectorHost host = {},
                         QWidget* parent = nullptr);
    ~TransactionInspector() override;

    TransactionEditor& editor() { return *editor_; }
    // "Done" and Escape: the close prompt while dirty, otherwise close.
    void done();
    // A host's own closing control (a sheet's "Done"): the same prompt, then `close`.
    void requestClose(std::function<void()> close) override;
    // The split editor and the merchant proposal while they show (tests).
    Sheet* splitSheet() const { return split_; }
    Sheet* proposalSheet() const { return proposal_; }

    // What is drawn (tests).
    AccentTabs* tabs() const { return tabs_; }
    QString headerAmountText() const;
    QString savedText() const;
    QString failureText() const;
    TagEntryField* tagsField() const { return tags_; }
    QLineEdit* gstField() const { return gst_; }
    QLineEdit* reimbursementField() const { return reimbursement_; }
    QLineEdit* merchantField() const { return merchant_; }
    QLineEdit* workAmountField() const { return workAmount_; }
    QSpinBox* workPercentField() const { return workPercent_; }
    QComboBox* statusPicker() const { return status_; }
    QComboBox* sourcePicker() const { return source_; }
    QLabel* claimLabel() const { return claim_; }
    QLabel* gstLineLabel() const { return gstLine_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* saveNextButton() const { return saveNext_; }
    QPushButton* doneButton() const { return done_; }
    QToolButton* moreToggle() const { return more_; }
    QToolButton* historyToggle() const { return historyToggle_; }
    // Buttons by their text, anywhere in the editor (quick actions, rule and receipt buttons).
    QAbstractButton* button(const QString& text) const;
    std::vector<QString> chipTexts() const;
    std::vector<QString> historyActions() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDetails();
    QWidget* buildTagsTax();
    QWidget* buildGST();
    QWidget* buildEvidence();
    QWidget* buildMore();
    QWidget* buildBar();
    // Runs an edit of the editor's state, then reports the dirty state and redraws.
    void edit(const std::function<void(TransactionEditor&)>& change);
    // Runs an action that may save, then follows the library and opens what it asks for.
    void act(const std::function<void(TransactionEditor&)>& action);
    void follow();
    void render();
    void renderChips();
    void renderEvidence();
    void renderHistory();
    void renderRules();
    void openSplit();
    void openProposal();
    void closeEditor();
    void runNext();
    void noDefaultButtons();

    LibraryEnvironment& environment_;
    InspectorHost host_;
    std::unique_ptr<TransactionEditor> editor_;
    bool rendering_ = false;
    // Set once the user let the editor go (saved or discarded): a host that asks again closes.
    bool released_ = false;
    QPointer<Sheet> split_;
    QPointer<Sheet> proposal_;

    QLabel* merchantTitle_ = nullptr;
    QLabel* dateLine_ = nullptr;
    QLabel* amount_ = nullptr;
    QLabel* sourceLine_ = nullptr;
    AccentTabs* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;

    // Details
    QLabel* description_ = nullptr;
    QLabel* account_ = nullptr;
    QComboBox* source_ = nullptr;
    QLineEdit* merchant_ = nullptr;
    QLineEdit* category_ = nullptr;
    QComboBox* kind_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QWidget* duplicate_ = nullptr;
    QLabel* duplicateID_ = nullptr;
    QCheckBox* excluded_ = nullptr;
    // Tags & Tax
    TagEntryField* tags_ = nullptr;
    QWidget* chips_ = nullptr;
    QSlider* workSlider_ = nullptr;
    QSpinBox* workPercent_ = nullptr;
    QLineEdit* workAmount_ = nullptr;
    QLineEdit* atoCategory_ = nullptr;
    QLineEdit* reimbursement_ = nullptr;
    QComboBox* status_ = nullptr;
    QCheckBox* workChecked_ = nullptr;
    QCheckBox* assetChecked_ = nullptr;
    QCheckBox* evidenceChecked_ = nullptr;
    QLabel* claim_ = nullptr;
    // GST
    QComboBox* gstKind_ = nullptr;
    QComboBox* treatment_ = nullptr;
    QLineEdit* gst_ = nullptr;
    QLabel* gstLine_ = nullptr;
    QLabel* businessLabel_ = nullptr;
    QSpinBox* business_ = nullptr;
    QCheckBox* gstConfirmed_ = nullptr;
    QCheckBox* taxInvoice_ = nullptr;
    // Evidence
    QVBoxLayout* receipts_ = nullptr;
    QLabel* noEvidence_ = nullptr;
    std::vector<UUID> shownReceipts_;
    std::int64_t receiptsRevision_ = -1;
    // More actions and history
    QToolButton* more_ = nullptr;
    QWidget* moreContent_ = nullptr;
    QCheckBox* suggestToggle_ = nullptr;
    QToolButton* historyToggle_ = nullptr;
    QWidget* historyContent_ = nullptr;
    QVBoxLayout* history_ = nullptr;
    std::int64_t historyRevision_ = -1;
    QVBoxLayout* rules_ = nullptr;
    std::vector<const Rule*> shownRules_;
    // Bottom bar
    QPushButton* save_ = nullptr;
    QPushButton* saveNext_ = nullptr;
    QLabel* saved_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* done_ = nullptr;
};

// The red failure line of the editor and its sheets, hidden until it has a sentence.
QLabel* failureLine(TextStyle style, QWidget* parent);

// What shows in place of the editor when its transaction is no longer in the library.
inline constexpr const char* unavailableTitle = "Transaction no longer available";
QWidget* transactionUnavailable(QWidget* parent = nullptr);

// The split editor's lines and texts.
namespace SplitModel {

inline constexpr const char* positiveMessage = "Enter a positive allocation.";
// Asked when the split editor is left with lines not saved.
inline constexpr const char* discardQuestion = "Discard the split lines?";
inline constexpr const char* discardDetail = "The lines added or removed here are not saved.";
inline constexpr const char* discardButton = "Discard lines";
std::string title(const Transaction& transaction);
std::string rule(const Transaction& transaction);
std::string allocated(const std::vector<Allocation>& lines, const std::string& currency);
// A new line from the entry row; throws AppError with the parser's or the positive sentence.
Allocation line(const std::string& label, const std::string& amountText, std::int64_t percent);

}  // namespace SplitModel

}  // namespace wexlet
