/*
 * Runs the sheet in which the user reviews and approves tags for previewed transactions before
 * they are imported. The view holds the state: groups, the tag text of each group and one choice
 * per row. Cards and row tables only display it and send edits back through the view's setters,
 * which redraw what changed. A change of grouping options regroups against the library's data,
 * replaces groups and choices together and builds the cards in batches. Cards refer into the group
 * list, so they must be deleted before it is replaced. Committing passes previews, choices and
 * options to the store; failure keeps the sheet open.
 */
#include "imports/ImportTagReview.hpp"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/AppPreferences.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "WexletCompanion/Text.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

namespace wexlet {

TagEntryField* importTagField(LibraryEnvironment& environment, const std::string& title, QWidget* parent) {
    return new TagEntryField(environment.store, title, parent);
}

// Changes the text colour in a copy of the label's own palette, so its other colours stay as they
// were. Returns the same label so that the call can wrap its construction.
QLabel* tinted(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

namespace TagReviewModel {

// Works from its arguments alone, which lets the view hand it to a job with copied previews. The
// row count is taken after the duplicates option has been applied, so it is the number the footer
// and the import button show, not the number of rows read from the files.
Grouping group(const std::vector<ImportPreview>& previews, const AppData& data, const Options& options) {
    Grouping result;
    const RecordList<Transaction> rows = ImportReview::rows(previews, data.transactions, options.includeDuplicates);
    result.rowCount = static_cast<std::int64_t>(rows.size());
    result.groups =
        ImportReview::groups(rows, data.transactions, options.useHistory, options.prefix, data.workflowOrDefault());
    return result;
}

// Throws away earlier texts and approvals and starts each row with its group's suggestion, not
// approved. A group of three rows with the suggestion "Food" gives three choices of "Food" and a
// selected count of 0, so a suggestion is not selected until the user acts.
void resetChoices(const std::vector<ImportTagGroup>& groups, TagChoices& choices,
                  std::map<std::string, std::string>& groupTags) {
    choices.clear();
    groupTags.clear();
    for (const ImportTagGroup& group : groups) {
        groupTags[group.id] = group.suggestion;
        for (const Transaction& row : group.rows) choices[row.id] = ImportTagChoice{group.suggestion, false};
    }
}

// Replaces the whole choice of each row in the group, so a text typed for a single row is
// overwritten by the group's text.
void useGroup(const ImportTagGroup& group, const std::string& text, TagChoices& choices) {
    for (const Transaction& row : group.rows) choices[row.id] = ImportTagChoice{text, true};
}

// Withdraws the approvals but keeps the texts, so a row can be ticked again without retyping.
// Looking rows up with find avoids creating choices for rows that have none.
void clearGroup(const ImportTagGroup& group, TagChoices& choices) {
    for (const Transaction& row : group.rows) {
        const auto found = choices.find(row.id);
        if (found != choices.end()) found->second.approved = false;
    }
}

// Keeps the row's text and changes the approval only; a row without a choice gets one here.
void setRowApproved(const UUID& row, bool approved, TagChoices& choices) { choices[row].approved = approved; }

// A new text replaces the choice and drops its approval: a row ticked with "Food" and then edited
// to "Food, Work" is unticked until the user approves the new text.
void setRowText(const UUID& row, const std::string& text, TagChoices& choices) {
    choices[row] = ImportTagChoice{text, false};
}

// A row without a choice counts as not approved.
bool approved(const TagChoices& choices, const UUID& row) {
    const auto found = choices.find(row);
    return found != choices.end() && found->second.approved;
}

// Decides by the parsed tags, not by the length of the text: a text that yields no tag cannot be
// applied to a group.
bool canUseGroup(const std::string& text) { return !csvTags(text).empty(); }

std::int64_t groupSelected(const ImportTagGroup& group, const TagChoices& choices) {
    return static_cast<std::int64_t>(
        std::count_if(group.rows.begin(), group.rows.end(), [&](const Transaction& t) { return approved(choices, t.id); }));
}

std::int64_t selectedCount(const std::vector<ImportTagGroup>& groups, const TagChoices& choices) {
    std::int64_t count = 0;
    for (const ImportTagGroup& group : groups) count += groupSelected(group, choices);
    return count;
}

// Counts the rows of the previews before duplicates are dropped, which is the total the footer
// subtracts from.
std::int64_t previewedRows(const std::vector<ImportPreview>& previews) {
    std::int64_t count = 0;
    for (const ImportPreview& preview : previews) count += static_cast<std::int64_t>(preview.transactions.size());
    return count;
}

// The skipped figure is a difference, not a count of its own: 120 previewed rows with 115 to
// import read "115 to import · 5 exact duplicates skipped". Both numbers must therefore come from
// the same previews.
std::string footer(std::int64_t rowCount, std::int64_t previewed, std::int64_t selected) {
    return std::to_string(rowCount) + " to import · " + std::to_string(previewed - rowCount) +
           " exact duplicates skipped · " + std::to_string(selected) + " selected";
}

std::string importTitle(std::int64_t rowCount) { return "Import " + std::to_string(rowCount) + " transactions"; }

std::string stepperLabel(std::int64_t prefix) { return "Group by first " + std::to_string(prefix) + " characters"; }

std::string previewTitle(std::size_t effects) {
    return "Preview rule changes · " + std::to_string(effects) + " transactions";
}

std::string rowLine(const Transaction& row) {
    return Day::formatter("yyyy-MM-dd").format(row.source.date) + " · " + row.merchant + " · " +
           Money::currency(row.source.amount, row.currency);
}

std::string rowDetail(const Transaction& row) {
    return row.source.filename + " · row " + std::to_string(row.source.row) + " · " + row.source.account;
}

// Collects the rules that apply to one row: the automatic ones, plus those its financial source
// lists as defaults. With rules A (automatic), B and C and a source that lists B, the result is A
// and B. A row without a source, or with an ID not found in the list, gets the automatic rules
// only. A rule that meets both conditions is added once.
RecordList<Rule> rulesFor(const Transaction& row, const RecordList<Rule>& rules,
                          const RecordList<FinancialSource>& sources) {
    const FinancialSource* source = nullptr;
    if (row.financialSourceID)
        source = sources.find_if([&](const FinancialSource& s) { return s.id == *row.financialSourceID; });
    RecordList<Rule> chosen;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        const bool selected = source && std::find(source->defaultRuleIDs.begin(), source->defaultRuleIDs.end(),
                                                  rule.id) != source->defaultRuleIDs.end();
        if (rule.mode == "Automatic" || selected) chosen.push_back(rules.pointer(i));
    }
    // Rules were gathered in stored order; the engine's own ordering is applied last, to the
    // chosen ones.
    return RuleEngine::ordered(chosen);
}

// Previews each row by itself because the set of rules depends on the row's source. The effects
// are appended in row order, and a row that yields no effect adds nothing, so the result can be
// shorter than the list of rows.
std::vector<ImportRuleEffect> rulePreview(const RecordList<Transaction>& rows, const RecordList<Rule>& rules,
                                          const RecordList<FinancialSource>& sources) {
    std::vector<ImportRuleEffect> effects;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RecordList<Transaction> one;
        one.push_back(rows.pointer(i));
        for (ImportRuleEffect& effect : ImportRuleEffect::preview(one, rulesFor(rows[i], rules, sources)))
            effects.push_back(std::move(effect));
    }
    return effects;
}

}  // namespace TagReviewModel


