/*
 * Draws one framed section per owner with that owner's sources inside, and turns the buttons into
 * changes of the library. Handlers do not touch the drawn sections themselves: they ask the store
 * for a change, and its dataChanged signal leads to refresh, which compares the library with
 * shown_ and calls rebuild only when they differ. shown_ must therefore describe exactly what is
 * on screen. Widgets are found again by object name, built from the owner's or source's id, so a
 * name may belong to only one live widget at a time.
 */
#include "settings/SourcesView.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <map>

#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/LibrarySteps.hpp"
#include "kit/ScrollPage.hpp"
#include "settings/SourceEditor.hpp"
#include "platform/SymbolIcons.hpp"

namespace wexlet {

namespace SourcesModel {

// The order here is the order in the type picker, and the first entry is its initial choice. The
// text is also what addOwner stores as the owner's kind, so changing an entry does not change
// owners already stored with the old text.
const std::vector<std::string>& ownerKinds() {
    static const std::vector<std::string> kinds{"Person", "Business", "Family", "Trust", "Other"};
    return kinds;
}

// Goes through all sources once per owner. With owners A and B and sources s1 of B, s2 of A and s3
// of B, the result is A with s2, then B with s1 and s3. An owner without sources still gets a
// section, while a source whose owner id matches no owner appears in none. The records are copied,
// so the result can be kept and compared after the library has moved on.
std::vector<Section> sections(const WorkflowData& workflow) {
    std::vector<Section> all;
    for (const OwnerEntity& owner : workflow.owners) {
        Section section{owner, {}};
        for (const FinancialSource& source : workflow.sources)
            if (source.ownerID == owner.id) section.sources.push_back(source);
        all.push_back(std::move(section));
    }
    return all;
}

std::string header(const OwnerEntity& owner) { return owner.name + " · " + owner.kind; }

// The source itself is excluded by id, so two sources with equal names can still be merged. For a
// EUR source of owner A, another EUR source of A qualifies; a USD source of A and a EUR source of
// B do not.
std::vector<FinancialSource> mergeTargets(const WorkflowData& workflow, const FinancialSource& source) {
    std::vector<FinancialSource> targets;
    for (const FinancialSource& other : workflow.sources)
        if (other.id != source.id && other.ownerID == source.ownerID && other.currency == source.currency)
            targets.push_back(other);
    return targets;
}

// Only prepares a record; the library is unchanged until the editor saves it. The check for no
// owners must come first, because front() on an empty list is undefined.
std::optional<FinancialSource> newSource(const WorkflowData& workflow, const UserSetup& setup) {
    if (workflow.owners.empty()) return std::nullopt;
    FinancialSource source;
    source.ownerID = workflow.owners.front().id;
    source.currency = setup.currency;
    return source;
}

// The comparison is exact, so a change of case alone, such as "anna" to "Anna", counts as a
// rename.
bool canRename(const OwnerEntity& owner, const std::string& name) { return !name.empty() && name != owner.name; }

}  // namespace SourcesModel

namespace {

// The source's own symbol when we can draw it; a card otherwise (the name is free text).
std::string sourceSymbol(const FinancialSource& source) {
    if (SymbolIcons::themeName(source.icon) || SymbolIcons::hasOwnDrawing(source.icon)) return source.icon;
    return "creditcard";
}

}  // namespace

// The heading, the add row and the list's container are built once here. Later redraws replace
// only what sections_ holds, so a half-typed new owner survives them.
SourcesView::SourcesView(LibraryEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(14);
    column->addWidget(styledLabel("People and sources", TextStyle::title3, this, QFont::Bold));
    QLabel* explanation = styledLabel("An owner identifies whose records they are. A source identifies the account or "
                                      "payslip provider. A workspace is a reusable view.",
                                      TextStyle::body, this);
    makeSecondary(explanation);
    column->addWidget(explanation);

    auto* row = new QHBoxLayout;
    owner_ = new QLineEdit(this);
    owner_->setPlaceholderText(QStringLiteral("Person / entity name"));
    owner_->setAccessibleName(QStringLiteral("Person / entity name"));
    row->addWidget(owner_, 1);
    row->addWidget(new QLabel(QStringLiteral("Type"), this));
    kind_ = new QComboBox(this);
    for (const std::string& kind : SourcesModel::ownerKinds()) kind_->addItem(qs(kind));
    kind_->setFixedWidth(180);
    row->addWidget(kind_);
    addOwner_ = new QPushButton(QStringLiteral("Add owner"), this);
    connect(addOwner_, &QPushButton::clicked, this, &SourcesView::addOwner);
    // Also runs when addOwner clears the field, which disables the button again after each
    // addition.
    connect(owner_, &QLineEdit::textChanged, this, [this] { addOwner_->setEnabled(!owner_->text().isEmpty()); });
    row->addWidget(addOwner_);
    addSource_ = new QPushButton(QStringLiteral("Add source"), this);
    // The owner and currency are taken from the store at the click, so the draft starts from the
    // current first owner.
    connect(addSource_, &QPushButton::clicked, this, [this] {
        if (auto source = SourcesModel::newSource(environment_.store.data().workflowOrDefault(), environment_.store.setup()))
            openEditor(*source);
    });
    row->addWidget(addSource_);
    column->addLayout(row);

    list_ = new QWidget(this);
    sections_ = new QVBoxLayout(list_);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(12);
    column->addWidget(list_);
    column->addStretch(1);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &SourcesView::refresh);
    // The field starts empty without having sent textChanged, so the button's first state has to
    // be set by hand.
    addOwner_->setEnabled(false);
    rebuild();
}

