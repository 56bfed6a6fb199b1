/*
 * Walks the user through merchant groups, one at a time, and tags the rows of a group in one step.
 * What the user does to the queue goes through change(), which runs an action on state_, moves the
 * step guide and calls render() to write the result into the widgets. rebuild() groups a copy of
 * the library on the executor and delivers its answer through change() as well. Inspecting a row
 * opens an editor sheet, and its closing starts another rebuild. Signal blockers and equality
 * tests in the render methods keep a value written to a widget from returning as a user edit.
 */
#include "transactions/FastReviewView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "kit/BrandTheme.hpp"
#include "kit/EditorClosing.hpp"
#include "kit/Kit.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"
#include "kit/SectionStepGuide.hpp"
#include "kit/WrappingLabel.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionEditor.hpp"
#include "settings/FormParts.hpp"

namespace wexlet {

namespace {

// The editor sheet over the queue: closing it in any way (its "Done", Escape, the window's close
// button) runs the embedded editor's own closing rule first.
class EditorSheet final : public Sheet {
public:
    EditorSheet(QWidget* window, std::function<void()> closing)
        : Sheet(window, QStringLiteral("fastReviewEditor")), closing_(std::move(closing)) {}
    // QDialog sends Escape and the close button here. The sheet stays open until the closing
    // callback has had the editor agree and closeNow() is called.
    void reject() override { closing_(); }
    // Calls the base class directly, because this class's own reject() would only ask the closing
    // callback again.
    void closeNow() { Sheet::reject(); }

private:
    std::function<void()> closing_;
};

// Draws the "Inspect" cell as a button; the view's click on the cell inspects the row.
class InspectDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The other columns keep the standard drawing; this one cell is painted as a button so
        // that the table needs no widget in its rows.
        if (index.column() != FastReviewRowsModel::inspectColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(4, 3, -4, -3);
        button.text = index.data().toString();
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        const QWidget* widget = option.widget;
        // The style comes from the table's widget so the painted button matches the real ones;
        // without a widget there is no style and nothing is drawn.
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
};

}  // namespace

FastReviewRowsModel::FastReviewRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void FastReviewRowsModel::setRows(const RecordList<Transaction>& rows, const std::string& currency) {
    // The whole list is replaced, so the view has to drop its old indexes; the reset brackets must
    // enclose both assignments.
    beginResetModel();
    rows_ = rows;
    currency_ = currency;
    endResetModel();
}

int FastReviewRowsModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int FastReviewRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

QVariant FastReviewRowsModel::data(const QModelIndex& index, int role) const {
    // The row is checked before it is used as an index into rows_, so an index past the current
    // list gives an empty value.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Transaction& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case dateColumn: return qs(FastReviewModel::rowDate(row));
            case descriptionColumn: return qs(row.source.description);
            case amountColumn: return qs(FastReviewModel::rowAmount(row, currency_));
            case inspectColumn: return QStringLiteral("Inspect");
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == amountColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == descriptionColumn) return qs(row.source.description);
    // The cell shows the same word in each row, so the spoken text adds the description to tell
    // the rows apart.
    if (role == Qt::AccessibleTextRole && index.column() == inspectColumn)
        return QStringLiteral("Inspect ") + qs(row.source.description);
    return {};
}