// The rows of one group: "Use tags", the row's texts and its tag text.
class GroupRowsModel final : public QAbstractTableModel {
public:
    // Keeps references to the view and the group, not copies. The group is an element of the
    // view's list, so the model has to be gone before that list is replaced; it is owned by the
    // table, and the table by the card.
    GroupRowsModel(ImportTagReviewView& review, const ImportTagGroup& group, QObject* parent)
        : QAbstractTableModel(parent), review_(review), group_(group) {}

    // A valid parent has no children, as Qt expects of a flat table; without this test each row
    // would claim the whole group as its children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(group_.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* titles[] = {"Use tags", "Transaction", "Tags…"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
            return QString::fromUtf8(titles[section]);
        return {};
    }
    // Only the tag column can be edited or selected. The first column takes ticks, and the
    // transaction column is for reading.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
        if (index.column() == 2) flags |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
        return flags;
    }
    // Looks the choice up in the view on each call and caches nothing, so a change made through
    // the group's buttons shows as soon as the cells are repainted.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const Transaction& row = group_.rows[static_cast<std::size_t>(index.row())];
        const auto choice = review_.choices().find(row.id);
        if (index.column() == 0 && role == Qt::CheckStateRole)
            return TagReviewModel::approved(review_.choices(), row.id) ? Qt::Checked : Qt::Unchecked;
        if (index.column() == 1 && role == Qt::DisplayRole) {
            std::string text = TagReviewModel::rowLine(row) + "\n" + TagReviewModel::rowDetail(row);
            if (row.duplicateOf) text += "\nSuggested duplicate";
            return qs(text);
        }
        if (index.column() == 1 && role == Qt::ForegroundRole && row.duplicateOf) return BrandTheme::warning();
        // A row without a choice shows an empty cell; the iterator must not be read in that case.
        if (index.column() == 2 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return choice == review_.choices().end() ? QString() : qs(choice->second.tags);
        return {};
    }
    // Writes to the view's choices, never to the group's rows. Other columns and roles are refused
    // with false, so the view of the table does not take them as stored.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid()) return false;
        const UUID id = group_.rows[static_cast<std::size_t>(index.row())].id;
        if (index.column() == 0 && role == Qt::CheckStateRole) {
            review_.setRowApproved(id, value.toInt() == Qt::Checked);
        } else if (index.column() == 2 && role == Qt::EditRole) {
            review_.setRowText(id, value.toString().toStdString());
        } else {
            return false;
        }
        // The whole row is announced, not just the edited cell, because a new text in the last
        // column also unticks the first.
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 2));
        return true;
    }
    // The rows stay the same for the model's whole life, so announcing changed data is enough. A
    // model reset would also close an open cell editor.
    void refresh() { emit dataChanged(index(0, 0), index(rowCount() - 1, 2)); }

