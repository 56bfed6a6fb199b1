/*
 * Builds a page of panels, one per rule in the library, and the texts shown on them. The store is
 * the source: a published data revision leads to render, which compares the store's rules with the
 * copy kept from the last drawing and rebuilds the panels if they differ. Buttons on a panel open
 * a sheet on a copy of its rule, or ask the store to delete by id. No handler edits the panels
 * itself, so what is shown follows the store.
 */
#include "settings/RuleList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "settings/RuleEditor.hpp"
#include "settings/RulePreview.hpp"
#include "kit/ScrollPage.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"

namespace wexlet {

namespace RuleListModel {

RecordList<Rule> ordered(const AppData& library) { return RuleEngine::ordered(library.rules); }

// Puts " AND " before each condition but the first: mode M with A = 1 and B = 2 gives "M · A: 1
// AND B: 2". With no conditions the text ends at the separator.
std::string subtitle(const Rule& rule) {
    std::string text = rule.mode + separator;
    for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
        if (i) text += " AND ";
        text += rule.conditions[i].field + ": " + rule.conditions[i].value;
    }
    return text;
}

std::string detailLine(const Rule& rule) {
    // A rule with neither priority nor tags to add reads "Priority 0 · Add: —".
    return "Priority " + std::to_string(rule.priority.value_or(0)) + " · Add: " +
           (rule.addTags.empty() ? std::string("—") : rule.addTags);
}

void remove(AppData& library, const UUID& id) {
    // An id that matches no rule leaves the list as it was.
    library.rules.erase_if([&id](const Rule& r) { return r.id == id; });
}

}  // namespace RuleListModel

RulesView::RulesView(LibraryEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("rulesView"));
    QVBoxLayout* column = scrollingColumn(this);
    auto* header = new QHBoxLayout;
    auto* help = styledLabel(RuleListModel::help, TextStyle::callout, this);
    help->setWordWrap(true);
    makeSecondary(help);
    header->addWidget(help, 1);
    newRule_ = new QPushButton(QStringLiteral("New rule"), this);
    newRule_->setDefault(true);
    FormParts::makeProminent(newRule_);
    connect(newRule_, &QPushButton::clicked, this, [this] { openEditor(Rule{}); });
    header->addWidget(newRule_, 0, Qt::AlignTop);
    column->addLayout(header);
    list_ = new QVBoxLayout;
    list_->setSpacing(12);
    column->addLayout(list_);
    column->addStretch(1);

    connect(&environment_.storeSignals, &StoreSignals::dataRevisionChanged, this, [this] { render(); });
    // The signal reports later changes only, so the first panels are drawn here.
    render();
}

void RulesView::render() {
    // Most published changes touch transactions only; the panels are rebuilt when the rules
    // themselves changed.
    const RecordList<Rule>& rules = environment_.store.data().rules;
    // shown_ is empty until the first drawing, so that one always goes through.
    if (shown_ && shown_->sameList(rules)) return;
    shown_ = rules;
    // A rebuild may be set off by a click on one of these panels' own buttons, so they are hidden
    // now and destroyed later from the event loop rather than under the running handler.
    for (const RulePanel& shown : panels_) {
        shown.panel->hide();
        shown.panel->deleteLater();
    }
    // These entries point into the panels just given up. The layout items are then freed
    // separately, since takeAt hands them over to the caller.
    panels_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) delete item;

    for (const Rule& rule : RuleListModel::ordered(environment_.store.data())) {
        auto* panel = new Panel(rule.name, RuleListModel::subtitle(rule), this);
        panel->subtitleLabel()->setWordWrap(true);
        auto* row = new QHBoxLayout;
        auto* chip = new Chip(rule.enabled ? "Enabled" : "Disabled",
                              rule.enabled ? tagTint("green") : palette().color(QPalette::PlaceholderText), panel);
        row->addWidget(chip);
        // The tags a rule adds are names: the line wraps in the room the buttons leave.
        QLabel* detail = nameLabel(RuleListModel::detailLine(rule), TextStyle::callout, panel);
        row->addWidget(detail, 1);
        auto* edit = new QPushButton(QStringLiteral("Edit"), panel);
        auto* preview = new QPushButton(QStringLiteral("Preview matches"), panel);
        auto* remove = new QPushButton(QStringLiteral("Delete"), panel);
        row->addWidget(edit);
        row->addWidget(preview);
        row->addWidget(remove);
        panel->content()->addLayout(row);
        // The buttons outlive this loop and the list it walks, so their handlers hold a copy of
        // the rule.
        const Rule shown = rule;
        connect(edit, &QPushButton::clicked, this, [this, shown] { openEditor(shown); });
        connect(preview, &QPushButton::clicked, this, [this, shown] { openPreview(shown); });
        connect(remove, &QPushButton::clicked, this, [this, id = rule.id] { deleteRule(id); });
        list_->addWidget(panel);
        panels_.push_back({rule.id, panel, detail, edit, preview, remove});
    }
}

void RulesView::openEditor(const Rule& rule) {
    // editor_ is a QPointer and turns null once its sheet is destroyed, so the check never meets a
    // stale address.
    if (editor_) editor_->close();
    editor_ = new RuleEditor(environment_, rule, window());
    editor_->open();
}

void RulesView::openPreview(const Rule& rule) {
    if (preview_) preview_->close();
    preview_ = new RulePreviewSheet(environment_, rule, window());
    preview_->open();
}

bool RulesView::deleteRule(const UUID& id) {
    // The panel is not removed here; it goes when render sees the changed rules.
    return environment_.store.perform("Delete rule", id, false, true,
                                      [&id](AppData& library) { RuleListModel::remove(library, id); });
}

}  // namespace wexlet