FastReviewView::FastReviewView(LibraryEnvironment& environment, EditorMaker makeEditor, QWidget* parent)
    : QWidget(parent), environment_(environment), makeEditor_(std::move(makeEditor)) {
    if (!makeEditor_) {
        // The default editor is the library's transaction inspector, opened on its tags tab. It is
        // given the sheet as parent, so it is destroyed with the sheet. The lambda holds the
        // environment by reference, which must outlive this view.
        makeEditor_ = [&environment](const UUID& id, QWidget* parentWidget) {
            QWidget* editor = environment.screens.transactionInspector(id, InspectorModel::tagsTab);
            editor->setParent(parentWidget);
            return editor;
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->addWidget(styledLabel(FastReviewModel::title, TextStyle::title2, this, QFont::Bold));
    header->addStretch(1);
    finish_ = new QPushButton(QStringLiteral("Finish"), this);
    finish_->setToolTip(QString::fromUtf8(FastReviewModel::finishHelp));
    // In a dialog a push button can take over Return when it has the focus. Switching that off
    // here and on the buttons below leaves Return to "Apply & next".
    finish_->setAutoDefault(false);
    header->addWidget(finish_);
    column->addLayout(header);

    // The steps are instructions here: no step is drawn as done.
    guide_ = new SectionStepGuide(environment_, FastReviewModel::title, std::set<int>{}, this);
    column->addWidget(guide_);

    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Tagging progress"));
    progress_->setMaximumHeight(8);
    column->addWidget(progress_);
    progressLine_ = styledLabel("", TextStyle::body, this);
    makeSecondary(progressLine_);
    column->addWidget(progressLine_);

    stack_ = new QStackedWidget(this);
    column->addWidget(stack_, 1);

    // While a rebuild runs.
    loading_ = new QWidget(stack_);
    {
        auto* box = new QVBoxLayout(loading_);
        box->setContentsMargins(0, 0, 0, 0);
        box->addStretch(1);
        auto* spinner = new QProgressBar(loading_);
        // A range of 0 to 0 makes the bar run without an end, since the length of a rebuild is not
        // known.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(240);
        box->addWidget(spinner, 0, Qt::AlignHCenter);
        QLabel* text = styledLabel(FastReviewModel::loadingText, TextStyle::body, loading_);
        makeSecondary(text);
        box->addWidget(text, 0, Qt::AlignHCenter);
        box->addStretch(1);
    }
    stack_->addWidget(loading_);

    // The current group.
    group_ = new QWidget(stack_);
    {
        auto* box = new QVBoxLayout(group_);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        auto* titleRow = new QHBoxLayout;
        // The merchant's name: two lines at most, cut at the end of the second.
        title_ = nameLabel("", TextStyle::title, group_, 2, QFont::Bold);
        total_ = styledLabel("", TextStyle::title2, group_);
        titleRow->addWidget(title_, 1);
        titleRow->addWidget(total_);
        box->addLayout(titleRow);
        owner_ = nameLabel("", TextStyle::body, group_, 2);
        makeSecondary(owner_);
        box->addWidget(owner_);
        confidence_ = styledLabel("", TextStyle::callout, group_);
        // The line contains the group's confidence and reason texts; plain format keeps characters
        // such as < from being read as markup.
        confidence_->setTextFormat(Qt::PlainText);
        box->addWidget(confidence_);
        QLabel* note = styledLabel(FastReviewModel::note, TextStyle::caption, group_);
        makeSecondary(note);
        box->addWidget(note);
        tagsField_ = new TagEntryField(environment_.store, FastReviewModel::tagsTitle, group_);
        // Return in the tags (with no completion to take) is "Apply & next", the screen's
        // keyboard rhythm.
        Sheet::passReturn(tagsField_->lineEdit());
        box->addWidget(tagsField_);
        allocationSwitch_ = new QCheckBox(QString::fromUtf8(FastReviewModel::allocationSwitch), group_);
        box->addWidget(allocationSwitch_);

        allocationRow_ = new QWidget(group_);
        auto* row = new QHBoxLayout(allocationRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // The buttons are created in the order of the presets, and renderAllocation() relies on
        // that when it compares button i with preset i.
        for (int preset : FastReviewModel::presets) {
            auto* button = new QPushButton(QString::number(preset) + QLatin1Char('%'), allocationRow_);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, preset] { change([preset](FastReviewState& s) { s.allocation = preset; }); });
            presetButtons_.push_back(button);
            row->addWidget(button);
        }
        slider_ = new QSlider(Qt::Horizontal, allocationRow_);
        slider_->setRange(0, 100);
        slider_->setSingleStep(1);
        slider_->setFixedWidth(170);
        slider_->setAccessibleName(QStringLiteral("Work allocation"));
        row->addWidget(slider_);
        allocationField_ = new QLineEdit(allocationRow_);
        allocationField_->setPlaceholderText(QStringLiteral("Work %"));
        allocationField_->setAccessibleName(QStringLiteral("Work %"));
        allocationField_->setFixedWidth(55);
        row->addWidget(allocationField_);
        row->addWidget(new QLabel(QStringLiteral("%"), allocationRow_));
        row->addStretch(1);
        box->addWidget(allocationRow_);

        rowsModel_ = new FastReviewRowsModel(this);
        rowsTable_ = new QTableView(group_);
        rowsTable_->setModel(rowsModel_);
        rowsTable_->setItemDelegate(new InspectDelegate(rowsTable_));
        rowsTable_->setAccessibleName(QStringLiteral("Transactions of this group"));
        rowsTable_->horizontalHeader()->hide();
        rowsTable_->verticalHeader()->hide();
        rowsTable_->setShowGrid(false);
        rowsTable_->setSelectionMode(QAbstractItemView::NoSelection);
        rowsTable_->setWordWrap(false);
        rowsTable_->setTextElideMode(Qt::ElideRight);
        rowsTable_->horizontalHeader()->setSectionResizeMode(FastReviewRowsModel::dateColumn, QHeaderView::ResizeToContents);
        rowsTable_->horizontalHeader()->setSectionResizeMode(FastReviewRowsModel::descriptionColumn, QHeaderView::Stretch);
        rowsTable_->horizontalHeader()->setSectionResizeMode(FastReviewRowsModel::amountColumn, QHeaderView::ResizeToContents);
        // Sizing to the contents would measure the word alone, while the delegate draws a button
        // with margins around it, so this column has a fixed width.
        rowsTable_->horizontalHeader()->setSectionResizeMode(FastReviewRowsModel::inspectColumn, QHeaderView::Fixed);
        rowsTable_->horizontalHeader()->resizeSection(FastReviewRowsModel::inspectColumn, 90);
        box->addWidget(rowsTable_, 1);
        // Selection is off, so the click signal is what makes the painted button work. Clicks on
        // the other columns do nothing here.
        connect(rowsTable_, &QTableView::clicked, this, [this](const QModelIndex& index) {
            if (index.column() == FastReviewRowsModel::inspectColumn)
                inspect(rowsModel_->rows()[static_cast<std::size_t>(index.row())]);
        });

        auto* controls = new QHBoxLayout;
        // quickButton() uses the numeric value of a QuickTag as an index into quick_, so this
        // order must match the enum. The shortcuts in `keys` are paired by position and have to
        // move along with an entry.
        const std::pair<QuickTag, const char*> quick[] = {{QuickTag::personal, "Personal"}, {QuickTag::tax, "Tax"},
                                                          {QuickTag::business, "Business"}, {QuickTag::mixed, "Mixed"},
                                                          {QuickTag::review, "Review"}};
        const char* keys[] = {"Ctrl+Shift+P", "Ctrl+Shift+T", "Ctrl+Shift+B", "Ctrl+Shift+M", "Ctrl+Shift+R"};
        for (std::size_t i = 0; i < std::size(quick); ++i) {
            auto* button = new QPushButton(QString::fromUtf8(quick[i].second), group_);
            button->setAutoDefault(false);
            button->setShortcut(QKeySequence(QString::fromLatin1(keys[i])));
            const QuickTag tag = quick[i].first;
            connect(button, &QPushButton::clicked, this, [this, tag] {
                // Read at the click, not when the button is made, so a workspace renamed in the
                // meantime gives the new tag.
                const std::string workspace = environment_.store.data().business.workspace;
                change([&](FastReviewState& s) { s.quickTag(tag, workspace); });
            });
            quick_.push_back(button);
            controls->addWidget(button);
        }
        // The last button is "Review", the one this help text belongs to; a new entry at the end
        // of the list would take the tooltip over.
        quick_.back()->setToolTip(QString::fromUtf8(FastReviewModel::reviewHelp));
        apply_ = new QPushButton(group_);
        apply_->setDefault(true);
        FormParts::makeProminent(apply_);
        controls->addWidget(apply_);
        controls->addStretch(1);
        back_ = new QPushButton(QStringLiteral("Back"), group_);
        back_->setAutoDefault(false);
        back_->setToolTip(QString::fromUtf8(FastReviewModel::backHelp));
        controls->addWidget(back_);
        skip_ = new QPushButton(QStringLiteral("Skip"), group_);
        skip_->setAutoDefault(false);
        skip_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        controls->addWidget(skip_);
        box->addLayout(controls);
    }
    stack_->addWidget(group_);

    // When no group remains.
    completion_ = new QWidget(stack_);
    {
        auto* box = new QVBoxLayout(completion_);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(12);
        box->addStretch(1);
        auto* icon = new QLabel(completion_);
        icon->setPixmap(SymbolIcons::pixmap("checkmark.circle", 44, QColor(0x8a, 0x8f, 0x98), devicePixelRatioF()));
        box->addWidget(icon, 0, Qt::AlignHCenter);
        box->addWidget(styledLabel(FastReviewModel::completeTitle, TextStyle::title2, completion_, QFont::Bold), 0,
                       Qt::AlignHCenter);
        completionText_ = styledLabel("", TextStyle::body, completion_);
        makeSecondary(completionText_);
        box->addWidget(completionText_, 0, Qt::AlignHCenter);
        completionButtons_ = new QWidget(completion_);
        auto* buttons = new QHBoxLayout(completionButtons_);
        buttons->setContentsMargins(0, 0, 0, 0);
        completionBack_ = new QPushButton(QStringLiteral("Back"), completionButtons_);
        completionBack_->setAutoDefault(false);
        return_ = new QPushButton(QString::fromUtf8(FastReviewModel::returnToSkipped), completionButtons_);
        return_->setAutoDefault(false);
        buttons->addWidget(completionBack_);
        buttons->addWidget(return_);
        box->addWidget(completionButtons_, 0, Qt::AlignHCenter);
        box->addStretch(2);
    }
    stack_->addWidget(completion_);

    connect(finish_, &QPushButton::clicked, this, &FastReviewView::finished);
    connect(tagsField_, &TagEntryField::textEdited, this,
            [this](const QString& text) { change([&](FastReviewState& s) { s.tags = text.toStdString(); }); });
    connect(allocationSwitch_, &QCheckBox::toggled, this,
            [this](bool on) { change([on](FastReviewState& s) { s.useAllocation = on; }); });
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { change([value](FastReviewState& s) { s.allocation = value; }); });
    // textEdited fires for typing but not for setText(), so what renderAllocation() writes does
    // not come back here. Text that is no number, such as an emptied field, changes no state and
    // causes no render, so the user can go on typing.
    connect(allocationField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const double value = QLocale().toDouble(text, &ok);
        if (ok) change([value](FastReviewState& s) { s.allocation = value; });
    });
    connect(apply_, &QPushButton::clicked, this, &FastReviewView::applyGroup);
    connect(skip_, &QPushButton::clicked, this, [this] { change([](FastReviewState& s) { s.skip(); }); });
    connect(back_, &QPushButton::clicked, this, [this] { change([](FastReviewState& s) { s.goBack(); }); });
    connect(completionBack_, &QPushButton::clicked, this, [this] { change([](FastReviewState& s) { s.goBack(); }); });
    connect(return_, &QPushButton::clicked, this, [this] { change([](FastReviewState& s) { s.returnToAllSkipped(); }); });
    // Any change of the library redraws the counts and the progress; the queue itself is regrouped
    // by rebuild(), not by this signal.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &FastReviewView::render);
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, &FastReviewView::guideRequested);

    render();
    rebuild();
}