private:
    ImportTagReviewView& review_;
    const ImportTagGroup& group_;
};

// A row's tag cell edits in the library's tag field, with its completions. Every edit goes
// straight to the row's choice, so a click on "Import" never loses what was typed.
class RowTagDelegate final : public QStyledItemDelegate {
public:
    RowTagDelegate(LibraryEnvironment& environment, QObject* parent)
        : QStyledItemDelegate(parent), environment_(environment) {}

    // Makes the editor and links its edits to commitData, which has the table call setModelData at
    // once while the editor stays open. The signal is not const but this method is, hence the
    // const_cast.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        TagEntryField* field = importTagField(environment_, "Tags…", parent);
        // The table gives focus to the editor widget; the proxy passes it on to the line edit
        // inside, so typing can begin straight away.
        field->setFocusProxy(field->lineEdit());
        auto* self = const_cast<RowTagDelegate*>(this);
        connect(field, &TagEntryField::textEdited, self, [self, field] { emit self->commitData(field); });
        return field;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<TagEntryField*>(editor)->setText(index.data(Qt::EditRole).toString().toStdString());
    }
    // Ends in GroupRowsModel::setData and from there in the view's setRowText, which also
    // withdraws the row's approval.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, QString::fromStdString(static_cast<TagEntryField*>(editor)->text()), Qt::EditRole);
    }
    // Rows are three text lines high, so the field keeps its own height and is centred. For a cell
    // at y 100 that is 60 high and a field of 24, the field starts at 100 + (60 - 24) / 2 = 118.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int height = editor->sizeHint().height();
        editor->setGeometry(option.rect.x(), option.rect.y() + (option.rect.height() - height) / 2, option.rect.width(),
                            height);
    }

private:
    LibraryEnvironment& environment_;
};