void SourcesView::addOwner() {
    const std::string name = owner_->text().toStdString();
    // The method is public and can be called without the button, so the empty name is checked here
    // as well.
    if (name.empty()) return;
    OwnerEntity owner;
    owner.name = name;
    owner.kind = kind_->currentText().toStdString();
    environment_.store.changeWorkflow("Add owner", [&](WorkflowData& workflow) { workflow.owners.push_back(owner); });
    // Cleared whether the step was accepted or refused; the kind keeps its last choice.
    owner_->clear();
}

void SourcesView::openEditor(const FinancialSource& source) {
    // One editor at a time: a request made while a sheet still exists is dropped. editor_ is a
    // QPointer and turns null by itself when the sheet is destroyed, which lets the next request
    // through.
    if (editor_) return;
    editor_ = new SourceEditor(environment_, source, window());
    editor_->open();
}

SourceEditor* SourcesView::editor() const { return editor_; }

// Gives null for an owner that has no section. The search relies on rebuild taking the names off
// retired widgets, which stay children of list_ until they are deleted.
QWidget* SourcesView::section(const UUID& owner) const {
    return list_->findChild<QWidget*>(QStringLiteral("owner:") + qs(owner.text()));
}

QWidget* SourcesView::sourceRow(const UUID& source) const {
    return list_->findChild<QWidget*>(QStringLiteral("source:") + qs(source.text()));
}

// A change elsewhere in the library, such as an edited transaction, costs one comparison and
// leaves the widgets, their focus and their typed text alone.
void SourcesView::refresh() {
    const WorkflowData& workflow = environment_.store.data().workflowOrDefault();
    addSource_->setEnabled(!workflow.owners.empty());
    // Any change of an owner or a source, the fields no row shows included, is drawn anew: the
    // rows carry the records their buttons act on.
    if (SourcesModel::sections(workflow) != shown_) rebuild();
}