FastReviewView::~FastReviewView() {
    // The sheet's parent is the window, not this view, so it would outlive the view and call back
    // into it. The pointer is null when the sheet has already gone.
    if (editorSheet_) delete editorSheet_.data();
}

QPushButton* FastReviewView::quickButton(QuickTag tag) const { return quick_[static_cast<std::size_t>(tag)]; }

void FastReviewView::rebuild() {
    // The state is marked as loading before the render, so the waiting page appears at once. The
    // number identifies this run when its answer comes back.
    const std::uint64_t generation = state_.beginRebuild();
    render();
    // The grouping works on its own value copy of the library, off the user-interface thread;
    // a screen closed meanwhile drops the answer.
    const AppData library = environment_.store.data();
    QPointer<FastReviewView> self(this);
    environment_.store.executor().run<std::vector<FastReviewGroup>>(
        [library] { return FastReviewQueue::build(library); },
        [self, generation](Executor::Outcome<std::vector<FastReviewGroup>>& outcome) {
            if (!self) return;
            // After a failure the groups already held are handed back as the result.
            // finishRebuild() must still run then, since it is what ends the loading state.
            std::vector<FastReviewGroup> queue = outcome.failed() ? self->state_.groups : std::move(outcome.value());
            if (outcome.failed()) self->environment_.store.setError(outcome.message());
            self->change([&](FastReviewState& s) { s.finishRebuild(generation, std::move(queue)); });
        });
}