// One group's card: title, counts, basis, group tags and its rows on request.
class GroupCard final : public QFrame {
public:
    // Builds the widgets once and lets render() fill them from the view's state. The group is held
    // by reference, so the card must be deleted before the view replaces its groups.
    GroupCard(LibraryEnvironment& environment, ImportTagReviewView& review, const ImportTagGroup& group, QWidget* parent)
        : QFrame(parent), environment_(environment), review_(review), group_(group) {
        // The view finds the card again by this name, so it must remain the group's ID.
        setObjectName(qs(group.id));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->addWidget(styledLabel(group.title, TextStyle::body, this, QFont::Bold));
        auto* count = new QLabel(qs(std::to_string(group.rows.size()) + " transactions"), this);
        makeSecondary(count);
        top->addWidget(count);
        top->addStretch(1);
        selected_ = styledLabel("", TextStyle::caption, this);
        top->addWidget(selected_);
        column->addLayout(top);
        auto* basis = styledLabel(group.basis, TextStyle::caption, this);
        basis->setWordWrap(true);
        makeSecondary(basis);
        column->addWidget(basis);

        auto* tagsRow = new QHBoxLayout;
        field_ = importTagField(environment, "Tags for this group…", this);
        // Each edit goes to the view, which stores it as the group's text and calls render() on
        // this card. The rows keep their choices until the tags are used.
        connect(field_, &TagEntryField::textEdited, this, [this](const QString& text) {
            review_.setGroupText(group_.id, text.toStdString());
        });
        tagsRow->addWidget(field_, 1);
        use_ = new QPushButton(QStringLiteral("Use these tags for group"), this);
        connect(use_, &QPushButton::clicked, this, [this] { review_.useGroupTags(group_.id); });
        // Return in the field (with no completion to take) applies its tags to this group only.
        connect(field_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            // Return works even while the button is disabled, so the same condition is checked
            // here; otherwise a text without tags could be applied to the group.
            if (use_->isEnabled()) review_.useGroupTags(group_.id);
        });
        tagsRow->addWidget(use_);
        clear_ = new QPushButton(QStringLiteral("Clear tag choices"), this);
        connect(clear_, &QPushButton::clicked, this, [this] { review_.clearGroupTags(group_.id); });
        tagsRow->addWidget(clear_);
        column->addLayout(tagsRow);

        toggle_ = new QToolButton(this);
        toggle_->setText(QStringLiteral("Review individual transactions"));
        toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle_->setArrowType(Qt::RightArrow);
        toggle_->setAutoRaise(true);
        toggle_->setCheckable(true);
        connect(toggle_, &QToolButton::toggled, this, [this](bool open) { expand(open); });
        column->addWidget(toggle_);
        column_ = column;
        render();
    }

    // Closing only hides the table, so opening it again shows the same one with its column widths
    // and scroll position.
    void expand(bool open) {
        toggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        if (open && !rows_) {
            // The rows' table is made on first opening only: most groups are never opened.
            rows_ = new QTableView(this);
            model_ = new GroupRowsModel(review_, group_, rows_);
            rows_->setModel(model_);
            rows_->setItemDelegateForColumn(2, new RowTagDelegate(environment_, rows_));
            rows_->verticalHeader()->hide();
            rows_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
            rows_->setColumnWidth(0, 90);
            rows_->setColumnWidth(2, 250);
            // Leaves room for three lines: the transaction, its file and account, and "Suggested
            // duplicate" where it applies.
            rows_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).lineSpacing() * 3 + 8);
            rows_->setEditTriggers(QAbstractItemView::AllEditTriggers);
            // Grows with the group up to a limit: one row asks for 100 pixels, four for 280, and
            // five would need 340 but get 320. Longer groups scroll inside the table.
            rows_->setMinimumHeight(std::min<int>(320, 40 + static_cast<int>(group_.rows.size()) * 60));
            column_->addWidget(rows_);
        }
        if (rows_) rows_->setVisible(open);
    }

    // Brings the card in line with the view's state. It may run at any time after construction,
    // also before the row table exists.
    void render() {
        const std::string& text = groupText();
        // An edit in this field comes back here through the view. Setting the text only when it
        // differs avoids rewriting the field, and disturbing its cursor, under the user's typing.
        if (field_->text() != text) field_->setText(text);
        use_->setEnabled(TagReviewModel::canUseGroup(text));
        renderSelected();
        if (model_) model_->refresh();
    }

    // The count alone: a row's edit may withdraw an approval while its cell is still open.
    void renderSelected() {
        selected_->setText(qs(std::to_string(TagReviewModel::groupSelected(group_, review_.choices())) + " selected"));
    }

    TagEntryField* field() const { return field_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* clearButton() const { return clear_; }
    QToolButton* toggle() const { return toggle_; }
    QTableView* rows() const { return rows_; }
    QString selectedText() const { return selected_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BrandTheme::withOpacity(BrandTheme::accent(), 0.035));
        painter.drawRoundedRect(rect(), 9, 9);
    }

private:
    // The static empty string allows a reference to be returned for a group without an entry,
    // without adding one to the map.
    const std::string& groupText() const {
        static const std::string none;
        const auto found = review_.groupTags().find(group_.id);
        return found == review_.groupTags().end() ? none : found->second;
    }

    LibraryEnvironment& environment_;
    ImportTagReviewView& review_;
    const ImportTagGroup& group_;
    QVBoxLayout* column_ = nullptr;
    QLabel* selected_ = nullptr;
    TagEntryField* field_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QTableView* rows_ = nullptr;
    GroupRowsModel* model_ = nullptr;
};