void SourcesView::rebuild() {
    // What the user typed into a rename field survives a redraw while that owner's name stays.
    std::map<UUID, std::pair<std::string, QString>> typed;
    // Must run before the old widgets lose their names below and before shown_ is replaced, since
    // both are needed to find the fields. Each entry keeps the name the section was drawn with
    // beside the typed text. The method is called through this because the loop variable hides it.
    for (const auto& section : shown_)
        if (QWidget* widget = this->section(section.owner.id))
            if (auto* field = widget->findChild<QLineEdit*>(QStringLiteral("ownerName"));
                field && field->text().toStdString() != section.owner.name)
                typed[section.owner.id] = {section.owner.name, field->text()};

    // Later, not now: the button or menu whose step caused this redraw is still running.
    while (QLayoutItem* item = sections_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Deletion waits for the event loop, so the old section is hidden at once and every
            // name in it is cleared. Otherwise section() and sourceRow() could return a retired
            // widget instead of its replacement with the same id.
            old->hide();
            old->setObjectName(QString());
            for (QWidget* inner : old->findChildren<QWidget*>()) inner->setObjectName(QString());
            old->deleteLater();
        }
        // takeAt hands the layout item over to the caller. Deleting it does not delete the widget
        // it managed.
        delete item;
    }
    const WorkflowData& workflow = environment_.store.data().workflowOrDefault();
    addSource_->setEnabled(!workflow.owners.empty());
    const std::vector<SourcesModel::Section> built = SourcesModel::sections(workflow);
    for (const SourcesModel::Section& section : built) {
        auto* box = new QFrame(list_);
        box->setObjectName(QStringLiteral("owner:") + qs(section.owner.id.text()));
        box->setFrameShape(QFrame::StyledPanel);
        auto* stack = new QVBoxLayout(box);
        stack->setSpacing(6);
        stack->addWidget(nameLabel(SourcesModel::header(section.owner), TextStyle::headline, box, 0, QFont::DemiBold));
        for (const FinancialSource& source : section.sources) {
            auto* row = new QWidget(box);
            row->setObjectName(QStringLiteral("source:") + qs(source.id.text()));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel(row);
            icon->setPixmap(SymbolIcons::pixmap(sourceSymbol(source), 16, tagTint(source.color), devicePixelRatioF()));
            line->addWidget(icon);
            // The name takes the row's room, wrapping only where the row is too narrow for it.
            line->addWidget(nameLabel(source.name, TextStyle::body, row), 1);
            QLabel* type = nameLabel(source.type, TextStyle::body, row);
            makeSecondary(type);
            line->addWidget(type);
            if (source.archived) line->addWidget(styledLabel("Archived", TextStyle::caption, row));
            auto* edit = new QPushButton(QStringLiteral("Edit"), row);
            edit->setObjectName(QStringLiteral("edit"));
            // The source as the library holds it now, not as it was when this row was drawn.
            connect(edit, &QPushButton::clicked, this, [this, id = source.id] {
                // The handler holds the id rather than the record, because source refers into
                // built, which ends with this call. If the source has gone from the library, the
                // click does nothing.
                const WorkflowData& now = environment_.store.data().workflowOrDefault();
                if (const FinancialSource* current = now.sources.find_if([&](const FinancialSource& s) { return s.id == id; }))
                    openEditor(*current);
            });
            line->addWidget(edit);
            auto* merge = new QPushButton(QStringLiteral("Merge into"), row);
            merge->setObjectName(QStringLiteral("mergeInto"));
            auto* menu = new QMenu(merge);
            // Filled as it opens, from the library as it is then.
            connect(menu, &QMenu::aboutToShow, this, [this, menu, id = source.id] {
                // Without this, each opening would add the targets once more. The menu stays empty
                // when the source has gone or has no matching target.
                menu->clear();
                const WorkflowData& now = environment_.store.data().workflowOrDefault();
                const FinancialSource* current = now.sources.find_if([&](const FinancialSource& s) { return s.id == id; });
                if (!current) return;
                for (const FinancialSource& target : SourcesModel::mergeTargets(now, *current)) {
                    // The action can fire after this handler has returned, so it carries copies of
                    // both records instead of the pointer into the library.
                    const FinancialSource merged = *current;
                    menu->addAction(literal(target.name), this,
                                    [this, merged, target] { environment_.store.mergeSource(merged, target, [](bool) {}); });
                }
            });
            merge->setMenu(menu);
            line->addWidget(merge);
            stack->addWidget(row);
        }
        auto* rename = new QHBoxLayout;
        auto* name = new QLineEdit(box);
        name->setObjectName(QStringLiteral("ownerName"));
        name->setPlaceholderText(QStringLiteral("Owner name"));
        name->setAccessibleName(QStringLiteral("Owner name"));
        const auto kept = typed.find(section.owner.id);
        // Typed text is kept only if the stored name is still the one it was typed against. With
        // "Ann" stored and "Anna B" typed, adding a source keeps "Anna B"; once the owner is
        // stored as "Anna", the field shows "Anna" instead.
        const bool keep = kept != typed.end() && kept->second.first == section.owner.name;
        name->setText(keep ? kept->second.second : qs(section.owner.name));
        auto* button = new QPushButton(QStringLiteral("Rename owner"), box);
        button->setObjectName(QStringLiteral("renameOwner"));
        const OwnerEntity owner = section.owner;
        // Compares against the name as drawn. That stays right because a changed owner leads to a
        // redraw with new handlers.
        const auto enable = [button, name, owner] {
            button->setEnabled(SourcesModel::canRename(owner, name->text().toStdString()));
        };
        connect(name, &QLineEdit::textChanged, button, enable);
        // The text was set before the signal was connected, so the button's state is worked out
        // once here. Text kept from before the redraw enables it straight away.
        enable();
        connect(button, &QPushButton::clicked, this, [this, name, id = owner.id] {
            const std::string newName = name->text().toStdString();
            environment_.store.changeWorkflow("Rename owner", [&](WorkflowData& workflow) {
                // The position is looked up inside the change, by id, since the owner may have
                // moved or gone since the section was drawn. A negative index means it was not
                // found, and nothing is renamed.
                const auto at = workflow.owners.index_if([&](const OwnerEntity& o) { return o.id == id; });
                if (at >= 0) workflow.owners.edit(std::size_t(at)).name = newName;
            });
        });
        rename->addWidget(name, 1);
        rename->addWidget(button);
        stack->addLayout(rename);
        sections_->addWidget(box);
    }
    // Stored last, because the start of this method needs the previous value to read the old
    // rename fields.
    shown_ = built;
}

}  // namespace wexlet
