/*
 * Edits one category mapping in a form and lists the stored mappings of the profile's country
 * below it. mapping_ is the working copy: typing writes into it, showMapping writes it back to the
 * widgets, and save passes a copy to the Store. The work percentage is the exception, because its
 * text stays in the field until save parses it, so edit and startNew have to set that field
 * themselves. The table is filled from the Store and not from the form, and is refreshed when the
 * Store signals a data change.
 */
#include "settings/CategoryHierarchyView.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>

#include "kit/WindowContent.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "settings/SettingsHub.hpp"
#include "platform/SymbolIcons.hpp"
#include "transactions/TagEntryField.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {

namespace MappingModel {

CategoryMapping fresh(Country country, Date today) {
    CategoryMapping mapping;
    mapping.country = country;
    // The profile country's own year: a UK profile on 1 May 2025 is in the year from 6 April 2025.
    mapping.year = LocalJurisdiction(country).year(today);
    return mapping;
}

// A default-constructed result means refusal, while valid without a value means the field was left
// empty. "+7" and "007" both give 7; "-5", "101", "7.5" and " 7" are refused.
Percent percent(const std::string& text) {
    if (text.empty()) return {true, std::nullopt};
    std::size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    // A sign with no digit after it is not a number.
    if (at == text.size()) return {};
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return {};
        // Capping at 1000 keeps any length of input from overflowing, and a capped value stays
        // capped, so it is still refused below: "99999" runs 9, 99, 999, 1000, 1000.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1000);
    }
    if (text[0] == '-') value = -value;
    // The sign is applied before the range test, so "-0" passes as 0.
    if (value < 0 || value > 100) return {};
    return {true, value};
}

std::string percentText(const CategoryMapping& mapping) {
    return mapping.defaultWorkPercent ? std::to_string(*mapping.defaultWorkPercent) : std::string();
}

std::vector<CategoryMapping> listed(const WorkflowData& workflow, Country country) {
    std::vector<CategoryMapping> shown;
    for (const CategoryMapping& mapping : workflow.mappings)
        if (mapping.country == country) shown.push_back(mapping);
    return shown;
}

bool canSave(const CategoryMapping& mapping) {
    return !mapping.tag.empty() && !mapping.functional.empty() && !mapping.taxCategory.empty();
}

void save(WorkflowData& workflow, const CategoryMapping& mapping) {
    // A negative index means that no stored mapping has this id. Saving the same working copy
    // twice therefore updates one entry instead of adding a second.
    const auto at = workflow.mappings.index_if([&](const CategoryMapping& m) { return m.id == mapping.id; });
    if (at < 0)
        workflow.mappings.push_back(mapping);
    else
        workflow.mappings.set(std::size_t(at), mapping);
}

std::string groupText(const CategoryMapping& mapping) { return mapping.parent + " / " + mapping.taxCategory; }

}  // namespace MappingModel

void MappingListModel::setRows(std::vector<CategoryMapping> rows) {
    // The rows must be swapped between the two reset calls, so that attached views drop their old
    // indexes and read the row count again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// In a table no cell has children, so a valid parent gets zero rows and columns. The last
// enumerator, columns, is the column count: the five real columns run from 0 to 4.
int MappingListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int MappingListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Column::columns; }

QVariant MappingListModel::data(const QModelIndex& index, int role) const {
    // An index past the end of the current rows gets an empty value instead of reading outside the
    // vector.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const CategoryMapping& mapping = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case Column::tag: return qs(mapping.tag);
                case Column::functional: return qs(mapping.functional);
                case Column::group: return qs(MappingModel::groupText(mapping));
                // QString::number adds no group separator, so the year reads 2025 and not 2,025.
                case Column::year: return QString::number(mapping.year);
                case Column::edit: return QStringLiteral("Edit");
            }
            return {};
        case Qt::FontRole:
            if (index.column() == Column::tag) {
                QFont bold = QApplication::font();
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::DecorationRole:
            // The chevrons between tag, functional category and group.
            if (index.column() == Column::functional || index.column() == Column::group)
                return SymbolIcons::pixmap("chevron.right", 12, QApplication::palette().color(QPalette::PlaceholderText));
            return {};
        case Qt::TextAlignmentRole:
            // The alignment goes into the QVariant as a plain int, hence the cast of the combined
            // flags.
            if (index.column() == Column::year) return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default: return {};
    }
}

