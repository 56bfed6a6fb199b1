/*
 * Edits how one transaction is split into labelled amounts with a work percentage. The working
 * list is lines_, which starts from the draft's allocations; add() and remove() change it and then
 * call render(), which redraws the rows and the summary line from it. The editor receives the list
 * at save(), and the "Save allocations" button emits finished(true) after that succeeds. sheet()
 * wraps the view in a dialog, turns finished into accept or reject, and uses holdsInput() to
 * decide whether leaving needs a question.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "transactions/MerchantClassificationView.hpp"
#include "kit/Sheet.hpp"
#include "kit/WrappingLabel.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TransactionEditor.hpp"
#include "transactions/TransactionInspector.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

AllocationView::AllocationView(LibraryEnvironment& environment, TransactionEditor& editor, QWidget* parent)
    : QWidget(parent), environment_(environment), editor_(editor), lines_(editor.draft.allocations) {
    setObjectName(QStringLiteral("allocationView"));
    setFixedWidth(680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // "Split " and the merchant's name: two lines at most, cut at the end of the second.
    title_ = nameLabel("", TextStyle::title2, this, 2, QFont::Bold);
    column->addWidget(title_);
    rule_ = styledLabel("", TextStyle::body, this);
    rule_->setWordWrap(true);
    column->addWidget(rule_);
    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(200);
    scroll->setWidgetResizable(true);
    list_ = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list_);
    // Keeps a short list of lines at the top of the scroll area instead of spread over its height.
    // render() casts this layout back to QVBoxLayout, so its type has to stay the same.
    rows->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    column->addWidget(scroll);

    auto* entry = new QHBoxLayout;
    label_ = new QLineEdit(this);
    label_->setPlaceholderText(QStringLiteral("Line item"));
    label_->setAccessibleName(label_->placeholderText());
    amount_ = new QLineEdit(this);
    amount_->setPlaceholderText(QStringLiteral("Amount"));
    amount_->setAccessibleName(amount_->placeholderText());
    amount_->setFixedWidth(90);
    percent_ = new QSpinBox(this);
    // The spin box bounds the share, so add() receives a whole number from 0 to 100 from this
    // sheet.
    percent_->setRange(0, 100);
    percent_->setValue(100);
    percent_->setSuffix(QStringLiteral("%"));
    percent_->setAccessibleName(QStringLiteral("Work percentage"));
    auto* addButton = new QPushButton(QStringLiteral("Add"), this);
    entry->addWidget(label_, 1);
    entry->addWidget(amount_);
    entry->addWidget(percent_);
    entry->addWidget(addButton);
    column->addLayout(entry);
    allocated_ = styledLabel("", TextStyle::body, this);
    column->addWidget(allocated_);
    failure_ = failureLine(TextStyle::callout, this);
    column->addWidget(failure_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* save = new QPushButton(QStringLiteral("Save allocations"), this);
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(save);
    column->addLayout(buttons);

    connect(addButton, &QPushButton::clicked, this, [this] {
        // The texts are cleared after a successful add alone, so a refused entry stays to be
        // corrected. The percentage keeps its value for the next line.
        if (add(label_->text().toStdString(), amount_->text().toStdString(), percent_->value())) {
            label_->clear();
            amount_->clear();
        }
    });
    // Return in the entry row adds its line, never saves the sheet.
    for (QLineEdit* field : {label_, amount_}) connect(field, &QLineEdit::returnPressed, addButton, &QPushButton::click);
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(false); });
    connect(save, &QPushButton::clicked, this, [this] {
        // The local button pointer is also named save and hides the method, hence the explicit
        // this.
        if (this->save()) emit finished(true);
    });
    render();
}

bool AllocationView::add(const std::string& label, const std::string& amount, int percent) {
    try {
        // SplitModel::line() throws when it refuses the entry. It runs before push_back, so a
        // refusal leaves lines_ as it was and the catch shows the reason.
        lines_.push_back(SplitModel::line(label, amount, percent));
    } catch (const std::exception& error) {
        // The sheet's own line says it; the window's alert does not repeat it.
        failure_->setText(QString::fromUtf8(error.what()));
        failure_->show();
        return false;
    }
    failure_->hide();
    render();
    return true;
}

void AllocationView::remove(const UUID& id) {
    // Removes by id, not by position; an id that matches no line leaves the list unchanged.
    std::erase_if(lines_, [&](const Allocation& line) { return line.id == id; });
    render();
}

bool AllocationView::save() {
    // The editor decides whether the lines are acceptable. On a refusal lines_ is untouched and
    // the editor's own sentence is shown, so the user can go on editing.
    if (editor_.saveAllocations(lines_)) {
        failure_->hide();
        return true;
    }
    failure_->setText(qs(editor_.failure));
    failure_->show();
    return false;
}

void AllocationView::render() {
    const Transaction& t = editor_.draft;
    title_->setText(qs(SplitModel::title(t)));
    rule_->setText(qs(SplitModel::rule(t)));
    allocated_->setText(qs(SplitModel::allocated(lines_, t.currency)));
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    // takeAt() hands over the layout item and returns null once the layout is empty. The row
    // widget is a child of list_, not of the item, so it must be deleted too or the old rows would
    // stay on screen.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Allocation& line : lines_) {
        auto* row = new QWidget(list_);
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->addWidget(new QLabel(qs(line.label), row));
        cells->addStretch(1);
        cells->addWidget(new QLabel(qs(Money::currency(line.amount, t.currency)), row));
        cells->addWidget(new QLabel(QString::number(line.workPercent) + QStringLiteral("% work"), row));
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(SymbolIcons::pixmap("minus.circle", 14, palette().color(QPalette::WindowText), 2.0)));
        remove->setAccessibleName(QStringLiteral("Remove line"));
        connect(remove, &QToolButton::clicked, this, [this, id = line.id] { this->remove(id); });
        cells->addWidget(remove);
        rows->addWidget(row);
    }
}

bool AllocationView::holdsInput() const {
    // Compares with the draft instead of keeping a changed flag: adding a line and removing it
    // again counts as no input. Text still in the entry row counts even though it is no line yet;
    // a changed percentage alone does not.
    return !(lines_ == editor_.draft.allocations) || !label_->text().isEmpty() || !amount_->text().isEmpty();
}

QString AllocationView::ruleText() const { return rule_->text(); }
QString AllocationView::allocatedText() const { return allocated_->text(); }
// isHidden() tells whether the line itself was hidden. isVisible() would also be false while the
// surrounding window is not shown.
QString AllocationView::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

Sheet* AllocationView::sheet(LibraryEnvironment& environment, TransactionEditor& editor, QWidget* parent) {
    auto* sheet = new Sheet(parent, QStringLiteral("split"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new AllocationView(environment, editor, sheet);
    column->addWidget(view);
    QObject::connect(view, &AllocationView::finished, sheet, [sheet](bool saved) { saved ? sheet->accept() : sheet->reject(); });
    // "Cancel", Escape and the close button keep lines added or typed here unless let go.
    sheet->guardInput(environment.store.panels(), [view] { return view->holdsInput(); }, SplitModel::discardQuestion,
                      SplitModel::discardDetail, SplitModel::discardButton);
    return sheet;
}

}  // namespace wexlet