// The prefix length from the preferences is clamped to the spin box's range, so a stored 0 becomes
// 1 and a stored 50 becomes 20. Starting values are set on the option widgets before their signals
// are connected, so building the sheet triggers neither a regrouping nor a write to the
// preferences.
ImportTagReviewView::ImportTagReviewView(LibraryEnvironment& environment, QWidget* parent,
                                         std::vector<ImportPreview> previews, bool includeDuplicates,
                                         std::function<void(bool)> includeDuplicatesChanged,
                                         std::function<void()> completed)
    : Sheet(parent, QStringLiteral("importTagReview")),
      environment_(environment),
      previews_(std::move(previews)),
      includeDuplicates_(includeDuplicates),
      includeDuplicatesChanged_(std::move(includeDuplicatesChanged)),
      completed_(std::move(completed)),
      prefixLength_(std::clamp<std::int64_t>(PreferenceKeys::merchantPrefixLength.read(environment.preferences), 1, 20)),
      grouping_(this, environment.store),
      rulePreview_(this, environment.store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    QLabel* title = styledLabel("Review tags before importing", TextStyle::title2, this, QFont::Bold);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    back_->setObjectName(QStringLiteral("back"));
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(back_);
    // "Back", Escape and the close button keep the tags typed and approved here unless the
    // user lets them go.
    guardInput(environment_.store.panels(), [this] { return edited_; }, TagReviewModel::discardQuestion,
               TagReviewModel::discardDetail, TagReviewModel::discardButton);
    column->addLayout(header);

    auto* optionsRow = new QHBoxLayout;
    duplicates_ = new QCheckBox(QStringLiteral("Keep exact duplicates too"), this);
    duplicates_->setChecked(includeDuplicates_);
    connect(duplicates_, &QCheckBox::toggled, this, [this](bool on) {
        // The new value must be stored before regroup(), which reads its options from the members.
        // The callback may be empty and is tested first.
        includeDuplicates_ = on;
        if (includeDuplicatesChanged_) includeDuplicatesChanged_(on);
        regroup();
    });
    optionsRow->addWidget(duplicates_);
    history_ = new QCheckBox(QStringLiteral("Suggest from my previous tags"), this);
    history_->setChecked(useHistory_);
    connect(history_, &QCheckBox::toggled, this, [this](bool on) {
        useHistory_ = on;
        regroup();
    });
    optionsRow->addWidget(history_);
    prefix_ = new QSpinBox(this);
    prefix_->setRange(1, 20);
    prefix_->setPrefix(QStringLiteral("Group by first "));
    prefix_->setSuffix(QStringLiteral(" characters"));
    prefix_->setValue(static_cast<int>(prefixLength_));
    connect(prefix_, &QSpinBox::valueChanged, this, [this](int value) {
        prefixLength_ = value;
        // The one merchant prefix length of the application.
        environment_.preferences.setInteger(PreferenceKeys::merchantPrefixLength.key, value);
        regroup();
    });
    optionsRow->addWidget(prefix_);
    optionsRow->addStretch(1);
    column->addLayout(optionsRow);

    rules_ = new QCheckBox(QStringLiteral("Apply automatic and selected source rules on import"), this);
    // The flag has to be set before previewRules(), which uses it to decide whether to start a
    // preview or to empty the list.
    connect(rules_, &QCheckBox::toggled, this, [this](bool on) {
        applyRules_ = on;
        previewRules();
        render();
    });
    column->addWidget(rules_);

    previewSection_ = new QWidget(this);
    auto* previewColumn = new QVBoxLayout(previewSection_);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewToggle_ = new QToolButton(previewSection_);
    previewToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    previewToggle_->setArrowType(Qt::RightArrow);
    previewToggle_->setAutoRaise(true);
    previewToggle_->setCheckable(true);
    previewColumn->addWidget(previewToggle_);
    previewList_ = new QListWidget(previewSection_);
    previewList_->setMaximumHeight(130);
    previewList_->hide();
    connect(previewToggle_, &QToolButton::toggled, this, [this](bool open) {
        previewToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        previewList_->setVisible(open);
    });
    previewColumn->addWidget(previewList_);
    column->addWidget(previewSection_);

    auto* help = styledLabel(
        "Edit proposed tags and choose which to apply, for a group or individual rows. Unselected suggestions are "
        "not applied. Changing grouping options clears your choices.",
        TextStyle::caption, this);
    help->setWordWrap(true);
    makeSecondary(help);
    column->addWidget(help);

    progress_ = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progress_);
    progressColumn->addStretch(1);
    auto* bar = new QProgressBar(progress_);
    // An empty range makes Qt show a busy bar without a percentage, as the job reports no
    // progress.
    bar->setRange(0, 0);
    bar->setMaximumWidth(240);
    progressColumn->addWidget(bar, 0, Qt::AlignCenter);
    progressColumn->addWidget(new QLabel(QStringLiteral("Preparing suggestions…"), progress_), 0, Qt::AlignCenter);
    progressColumn->addStretch(1);
    column->addWidget(progress_, 1);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(scroll_);
    cardColumn_ = new QVBoxLayout(cards);
    cardColumn_->setSpacing(12);
    // The stretch stays the last item and pushes the cards to the top; addCards() inserts in front
    // of it.
    cardColumn_->addStretch(1);
    scroll_->setWidget(cards);
    column->addWidget(scroll_, 1);
    // The value changes when the user scrolls, the range when cards are laid out or the sheet is
    // resized. Either can bring the end of the list near, so both ask for more cards.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ImportTagReviewView::queueCards);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ImportTagReviewView::queueCards);

    failureLabel_ = tinted(new QLabel(this), BrandTheme::critical());
    failureLabel_->setWordWrap(true);
    column->addWidget(failureLabel_);

    auto* footerRow = new QHBoxLayout;
    footer_ = styledLabel("", TextStyle::caption, this);
    footerRow->addWidget(footer_, 1);
    import_ = new QPushButton(this);
    import_->setObjectName(QStringLiteral("import"));
    import_->setDefault(true);
    connect(import_, &QPushButton::clicked, this, &ImportTagReviewView::commit);
    LibrarySteps::follow(import_, environment_.storeSignals);
    footerRow->addWidget(import_);
    column->addLayout(footerRow);

    resize(1000, 750);
    // Comes after all widgets exist, because regroup() calls render(), which touches them.
    regroup();
    previewRules();
    render();
}

