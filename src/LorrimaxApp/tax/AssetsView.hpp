#pragma once
#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "kit/Sheet.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace wexlet {

class DayPicker;

// The plain part of the asset register and its editor.
namespace AssetRegister {

inline constexpr const char* negativeCost = "Cost cannot be negative.";
inline constexpr const char* lifeNotFinite = "Effective life must be a finite number of years.";
inline constexpr const char* lifeNegative = "Effective life cannot be negative.";

// The assets the register lists, in stored order: all of them without `transactionIDs`,
// otherwise only those bought with one of those transactions.
std::vector<Asset> listed(const RecordList<Asset>& assets, const std::optional<std::set<UUID>>& transactionIDs);
// What "Add asset" starts from: purchased on `today` (a calendar day), nothing linked.
Asset newAsset(Date today);
// The card's subtitle: the purchase day, " • " and the supplier.
std::string subtitle(const Asset& asset);
// The card's cost, always in Australian dollars.
std::string costText(const Asset& asset);
// "40% work".
std::string workText(const Asset& asset);
// The editor's cost field when it opens: "2.50" for 250 cents, whatever the process locale.
std::string editCostText(const Asset& asset);
std::string workLabel(std::int64_t percent);
std::string businessLabel(std::int64_t percent);
// The effective-life field of a stored life, in the current locale.
std::string lifeText(double years);

// The working copy "Save" would store, with the cost and effective-life texts read into it,
// or the sentence that refuses it (the money parser's, then the cost's, then the life's).
std::variant<Asset, std::string> checked(Asset working, const std::string& costText, const std::string& lifeText);
// The step's change: the asset replaces the stored one with its id in place, or is appended.
void save(AppData& library, const Asset& asset);

}  // namespace AssetRegister

// The sheet that fills in or changes one asset of the register. "Save" stores the working
// copy in one step "Save asset" and closes only when it was accepted; a refusal stays in the
// sheet's failure line with every field as typed.
class AssetEditor : public Sheet {
    Q_OBJECT
public:
    AssetEditor(LibraryEnvironment& environment, Asset asset, QWidget* window);

    const Asset& working() const { return asset_; }
    QLineEdit* nameField() const { return name_; }
    DayPicker* datePicker() const { return date_; }
    QLineEdit* costField() const { return cost_; }
    QLineEdit* supplierField() const { return supplier_; }
    QLineEdit* categoryField() const { return category_; }
    QSpinBox* workStepper() const { return work_; }
    QLabel* workLabel() const { return workLabel_; }
    QSpinBox* businessStepper() const { return business_; }
    QLabel* businessLabel() const { return businessLabel_; }
    QLineEdit* treatmentField() const { return treatment_; }
    QLineEdit* methodField() const { return method_; }
    QLineEdit* lifeField() const { return life_; }
    QLineEdit* notesField() const { return notes_; }
    QComboBox* receiptPicker() const { return receipt_; }
    QLabel* failureLine() const { return failure_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* saveButton() const { return saveButton_; }

    // True when the asset was stored and the sheet closed.
    bool save();

private:
    LibraryEnvironment& environment_;
    Asset asset_;
    QLineEdit* name_ = nullptr;
    DayPicker* date_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLineEdit* supplier_ = nullptr;
    QLineEdit* category_ = nullptr;
    QSpinBox* work_ = nullptr;
    QLabel* workLabel_ = nullptr;
    QSpinBox* business_ = nullptr;
    QLabel* businessLabel_ = nullptr;
    QLineEdit* treatment_ = nullptr;
    QLineEdit* method_ = nullptr;
    QLineEdit* life_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QComboBox* receipt_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

// The asset register: one card per listed asset in stored order, "Add asset" and each card's
// "Edit" open the editor. A workspace shows it restricted to its transactions' assets.
class AssetsView : public QWidget {
    Q_OBJECT
public:
    AssetsView(LibraryEnvironment& environment, std::optional<std::set<UUID>> transactionIDs = std::nullopt,
               QWidget* parent = nullptr);

    QPushButton* addButton() const { return add_; }
    // The cards shown now, in order (object name "asset:" + the asset's id).
    std::vector<QWidget*> cards() const;
    // The "Edit" button of a card.
    QPushButton* editButton(const UUID& asset) const;
    // The editor open now, if any.
    AssetEditor* editor() const { return editor_; }

    void edit(const Asset& asset);

private:
    void rebuild();

    LibraryEnvironment& environment_;
    std::optional<std::set<UUID>> transactionIDs_;
    QPushButton* add_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QPointer<AssetEditor> editor_;
    std::vector<Asset> shown_;
    bool built_ = false;
};

}  // namespace wexlet