// Applies one action to state_ and brings the guide and the widgets in line with it. The old
// values are kept to see what the action did: a different tags text moves the guide to position 1,
// and switching the allocation on moves it to position 2. If both happen, as with the "Mixed"
// button, position 2 is set last and wins.
void FastReviewView::change(const std::function<void(FastReviewState&)>& action) {
    const std::string tags = state_.tags;
    const bool useAllocation = state_.useAllocation;
    action(state_);
    if (state_.tags != tags) environment_.guide.setPosition(FastReviewModel::title, 1);
    if (state_.useAllocation && !useAllocation) environment_.guide.setPosition(FastReviewModel::title, 2);
    render();
}

void FastReviewView::render() {
    const Store& store = environment_.store;
    const std::string currency = store.setup().currency;
    // The counts follow the live library; the whole-library pass runs once per revision.
    if (store.dataRevision() != countsRevision_ || currency != countsCurrency_) {
        counts_ = FastReviewModel::counts(store.data(), currency);
        countsRevision_ = store.dataRevision();
        countsCurrency_ = currency;
    }
    const std::size_t total = FastReviewModel::progressTotal(counts_);
    // The counts are unsigned and can be wider than the int the bar takes, so they are capped
    // before the cast. The total is at least 1, which keeps an empty library from showing a
    // running bar.
    progress_->setRange(0, static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max())));
    progress_->setValue(static_cast<int>(std::min<std::size_t>(counts_.tagged, std::numeric_limits<int>::max())));
    const auto remaining = state_.remaining();
    progressLine_->setText(qs(FastReviewModel::progressLine(counts_, remaining.size())));

    // Tested first, because the groups of the previous queue are still in state_ while a new one
    // is being built.
    if (state_.loading) {
        stack_->setCurrentWidget(loading_);
    } else if (!remaining.empty()) {
        stack_->setCurrentWidget(group_);
        renderGroup();
    } else {
        stack_->setCurrentWidget(completion_);
        completionText_->setText(qs(FastReviewModel::completionText(state_.skipped.size())));
        completionButtons_->setVisible(!state_.skipped.empty());
        // The skipped set can hold ids while the history is empty: goBack() drops a vanished group
        // from the history but leaves its id in the set. "Back" is disabled then, while the button
        // that returns to the skipped groups still works.
        completionBack_->setEnabled(!state_.skipHistory.empty());
    }
}

