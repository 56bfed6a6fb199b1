#pragma once
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxStore/Store.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wexlet {

class Store;
class TagEntryField;

// What the bulk classification sheet applies; blank texts and "Unchanged" keep each
// transaction's own value.
struct BulkFields {
    std::string tags;
    std::string remove;
    std::string category;
    std::string tax = "Unchanged";
    std::string gst = "Unchanged";
    std::string kind = "Unchanged";
    std::string work;
};

namespace BulkModel {

inline constexpr const char* action = "Bulk apply tags";
inline constexpr const char* workMessage = "Work percentage must be 0–100.";
inline constexpr const char* unchanged = "Unchanged";
// Asked when the sheet is left with changes typed and not applied.
inline constexpr const char* discardQuestion = "Discard these changes?";
inline constexpr const char* discardDetail = "Nothing has been applied to the selected transactions.";
inline constexpr const char* discardButton = "Discard changes";

std::string header(std::size_t count);
std::string applyTitle(std::size_t count);
// A whole number of the digits 0-9 with an optional leading sign and nothing else.
std::optional<std::int64_t> readWork(std::string_view text);
// Empty, or a whole number from 0 to 100.
bool workAccepted(const std::string& work);
// The change made to each transaction of the set.
void change(const BulkFields& fields, Transaction& transaction);
// (value, label) of the three pickers, "Unchanged" first.
std::vector<std::pair<std::string, std::string>> taxEntries();
std::vector<std::pair<std::string, std::string>> gstEntries();
std::vector<std::pair<std::string, std::string>> kindEntries();
// One "Bulk apply tags" step over the ids (ids no longer in the library are skipped). A work
// text out of range puts its sentence into the Store's error and changes nothing. True when
// the library accepted the step.
// With `done`, the step runs on the executor (Store::bulk); a refused work share is refused at
// once, `done(false)` included.
bool apply(Store& store, const std::set<UUID>& ids, const BulkFields& fields, Store::Done done = nullptr);

}  // namespace BulkModel

// The sheet's content: two tag fields, a category, three pickers and the work percentage
// over a set of transaction ids, and "Cancel" / "Apply tags N". It reports `finished` with
// true after an accepted step (the host closes the sheet) and false for "Cancel"; a refused
// step keeps every field and shows the sentence in its failure line.
class BulkView : public QWidget {
    Q_OBJECT
public:
    BulkView(Store& store, std::set<UUID> ids, QWidget* parent = nullptr);

    BulkFields fields() const;
    TagEntryField* tagsField() const { return tags_; }
    TagEntryField* removeField() const { return remove_; }
    QLineEdit* categoryField() const { return category_; }
    QComboBox* taxPicker() const { return tax_; }
    QComboBox* gstPicker() const { return gst_; }
    QComboBox* kindPicker() const { return kind_; }
    QLineEdit* workField() const { return work_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString headerText() const;
    // The sentence of the last refusal, empty when none shows.
    QString failureText() const;

signals:
    void finished(bool applied);
    // The step has started and runs on (the host shows its progress).
    void working();

private:
    void apply();
    void applied(bool accepted);

    Store& store_;
    std::set<UUID> ids_;
    QLabel* header_ = nullptr;
    TagEntryField* tags_ = nullptr;
    TagEntryField* remove_ = nullptr;
    QLineEdit* category_ = nullptr;
    QComboBox* tax_ = nullptr;
    QComboBox* gst_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* work_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace wexlet