namespace {

// Draws the "Edit" cell as a button; the view's click on that column is the press.
class ButtonCell final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionButton button;
        // The button is drawn smaller than its cell, which leaves a gap between neighbouring rows:
        // a cell of 100 by 30 gets a button of 92 by 24.
        button.rect = option.rect.adjusted(4, 3, -4, -3);
        button.text = index.data().toString();
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* widget = option.widget;
        // The option may carry no widget; the application's style then stands in.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The extra 32 and 14 include the 8 and 6 that paint takes off as margin, so 24 and 8
        // remain around the text. The column is sized to its contents and depends on this hint.
        const QSize text = option.fontMetrics.size(Qt::TextSingleLine, index.data().toString());
        return {text.width() + 32, text.height() + 14};
    }
};

}  // namespace

CategoryHierarchyView::CategoryHierarchyView(LibraryEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      mapping_(MappingModel::fresh(environment.store.setup().country, ContentModel::localToday())) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(18);
    column->addWidget(styledLabel("Tag → Functional category → Local tax mapping", TextStyle::headline, this, QFont::DemiBold));
    QLabel* caution = styledLabel("These are organisational mappings, never automatic deduction decisions. Transaction "
                                  "allocations override tag defaults.",
                                  TextStyle::body, this);
    makeSecondary(caution);
    column->addWidget(caution);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Makes a line edit bound to one text member of mapping_, with the member pointer choosing
    // which. textEdited fires for the user's typing only, so setText in showMapping does not come
    // back through here. save_ does not exist yet at this point; the handler reaches it through
    // `this`, long after the constructor has created it.
    const auto textField = [this, form](const char* label, std::string CategoryMapping::* member) {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
            mapping_.*member = text.toStdString();
            save_->setEnabled(MappingModel::canSave(mapping_));
        });
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    // The tag has its own entry widget instead of a plain line edit, so it repeats by hand the
    // wiring that textField does.
    tagEntry_ = new TagEntryField(environment_.store, "User tag", this);
    tag_ = tagEntry_->lineEdit();
    connect(tagEntry_, &TagEntryField::textEdited, this, [this](const QString& text) {
        mapping_.tag = text.toStdString();
        save_->setEnabled(MappingModel::canSave(mapping_));
    });
    form->addRow(QStringLiteral("User tag"), tagEntry_);
    functional_ = textField("Functional category", &CategoryMapping::functional);
    parent_ = textField("Parent group", &CategoryMapping::parent);
    taxCategory_ = textField("Local tax category", &CategoryMapping::taxCategory);
    country_ = new QComboBox(this);
    // Items are added in the order of SettingsModel::countries(), so the picked index can be used
    // directly in that list. Keep the two in the same order.
    for (const Country c : SettingsModel::countries()) country_->addItem(qs(std::string(enumText(c))));
    // Picking a country changes nothing but the country; the effective year stays as it was.
    connect(country_, &QComboBox::activated, this,
            [this](int index) { mapping_.country = SettingsModel::countries()[std::size_t(index)]; });
    form->addRow(QStringLiteral("Country"), country_);
    year_ = new QLineEdit(this);
    year_->setValidator(new QIntValidator(year_));
    connect(year_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        // The year is read by the rules of the user's locale. Text that does not parse, such as an
        // emptied field, leaves the last good year in mapping_, and that year is what a save would
        // store.
        const int year = QLocale().toInt(text, &ok);
        if (ok) mapping_.year = year;
    });
    form->addRow(QStringLiteral("Effective year"), year_);
    source_ = textField("Source / version", &CategoryMapping::source);
    percent_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Default work allocation % (optional)"), percent_);
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    new_ = new QPushButton(QStringLiteral("New mapping"), this);
    connect(new_, &QPushButton::clicked, this, &CategoryHierarchyView::startNew);
    save_ = new QPushButton(QStringLiteral("Save mapping"), this);
    connect(save_, &QPushButton::clicked, this, &CategoryHierarchyView::save);
    buttons->addWidget(new_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    rows_ = new MappingListModel(this);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("mappings"));
    list_->setModel(rows_);
    // A view does not take ownership of a delegate, so the list is made its parent to have it
    // deleted in time.
    list_->setItemDelegateForColumn(MappingListModel::edit, new ButtonCell(list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setShowGrid(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->hide();
    // Fitting to contents is the default for the whole header and remains in force for the year
    // and the button; the loop then overrides it for three columns.
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The names share the row's width, cut at their end where they are longer.
    for (const int named : {MappingListModel::tag, MappingListModel::functional, MappingListModel::group})
        list_->horizontalHeader()->setSectionResizeMode(named, QHeaderView::Stretch);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The button is only painted, so a click anywhere in its cell counts as a press.
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == MappingListModel::edit) edit(index.row());
    });
    column->addWidget(list_);
    column->addStretch(1);
    growWithContent(list_);

    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &CategoryHierarchyView::refreshList);
    showMapping();
    refreshList();
}

void CategoryHierarchyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Returning here keeps a country picked in the form through that.
    if (event->spontaneous()) return;
    // Each appearance starts from the profile's country, whatever was picked before.
    mapping_.country = environment_.store.setup().country;
    showMapping();
    // The list is filtered by the profile's country, so it is read again along with the form.
    refreshList();
}

void CategoryHierarchyView::showMapping() {
    // Fields are written only when they differ, because setText moves the cursor to the end and
    // clears the field's undo history.
    if (tagEntry_->text() != mapping_.tag) tagEntry_->setText(mapping_.tag);
    for (const auto& [edit, text] : {std::pair{functional_, &mapping_.functional},
                                     std::pair{parent_, &mapping_.parent}, std::pair{taxCategory_, &mapping_.taxCategory},
                                     std::pair{source_, &mapping_.source}})
        if (edit->text().toStdString() != *text) edit->setText(qs(*text));
    {
        // Selecting the country from code should not look like a change to anyone listening to the
        // picker.
        const QSignalBlocker quiet(country_);
        const auto& all = SettingsModel::countries();
        country_->setCurrentIndex(int(std::find(all.begin(), all.end(), mapping_.country) - all.begin()));
    }
    // Plain digits: a year shown with a thousands separator reads as an amount.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Written without comparing first, so text that did not parse gives way to the year mapping_
    // really holds.
    year_->setText(locale.toString(qlonglong(mapping_.year)));
    // The setText calls above do not emit textEdited, so the button's state has to be worked out
    // here too.
    save_->setEnabled(MappingModel::canSave(mapping_));
}

// The filter is the profile's country and not the one picked in the form, so a mapping saved for
// another country does not show up in this list.
void CategoryHierarchyView::refreshList() {
    const AppData& data = environment_.store.data();
    rows_->setRows(MappingModel::listed(data.workflowOrDefault(), environment_.store.setup().country));
}

void CategoryHierarchyView::edit(int row) {
    if (row < 0 || row >= int(rows_->rows().size())) return;
    // The copy brings the stored id with it, which is how a later save finds the entry to replace.
    // Unsaved changes in the form are lost.
    mapping_ = rows_->rows()[std::size_t(row)];
    percent_->setText(qs(MappingModel::percentText(mapping_)));
    showMapping();
}

void CategoryHierarchyView::startNew() {
    // Replaces the whole working copy, so whatever was typed and not saved is gone.
    mapping_ = MappingModel::fresh(environment_.store.setup().country, ContentModel::localToday());
    percent_->clear();
    showMapping();
}

void CategoryHierarchyView::save() {
    // The disabled button stops clicks only; this method is public and can be called directly.
    if (!MappingModel::canSave(mapping_)) return;
    const MappingModel::Percent allocation = MappingModel::percent(percent_->text().toStdString());
    // A refused percentage stores nothing and leaves the form as it is, so the text can be
    // corrected and saved again.
    if (!allocation.valid) {
        environment_.store.setError(std::string(MappingModel::allocationRefusal));
        return;
    }
    mapping_.defaultWorkPercent = allocation.value;
    // The change below refers to this local copy by reference and must therefore run before this
    // function returns. mapping_ stays in the form afterwards, ready for further edits of the same
    // entry.
    const CategoryMapping saved = mapping_;
    environment_.store.changeWorkflow("Save category mapping",
                                      [&](WorkflowData& workflow) { MappingModel::save(workflow, saved); });
}

}  // namespace wexlet
