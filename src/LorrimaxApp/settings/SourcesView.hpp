#pragma once
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace wexlet {

class SourceEditor;

// The plain part of the people and sources screen.
namespace SourcesModel {

const std::vector<std::string>& ownerKinds();

// One owner with its sources, both in stored order.
struct Section {
    OwnerEntity owner;
    std::vector<FinancialSource> sources;
    friend bool operator==(const Section&, const Section&) = default;
};
// Every owner, archived or not, in stored order, each with its sources.
std::vector<Section> sections(const WorkflowData& workflow);
// The owner's name, " · " and its kind.
std::string header(const OwnerEntity& owner);
// The other sources with the same owner and currency, in stored order, archived or not.
std::vector<FinancialSource> mergeTargets(const WorkflowData& workflow, const FinancialSource& source);
// A new source of the first owner in the local profile's currency; none without an owner.
std::optional<FinancialSource> newSource(const WorkflowData& workflow, const UserSetup& setup);
// Renaming needs a name that is not empty and differs from the stored one exactly.
bool canRename(const OwnerEntity& owner, const std::string& name);

}  // namespace SourcesModel

// The owners of records and their financial sources: add and rename owners, open a source in
// its editor, merge a source into another of the same owner and currency. Owners and sources
// are few (a household's or a small business's), so each owner's section is a small group of
// widgets, rebuilt only when the lists change.
class SourcesView : public QWidget {
    Q_OBJECT
public:
    SourcesView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    QLineEdit* ownerField() const { return owner_; }
    QComboBox* kindPicker() const { return kind_; }
    QPushButton* addOwnerButton() const { return addOwner_; }
    QPushButton* addSourceButton() const { return addSource_; }
    // The editor sheet open now, if any.
    SourceEditor* editor() const;
    // The widget of one owner's section (object name "owner:" + the owner's id).
    QWidget* section(const UUID& owner) const;
    // The row of one source (object name "source:" + its id).
    QWidget* sourceRow(const UUID& source) const;

    void addOwner();
    void openEditor(const FinancialSource& source);

private:
    void refresh();
    void rebuild();

    LibraryEnvironment& environment_;
    QLineEdit* owner_ = nullptr;
    QComboBox* kind_ = nullptr;
    QPushButton* addOwner_ = nullptr;
    QPushButton* addSource_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    QPointer<SourceEditor> editor_;
    // What the sections were built from.
    std::vector<SourcesModel::Section> shown_;
};

}  // namespace wexlet