TagReviewModel::Options ImportTagReviewView::options() const {
    return {includeDuplicates_, useHistory_, prefixLength_};
}

// Returns early only if the shown groups match the options and no job is running. If an option is
// switched on and quickly off again, the shown groups match once more, but a job for the other
// setting is under way and must be superseded, so a new one is started.
void ImportTagReviewView::regroup() {
    const TagReviewModel::Options wanted = options();
    if (grouped_ == wanted && !loading_) return;
    loading_ = true;
    render();
    // The job gets its own copies of the previews and options, so it does not read members that
    // may change while it runs.
    grouping_.start([previews = previews_, wanted](const AppData& data) { return TagReviewModel::group(previews, data, wanted); },
                    [this, wanted](TagReviewModel::Grouping& result) {
                        // The old cards refer to the old groups: they go before the groups are replaced.
                        for (GroupCard* card : cards_) delete card;
                        cards_.clear();
                        cardsBuilt_ = 0;
                        rowCount_ = result.rowCount;
                        groups_ = std::move(result.groups);
                        // The old texts and approvals belonged to the old groups, so they are
                        // reset with them; from here on there is no user input left to guard.
                        TagReviewModel::resetChoices(groups_, choices_, groupTags_);
                        edited_ = false;
                        failure_.reset();
                        grouped_ = wanted;
                        // Must precede addCards(), whose follow-up through queueCards() is refused
                        // while loading. The groups and the row count must likewise be in place
                        // before previewRules() reads them.
                        loading_ = false;
                        addCards();
                        previewRules();
                        render();
                    });
}