void FastReviewView::renderGroup() {
    // Needs a current group. render() calls this when remaining() is not empty, and both methods
    // pick groups by the same test.
    const FastReviewGroup& group = *state_.current();
    const std::string currency = environment_.store.setup().currency;
    // This runs after each keystroke in the tags, so the texts and the table are refilled only
    // when the group, its number of rows or its row list differs. Resetting the table each time
    // would also lose its scroll position.
    if (group.id != shownGroup_ || group.rows.size() != shownRows_ || !rowsModel_->rows().sameList(group.rows)) {
        shownGroup_ = group.id;
        shownRows_ = group.rows.size();
        title_->setText(qs(FastReviewModel::groupTitle(group)));
        total_->setText(qs(FastReviewModel::groupTotal(group, currency)));
        owner_->setText(qs(FastReviewModel::ownerLine(group, environment_.store.data().workflowOrDefault())));
        confidence_->setText(qs(FastReviewModel::confidenceLine(group)));
        rowsModel_->setRows(group.rows, currency);
    }
    // Left alone when the text already matches, so typing is not interrupted by a rewrite of the
    // field being typed in.
    if (tagsField_->text() != state_.tags) tagsField_->setText(state_.tags);
    renderAllocation();
    apply_->setText(literal(FastReviewModel::applyTitle(group.rows.size())));
    apply_->setEnabled(state_.canApply());
    back_->setEnabled(!state_.skipHistory.empty());
}

void FastReviewView::renderAllocation() {
    {
        // Without the blocker, setChecked() would emit toggled, and its handler would enter
        // change() and render() again from within this render.
        const QSignalBlocker quiet(allocationSwitch_);
        allocationSwitch_->setChecked(state_.useAllocation);
    }
    allocationRow_->setVisible(state_.useAllocation);
    for (std::size_t i = 0; i < presetButtons_.size(); ++i) {
        QPalette colours = presetButtons_[i]->palette();
        // An exact comparison is enough because the presets are whole numbers: 50 marks its button
        // if it is among them, and 50.5 marks none.
        const bool chosen = state_.allocation == FastReviewModel::presets[i];
        colours.setColor(QPalette::ButtonText, chosen ? BrandTheme::accent() : palette().color(QPalette::PlaceholderText));
        presetButtons_[i]->setPalette(colours);
    }
    {
        // The slider holds whole numbers from 0 to 100. If its signal got through, a typed 33.5
        // would come back as 33 and a typed 150 as 100, overwriting the state.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(std::isfinite(state_.allocation) ? static_cast<int>(std::clamp(state_.allocation, 0.0, 100.0)) : 0);
    }
    // The field keeps what is being typed as long as it reads as the same number.
    bool ok = false;
    const double shown = QLocale().toDouble(allocationField_->text(), &ok);
    // With "5.0" typed the field reads as 5, equal to the state, and stays; rewriting it would
    // turn it into "5" under the cursor. After a preset or the slider changes the number, or when
    // the text is no number, the field is filled from the state.
    if (!ok || shown != state_.allocation) allocationField_->setText(QLocale().toString(state_.allocation));
}

