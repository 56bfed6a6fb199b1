#pragma once
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/TaxTools.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace wexlet {

class DayPicker;
class Panel;

// The plain part of the working-from-home and car ledgers.
namespace ToolModel {

// "Fixed rate", "Actual cost" for "WFH"; "Cents per kilometre", "Logbook" for any other tool.
const std::vector<std::string>& methods(const std::string& tool);
std::string panelTitle(const std::string& tool);
// "Estimate only · FY" and the year as the user's country names it, then the caution.
std::string subtitle(Country country, int year);
std::string labelTitle(const std::string& tool);
std::string unitsTitle(const std::string& tool);
std::string note(const std::string& tool);
// A new entry of the tool and year, dated on the day given (the user's local day).
TaxToolRecord freshEntry(const std::string& tool, int year, Date today);
// The library's records of the tool and year, in library order.
std::vector<TaxToolRecord> entries(const AppData& data, const std::string& tool, int year);
// The exact sum of the estimates; nothing when it leaves the 64-bit range.
std::optional<std::int64_t> total(const std::vector<TaxToolRecord>& entries);
// "Link evidence (N)".
std::string evidenceLabel(const TaxToolRecord& entry);
// Adds a receipt unless it is linked already.
void linkEvidence(TaxToolRecord& entry, const UUID& receipt);
// The cost text an edit starts from ("%.2f", no grouping).
std::string costText(const TaxToolRecord& entry);

inline constexpr const char* unitsError = "Enter valid non-negative hours/kilometres and rate.";
inline constexpr const char* negativeCost = "Costs cannot be negative.";

// The checks of "Save record", in order; the first failure's sentence. Writes the parsed
// cost into `entry` (also when it is negative) and the screen's tool and year.
std::optional<std::string> prepareSave(TaxToolRecord& entry, const std::string& costText, const std::string& tool,
                                       int year);
// Replaces the record with the entry's id where it stands, or appends it.
void storeRecord(AppData& data, const TaxToolRecord& entry);

}  // namespace ToolModel

// One estimate ledger: the entry form with its estimate, and the year's saved records of the
// tool with a total. Switching tools keeps each tool's entry as typed.
class ToolView : public QWidget {
    Q_OBJECT
public:
    ToolView(LibraryEnvironment& environment, std::string tool, int year, QWidget* parent = nullptr);

    const std::string& tool() const { return tool_; }
    int year() const { return year_; }
    void setTool(const std::string& tool);
    // A new year keeps the entry; it takes the year when saved.
    void setYear(int year);
    const TaxToolRecord& entry() const { return entry_; }
    const std::string& costText() const { return cost_; }
    // "Save record"; true when the step was accepted (then the form is fresh).
    bool saveRecord();
    void edit(const UUID& record);
    bool remove(const UUID& record);
    void linkEvidence(const UUID& receipt);

    QLineEdit* labelField() const { return label_; }
    DayPicker* datePicker() const { return date_; }
    QComboBox* methodBox() const { return method_; }
    QLineEdit* unitsField() const { return units_; }
    QLineEdit* rateField() const { return rate_; }
    QLineEdit* costField() const { return costField_; }
    QSpinBox* workUse() const { return work_; }
    QLineEdit* notesField() const { return notes_; }
    QPushButton* evidenceButton() const { return evidence_; }
    QLabel* estimateLabel() const { return estimate_; }
    QLabel* totalLabel() const { return total_; }
    Panel* entryPanel() const { return entryPanel_; }
    // The saved rows' texts, one list per row: date, label, method, estimate.
    std::vector<QStringList> rowTexts() const;

private:
    struct Draft {
        TaxToolRecord entry;
        std::string cost;
    };
    void reset();
    void showEntry();
    void showEstimate();
    void showRecords();
    void readNumbers();

    LibraryEnvironment& environment_;
    std::string tool_;
    int year_;
    TaxToolRecord entry_;
    std::string cost_ = "0.00";
    // Entries of the other tool, kept while it is not shown.
    std::map<std::string, Draft> parked_;

    Panel* entryPanel_ = nullptr;
    QLabel* labelTitle_ = nullptr;
    QLineEdit* label_ = nullptr;
    DayPicker* date_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* unitsTitle_ = nullptr;
    QLineEdit* units_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLineEdit* costField_ = nullptr;
    QSpinBox* work_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QPushButton* evidence_ = nullptr;
    QLabel* estimate_ = nullptr;
    QLabel* note_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QWidget* rowsHolder_ = nullptr;
    QLabel* total_ = nullptr;
};

}  // namespace wexlet