// Adds up to 20 cards if none exist yet or if the end of the list is near. With 45 groups,
// successive calls bring the number to 20, 40 and 45.
void ImportTagReviewView::addCards() {
    cardsQueued_ = false;
    // Cards are made as the list nears its end: a statement of many merchants never holds the
    // window, and a sheet nobody scrolls makes no more cards, so it is idle when the user is.
    constexpr std::size_t batch = 20;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // Two viewport heights, but at least 400 pixels, so a viewport that is still tiny before
    // layout does not make the margin vanish.
    const int margin = 2 * std::max(scroll_->viewport()->height(), 200);
    // The difference between the bar's maximum and its value is the distance still to scroll. The
    // first batch is made without this test, since an empty list has nothing to scroll.
    if (cardsBuilt_ >= groups_.size() || (cardsBuilt_ > 0 && bar->maximum() - bar->value() > margin)) return;
    const std::size_t until = std::min(groups_.size(), cardsBuilt_ + batch);
    for (; cardsBuilt_ < until; ++cardsBuilt_) {
        auto* card = new GroupCard(environment_, *this, groups_[cardsBuilt_], cardColumn_->parentWidget());
        cardColumn_->insertWidget(cardColumn_->count() - 1, card);
        cards_.push_back(card);
    }
    // Once the cards are laid out, the list may still end within the margin.
    if (isVisible()) queueCards();
}

// Merges a burst of scroll and range signals into one pending call. The zero timer lets the layout
// settle first, so addCards() measures a range that includes the cards just added.
void ImportTagReviewView::queueCards() {
    if (cardsQueued_ || loading_ || cardsBuilt_ >= groups_.size()) return;
    cardsQueued_ = true;
    // The generation is compared when the timer fires: if another grouping has started meanwhile,
    // no cards are made for the outgoing groups, and the flag is released so that later requests
    // are accepted.
    const std::uint64_t run = grouping_.generation();
    QTimer::singleShot(0, this, [this, run] {
        if (grouping_.generation() == run) addCards();
        else cardsQueued_ = false;
    });
}

// addCards() queues no further batch while the sheet is hidden, so the check is made up here once
// it is shown.
void ImportTagReviewView::showEvent(QShowEvent* event) {
    Sheet::showEvent(event);
    queueCards();
}

// Starts a rule preview only if its inputs changed, judged by a key such as "true-115-false" for
// rules on, 115 rows and duplicates left out. A different prefix length alone rearranges the
// groups but keeps the rows, so the key stays the same and the work is not repeated.
void ImportTagReviewView::previewRules() {
    const std::string identity = std::string(applyRules_ ? "true" : "false") + "-" + std::to_string(rowCount_) + "-" +
                                 (includeDuplicates_ ? "true" : "false");
    if (identity == previewIdentity_) return;
    previewIdentity_ = identity;
    if (!applyRules_) {
        // Cancelled before the list is emptied, so that a preview still running does not fill it
        // again after the rules were switched off.
        rulePreview_.cancel();
        ruleEffects_.clear();
        previewList_->clear();
        return;
    }
    // Flattens the groups back into one list, which the job captures by value; it stays usable if
    // the groups are replaced while the job runs.
    RecordList<Transaction> rows;
    for (const ImportTagGroup& group : groups_)
        for (std::size_t i = 0; i < group.rows.size(); ++i) rows.push_back(group.rows.pointer(i));
    rulePreview_.start(
        [rows](const AppData& data) {
            return TagReviewModel::rulePreview(rows, data.rules, data.workflowOrDefault().sources);
        },
        [this](std::vector<ImportRuleEffect>& effects) {
            ruleEffects_ = std::move(effects);
            previewList_->clear();
            for (const ImportRuleEffect& effect : ruleEffects_)
                previewList_->addItem(qs(effect.title + "\n" + effect.details));
            render();
        });
}

// Returns null for a group whose card has not been built yet. Callers must test for that; the
// change is still stored, and the card reads it when it is made.
GroupCard* ImportTagReviewView::card(const std::string& group) const {
    for (GroupCard* card : cards_)
        if (card->objectName().toStdString() == group) return card;
    return nullptr;
}

// Changes only the text proposed for the group. No row's choice changes, so the footer's count
// needs no update.
void ImportTagReviewView::setGroupText(const std::string& group, const std::string& text) {
    edited_ = true;
    groupTags_[group] = text;
    if (GroupCard* shown = card(group)) shown->render();
}

// Copies the group's current text into its rows and approves them. This works on the group itself
// and does not need its card to exist.
void ImportTagReviewView::useGroupTags(const std::string& group) {
    edited_ = true;
    const auto found = std::find_if(groups_.begin(), groups_.end(), [&](const ImportTagGroup& g) { return g.id == group; });
    if (found == groups_.end()) return;
    TagReviewModel::useGroup(*found, groupTags_[group], choices_);
    if (GroupCard* shown = card(group)) shown->render();
    renderFooter();
}