void FastReviewView::applyGroup() {
    // The same test that enables the button, repeated for a call that arrives by another way.
    if (!state_.canApply()) return;
    change([this](FastReviewState& s) { FastReviewModel::apply(environment_.store, s); });
}

void FastReviewView::guideRequested() {
    const auto& request = environment_.guide.request();
    // The guide is shared between pages, so a request for another page is ignored here.
    if (!request || request->page != FastReviewModel::title) return;
    const int step = request->step;
    switch (FastReviewModel::guideAction(step)) {
        case FastReviewModel::GuideAction::inspectFirstRow:
            // While loading, the groups in state_ are about to be replaced, so no row is opened
            // from them.
            if (!state_.loading)
                if (const FastReviewGroup* group = state_.current()) inspect(group->rows.front());
            break;
        case FastReviewModel::GuideAction::focusTags: tagsField_->requestFocus(); break;
        case FastReviewModel::GuideAction::allocationOn: change([](FastReviewState& s) { s.useAllocation = true; }); break;
        case FastReviewModel::GuideAction::focusApply: apply_->setFocus(Qt::OtherFocusReason); break;
    }
}

void FastReviewView::inspect(const Transaction& row) {
    // One editor at a time: a second request is ignored while a sheet is open.
    if (editorSheet_) return;
    state_.inspected = row;
    // The callback replaces the dialog's own rejection, so Escape, the close button and "Done" all
    // end in closeEditor().
    auto* sheet = new EditorSheet(window(), [this] { closeEditor(); });
    sheet->resize(480, 800);
    auto* column = new QVBoxLayout(sheet);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(false);
    top->addWidget(done);
    column->addLayout(top);
    // The sheet is the parent, so the editor goes away together with it.
    editor_ = makeEditor_(row.id, sheet);
    column->addWidget(editor_, 1);
    editorSheet_ = sheet;
    connect(done, &QPushButton::clicked, this, &FastReviewView::closeEditor);
    // Emitted once the sheet has really closed. deleteLater() is used because the sheet is still
    // in the middle of sending this signal.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        sheet->deleteLater();
        state_.inspected.reset();
        // Edits made in the editor (a row tagged or excluded) reshape the queue.
        rebuild();
    });
    // open() returns at once and does not wait for the user, so the work after closing is in the
    // finished handler above.
    sheet->open();
}

void FastReviewView::closeEditor() {
    // inspect() is what fills editorSheet_, and it stores an EditorSheet, so the cast holds.
    auto* sheet = static_cast<EditorSheet*>(editorSheet_.data());
    if (!sheet) return;
    // The request may be answered later, after the sheet or the editor has been destroyed. The
    // guarded pointers become null then and the callbacks do nothing.
    QPointer<EditorSheet> guard(sheet);
    const QPointer<QWidget> editor(editor_);
    // The closer gets two ways to go on: the first closes the sheet for good, the second passes
    // the question to the editor itself.
    closer_.request(
        editor_.data(),
        [guard] {
            if (guard) guard->closeNow();
        },
        [editor] {
            // Any other editor is asked the way the user asks it: its exit command (Escape) runs
            // its closing rule, and one that takes no Escape leaves it to the sheet, which closes.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            if (editor) QCoreApplication::sendEvent(editor.data(), &escape);
        });
}

QString FastReviewView::progressText() const { return progressLine_->text(); }
QString FastReviewView::groupTitleText() const { return title_->text(); }
QString FastReviewView::groupTotalText() const { return total_->text(); }
QString FastReviewView::ownerText() const { return owner_->text(); }
QString FastReviewView::confidenceText() const { return confidence_->text(); }
QString FastReviewView::completionText() const { return completionText_->text(); }
// The stack shows one page at a time, so of these three tests exactly one holds after a render.
bool FastReviewView::loadingShown() const { return stack_->currentWidget() == loading_; }
bool FastReviewView::groupShown() const { return stack_->currentWidget() == group_; }
bool FastReviewView::completionShown() const { return stack_->currentWidget() == completion_; }

}  // namespace wexlet
