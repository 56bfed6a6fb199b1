#pragma once
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "receipts/ReceiptEditorModel.hpp"
#include "kit/Sheet.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace wexlet {

class DayPicker;
class Panel;
class TagEntryField;

// The receipt editor sheet: a working copy of one receipt whose fields the user checks and
// corrects, its line items and its suggested transaction matches. A save applies only the
// fields the user edited to the receipt as the library holds it then, and an outside change
// reaches the fields the user has not edited; closing with unsaved edits asks first.
class ReceiptEditor : public Sheet {
    Q_OBJECT
public:
    ReceiptEditor(LibraryEnvironment& environment, const Receipt& receipt, QWidget* window);
    ~ReceiptEditor() override;

    const Receipt& working() const { return working_; }
    bool didSave() const { return didSave_; }
    // Unsaved edits: a field or a text that differs from the copy last loaded or saved.
    bool dirty() const;

    // "Save verified metadata": true when the step was accepted.
    bool save();
    // "Confirm" and "Reject" on a suggestion; "Apply reconciled line items to transaction".
    bool confirm(const UUID& transactionID);
    bool rejectCandidate(const UUID& transactionID);
    bool applyLineItems();
    // "Add" and "Remove" of line items.
    bool addLine();
    void removeLine(const UUID& lineID);
    // "Done": closes, after asking "Save", "Discard" or "Keep editing" when there are unsaved edits.
    void done();
    void openOriginal();

    // The suggestions listed now.
    const std::vector<ReceiptCandidate>& candidates() const { return candidates_; }
    // What is drawn now (tests).
    QString headerTitle() const;
    QString failureText() const;
    bool savedLineShown() const;
    QString matchedText() const;
    QComboBox* documentPicker() const { return document_; }
    QLineEdit* merchantField() const { return merchant_; }
    DayPicker* datePicker() const { return date_; }
    QLineEdit* totalField() const { return amount_; }
    QLineEdit* gstField() const { return gst_; }
    QLineEdit* abnField() const { return abn_; }
    QLineEdit* invoiceField() const { return invoice_; }
    QComboBox* ownerPicker() const { return owner_; }
    QComboBox* sourcePicker() const { return source_; }
    TagEntryField* tagsField() const { return tags_; }
    QLineEdit* categoryField() const { return category_; }
    QLineEdit* notesField() const { return notes_; }
    QLineEdit* lineNameField() const { return lineName_; }
    QLineEdit* lineAmountField() const { return lineAmount_; }
    QSpinBox* lineWorkField() const { return lineWork_; }
    // The line items' amount texts, in order.
    std::vector<QString> lineAmountTexts() const;
    QPushButton* applyButton() const { return apply_; }

public slots:
    void reject() override;

private:
    void build();
    void showWorking();
    void renderLines();
    void renderCandidates();
    void libraryChanged();
    void fail(const std::string& sentence);
    void edited();
    ReceiptEditorModel::Texts texts() const;

    LibraryEnvironment& environment_;
    // The receipt as the library held it when last loaded, saved or rebased.
    Receipt baseline_;
    Receipt working_;
    // The texts as filled from the baseline.
    ReceiptEditorModel::Texts baselineTexts_;
    bool didSave_ = false;
    // Set while the editor's own step runs; its change is read back, not rebased.
    bool ownStep_ = false;
    std::vector<ReceiptCandidate> candidates_;

    QLabel* title_ = nullptr;
    QLabel* filename_ = nullptr;
    QLabel* saved_ = nullptr;
    QLabel* failure_ = nullptr;
    QComboBox* document_ = nullptr;
    QLineEdit* merchant_ = nullptr;
    DayPicker* date_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* gst_ = nullptr;
    QLineEdit* abn_ = nullptr;
    QLineEdit* invoice_ = nullptr;
    QComboBox* owner_ = nullptr;
    QComboBox* source_ = nullptr;
    TagEntryField* tags_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QToolButton* ocrToggle_ = nullptr;
    QPlainTextEdit* ocr_ = nullptr;
    QWidget* lines_ = nullptr;
    QVBoxLayout* lineRows_ = nullptr;
    QLineEdit* lineName_ = nullptr;
    QLineEdit* lineAmount_ = nullptr;
    QSpinBox* lineWork_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QVBoxLayout* suggestionRows_ = nullptr;
    QWidget* matched_ = nullptr;
    QLabel* matchedText_ = nullptr;
    QPushButton* apply_ = nullptr;
    QTimer* candidateDelay_ = nullptr;
};

}  // namespace wexlet