// Unticks the group's rows; the group's field and the texts of the rows remain.
void ImportTagReviewView::clearGroupTags(const std::string& group) {
    edited_ = true;
    const auto found = std::find_if(groups_.begin(), groups_.end(), [&](const ImportTagGroup& g) { return g.id == group; });
    if (found == groups_.end()) return;
    TagReviewModel::clearGroup(*found, choices_);
    if (GroupCard* shown = card(group)) shown->render();
    renderFooter();
}

// Choices are stored by row, without the group they belong to, so each built card is redrawn
// instead of searching for the right one.
void ImportTagReviewView::setRowApproved(const UUID& row, bool approved) {
    edited_ = true;
    TagReviewModel::setRowApproved(row, approved, choices_);
    for (GroupCard* shown : cards_) shown->render();
    renderFooter();
}

// Runs at each edit in a tag cell. Only the counts are redrawn: a full render would announce every
// row as changed and reload the cell being typed in, and the model already announces the edited
// row itself.
void ImportTagReviewView::setRowText(const UUID& row, const std::string& text) {
    edited_ = true;
    TagReviewModel::setRowText(row, text, choices_);
    for (GroupCard* shown : cards_) shown->renderSelected();
    renderFooter();
}

// Does nothing while the groups are loading, when choices and options may not belong together, or
// while another library step is running.
void ImportTagReviewView::commit() {
    Store& store = environment_.store;
    if (loading_ || LibrarySteps::running(store)) return;
    // Success is the commit's own answer: a sentence left in `error` earlier means nothing here.
    LibrarySteps::start(
        this,
        [&](Store::Done done) { return store.commit(previews_, includeDuplicates_, choices_, applyRules_, std::move(done)); },
        [this](bool imported) { committed(imported); });
    // The step may already be over when start() returns, so the progress text is shown only if it
    // is still running.
    if (LibrarySteps::running(store))
        showStep(environment_.storeSignals,
                 qs("Importing " + Text::integer(rowCount_) + " transactions…"));
}

// On failure the message moves from the store into this sheet and is cleared there. The sheet
// stays open with its choices, so the user can try again.
void ImportTagReviewView::committed(bool imported) {
    Store& store = environment_.store;
    if (!imported) {
        failure_ = store.error().value_or("The import could not be saved.");
        store.setError(std::nullopt);
        render();
        return;
    }
    // The callback is copied before the sheet closes, so nothing of the sheet is needed after
    // accept(), even if closing leads to its deletion.
    const auto completed = completed_;
    accept();
    if (completed) completed();
}

// Updates the parts shared by the whole sheet. Cards are not touched here; the setters redraw
// them.
void ImportTagReviewView::render() {
    {
        // Without the blocker, a change made here would run the toggled handler, which calls
        // regroup() and so render() again.
        const QSignalBlocker quiet(duplicates_);
        duplicates_->setChecked(includeDuplicates_);
    }
    previewSection_->setVisible(applyRules_);
    previewToggle_->setText(qs(TagReviewModel::previewTitle(ruleEffects_.size())));
    progress_->setVisible(loading_);
    scroll_->setVisible(!loading_);
    failureLabel_->setVisible(failure_.has_value());
    failureLabel_->setText(failure_ ? qs(*failure_) : QString());
    renderFooter();
}

// Separate from render() so that a tick or an edit updates just the counts. The selected figure is
// summed over the groups, so it also covers those without a card.
void ImportTagReviewView::renderFooter() {
    footer_->setText(qs(TagReviewModel::footer(rowCount_, TagReviewModel::previewedRows(previews_),
                                               TagReviewModel::selectedCount(groups_, choices_))));
    import_->setText(qs(TagReviewModel::importTitle(rowCount_)));
    import_->setEnabled(!loading_);
}

QString ImportTagReviewView::footerText() const { return footer_->text(); }
// Asks whether the label itself was hidden, not whether it is on screen, so the answer is also
// right while the sheet is not shown.
QString ImportTagReviewView::failureText() const { return failureLabel_->isHidden() ? QString() : failureLabel_->text(); }
QString ImportTagReviewView::previewTitleText() const { return previewToggle_->text(); }
// Holds the cards built so far, which can be fewer than the groups.
std::vector<GroupCard*> ImportTagReviewView::cards() const { return cards_; }

}  // namespace wexlet
