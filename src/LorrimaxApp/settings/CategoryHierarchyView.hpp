#pragma once
#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace wexlet {

// The plain part of the category mapping editor.
namespace MappingModel {

// A new mapping for the profile's country, dated in that country's financial year that
// contains `today` (both at the start and after "New mapping").
CategoryMapping fresh(Country country, Date today);

// The allocation text: empty is no default; otherwise an optional sign and digits only, 0 to 100.
struct Percent {
    bool valid = false;
    std::optional<std::int64_t> value;
};
Percent percent(const std::string& text);
// The allocation field's text of a mapping.
std::string percentText(const CategoryMapping& mapping);

// The stored mappings of one country, in stored order.
std::vector<CategoryMapping> listed(const WorkflowData& workflow, Country country);
// A tag, a functional category and a tax category are needed (as typed: a space counts).
bool canSave(const CategoryMapping& mapping);
// Replaces the first stored mapping with the same id, or appends it.
void save(WorkflowData& workflow, const CategoryMapping& mapping);
// The list's group text: the parent, " / " and the tax category.
std::string groupText(const CategoryMapping& mapping);

inline constexpr const char* allocationRefusal = "Allocation must be 0–100.";

}  // namespace MappingModel

// The rows of the mapping list: tag, functional category, group, year and the "Edit" cell.
class TagEntryField;

class MappingListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { tag, functional, group, year, edit, columns };
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<CategoryMapping> rows);
    const std::vector<CategoryMapping>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<CategoryMapping> rows_;
};

// The editor of the library's category mappings: one form for one mapping, "New mapping" and
// "Save mapping", and the list of the profile country's mappings, each with "Edit".
class CategoryHierarchyView : public QWidget {
    Q_OBJECT
public:
    CategoryHierarchyView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    const CategoryMapping& mapping() const { return mapping_; }
    // The tag entry field's line edit.
    QLineEdit* tagField() const { return tag_; }
    TagEntryField* tagEntry() const { return tagEntry_; }
    QLineEdit* functionalField() const { return functional_; }
    QLineEdit* parentField() const { return parent_; }
    QLineEdit* taxCategoryField() const { return taxCategory_; }
    QComboBox* countryPicker() const { return country_; }
    QLineEdit* yearField() const { return year_; }
    QLineEdit* sourceField() const { return source_; }
    QLineEdit* percentField() const { return percent_; }
    QPushButton* newButton() const { return new_; }
    QPushButton* saveButton() const { return save_; }
    QTableView* list() const { return list_; }
    MappingListModel* listModel() const { return rows_; }

    // "Edit" on the listed row.
    void edit(int row);
    void startNew();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showMapping();
    void refreshList();

    LibraryEnvironment& environment_;
    CategoryMapping mapping_;

    TagEntryField* tagEntry_ = nullptr;
    QLineEdit* tag_ = nullptr;
    QLineEdit* functional_ = nullptr;
    QLineEdit* parent_ = nullptr;
    QLineEdit* taxCategory_ = nullptr;
    QComboBox* country_ = nullptr;
    QLineEdit* year_ = nullptr;
    QLineEdit* source_ = nullptr;
    QLineEdit* percent_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* save_ = nullptr;
    QTableView* list_ = nullptr;
    MappingListModel* rows_ = nullptr;
};

}  // namespace wexlet
