#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "settings/RuleEditor.hpp"
#include "settings/RulePreview.hpp"
#include "LorrimaxCore/model/AppData.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace wexlet {

class Panel;

// The plain part of the rule list: the order rules run in and the texts of each rule's panel.
namespace RuleListModel {

inline constexpr const char* help =
    "Rules run from lower to higher priority; later rules win conflicting fields. Equal priorities use stable ID "
    "order. Preview overlaps before applying.";
// Between a rule's mode and its conditions in the panel's subtitle.
inline constexpr const char* separator = " · ";

// The library's rules in the order they run.
RecordList<Rule> ordered(const AppData& library);
// The mode, the separator and the conditions ("field: value") joined with " AND ".
std::string subtitle(const Rule& rule);
// "Priority " + the priority (none shown as 0) + " · Add: " + the tags to add, or "—".
std::string detailLine(const Rule& rule);
// The step "Delete rule" does: every rule with the id goes; transactions keep their `ruleID`.
void remove(AppData& library, const UUID& id);

}  // namespace RuleListModel

// The page "Rules" (and the settings tab): every rule in run order as a panel with its actions,
// "New rule", and the editor and match preview sheets.
class RulesView : public QWidget {
    Q_OBJECT
public:
    explicit RulesView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    QPushButton* newRuleButton() const { return newRule_; }
    // One panel per rule, in run order, with the row's buttons.
    struct RulePanel {
        UUID id;
        Panel* panel;
        QLabel* detail;
        QPushButton* edit;
        QPushButton* preview;
        QPushButton* remove;
    };
    const std::vector<RulePanel>& panels() const { return panels_; }
    // The sheets open now, if any.
    RuleEditor* editor() const { return editor_; }
    RulePreviewSheet* preview() const { return preview_; }

    void openEditor(const Rule& rule);
    void openPreview(const Rule& rule);
    // "Delete": at once, without asking; true when the store accepted the step.
    bool deleteRule(const UUID& id);

private:
    void render();

    LibraryEnvironment& environment_;
    QVBoxLayout* list_ = nullptr;
    QPushButton* newRule_ = nullptr;
    std::vector<RulePanel> panels_;
    QPointer<RuleEditor> editor_;
    QPointer<RulePreviewSheet> preview_;
    std::optional<RecordList<Rule>> shown_;
};

}  // namespace wexlet
