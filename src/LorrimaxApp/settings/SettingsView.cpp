/*
 * Shows the business profile, the storage actions and one transaction preference as three panels.
 * The business fields work on a draft: widgets write into draft_, while base_ keeps the stored
 * profile the draft started from, and only save passes the draft to the store. When the library
 * changes, follow rebases the draft on the new data, whereas showing the screen again loads it
 * afresh. The storage buttons and the preference switch act at once and bypass the draft.
 */
#include "settings/SettingsView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "FormParts.hpp"
#include "kit/DayPicker.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "kit/ScrollPage.hpp"
#include "platform/SymbolIcons.hpp"

namespace wexlet {

namespace BusinessSettings {

// The label is what the picker shows and the value is what is stored, so "Non-cash — unsupported
// preparation" is saved as plain "Non-cash". Changing a value here would leave profiles saved with
// the old one without a matching item.
const std::vector<Option>& basisOptions() {
    static const std::vector<Option> options{{"Cash", "Cash"}, {"Non-cash — unsupported preparation", "Non-cash"}};
    return options;
}

const std::vector<Option>& frequencyOptions() {
    static const std::vector<Option> options{{"Quarterly", "Quarterly"},
                                             {"Monthly — unsupported preparation", "Monthly"},
                                             {"Annual — unsupported preparation", "Annual"}};
    return options;
}

std::string workspaceLine(const BusinessProfile& business) { return "Business workspace: " + business.workspace; }

// A date format outside the three known ones is shown as it is written. With currency "GBP", the
// UK and "dd/MM/yyyy" the line reads "Currency: GBP • British day/month date input".
std::string preferencesLine(const UserSetup& setup) {
    const char* people = "Australian";
    switch (setup.country) {
        case Country::australia: people = "Australian"; break;
        case Country::canada: people = "Canadian"; break;
        case Country::uk: people = "British"; break;
        case Country::us: people = "American"; break;
    }
    std::string order;
    if (setup.dateFormat == "dd/MM/yyyy")
        order = "day/month";
    else if (setup.dateFormat == "MM/dd/yyyy")
        order = "month/day";
    else if (setup.dateFormat == "yyyy-MM-dd")
        order = "year-month-day";
    else
        order = setup.dateFormat;
    return "Currency: " + setup.currency + " • " + people + " " + order + " date input";
}

// The member pointers are what names the fields to the merge, so a field that becomes editable in
// the form has to be added here too.
BusinessProfile rebase(const BusinessProfile& draft, const BusinessProfile& base, const BusinessProfile& stored) {
    using B = BusinessProfile;
    return FormParts::rebased(draft, base, stored, &B::name, &B::abn, &B::registered, &B::registrationDate, &B::workspace,
                              &B::basis, &B::frequency, &B::reporting, &B::agent);
}

}  // namespace BusinessSettings

namespace {

QLabel* secondary(const std::string& text, TextStyle style, QWidget* parent) {
    QLabel* label = styledLabel(text, style, parent);
    makeSecondary(label);
    return label;
}

QComboBox* optionPicker(const std::vector<BusinessSettings::Option>& options, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    for (const auto& option : options) picker->addItem(qs(option.label), qs(option.value));
    return picker;
}

// findData returns -1 for a value that no option has; the picker is then blank while the draft
// keeps its value, because only a user's choice writes to it.
void showOption(QComboBox* picker, const std::string& value) {
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(picker->findData(qs(value)));
}

}  // namespace

SettingsView::SettingsView(LibraryEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(18);
    // The panels are built before load runs, because showDraft fills their widgets through
    // pointers it does not check.
    column->addWidget(businessPanel());
    column->addWidget(storagePanel());
    column->addWidget(preferencesPanel());
    column->addStretch(1);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &SettingsView::follow);
    load();
}

QWidget* SettingsView::businessPanel() {
    auto* panel = new Panel("Business / BAS",
                            "GST registration is shared with your profile. Confirm the registration date and reporting "
                            "basis here.",
                            this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // Builds one row whose editor is bound to a text member of the profile. The member pointer is
    // applied to draft_ at each edit, so the binding stays valid when draft_ is assigned as a
    // whole.
    const auto textField = [this, panel, form](const char* label, std::string BusinessProfile::* member) {
        auto* edit = new QLineEdit(panel);
        // textEdited reports typing only, not setText, so filling the fields in showDraft does not
        // write back into the draft.
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) { draft_.*member = text.toStdString(); });
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    name_ = textField("Business name", &BusinessProfile::name);
    abn_ = textField("ABN", &BusinessProfile::abn);
    workspace_ = nameLabel("", TextStyle::body, panel);
    makeSecondary(workspace_);
    form->addRow(workspace_);
    registered_ = new QCheckBox(QStringLiteral("GST registered"), panel);
    connect(registered_, &QCheckBox::toggled, this, [this](bool on) { draft_.registered = on; });
    form->addRow(registered_);
    registrationDate_ = new DayPicker(panel);
    registrationDate_->setDateForm(environment_.store.setup().dateFormat);
    connect(registrationDate_, &DayPicker::dayCommitted, this, [this](Date day) { draft_.registrationDate = day; });
    form->addRow(QStringLiteral("Registration date"), registrationDate_);
    basis_ = optionPicker(BusinessSettings::basisOptions(), panel);
    // The stored value comes from the item's data; the visible text may carry an added remark.
    connect(basis_, &QComboBox::activated, this, [this] { draft_.basis = basis_->currentData().toString().toStdString(); });
    form->addRow(QStringLiteral("Accounting basis"), basis_);
    frequency_ = optionPicker(BusinessSettings::frequencyOptions(), panel);
    connect(frequency_, &QComboBox::activated, this,
            [this] { draft_.frequency = frequency_->currentData().toString().toStdString(); });
    form->addRow(QStringLiteral("Reporting frequency"), frequency_);
    reporting_ = textField("BAS reporting method (only Simpler BAS supported)", &BusinessProfile::reporting);
    agent_ = textField("Tax / BAS agent", &BusinessProfile::agent);
    panel->content()->addLayout(form);
    panel->content()->addWidget(secondary("Automatic preparation supports quarterly cash-basis Simpler BAS. Non-cash and "
                                          "other methods require invoice-led reconciliation outside this version.",
                                          TextStyle::caption, panel));
    save_ = new QPushButton(QStringLiteral("Save business settings"), panel);
    connect(save_, &QPushButton::clicked, this, &SettingsView::save);
    panel->content()->addWidget(save_, 0, Qt::AlignLeft);
    return panel;
}

QWidget* SettingsView::storagePanel() {
    auto* panel = new Panel("Privacy & storage", "", this);
    QVBoxLayout* items = panel->content();
    auto* local = new QHBoxLayout;
    auto* shield = new QLabel(panel);
    shield->setPixmap(SymbolIcons::pixmap("lock.shield", 16, palette().color(QPalette::WindowText), devicePixelRatioF()));
    local->addWidget(shield);
    local->addWidget(styledLabel("Local-only storage. No financial data is transmitted.", TextStyle::body, panel), 1);
    items->addLayout(local);
    items->addWidget(styledLabel(
        "Cloud sync is not enabled in this version. Receipt capture models are ready for a future companion.",
        TextStyle::body, panel));
    restore_ = new QPushButton(QStringLiteral("Restore backup…"), panel);
    connect(restore_, &QPushButton::clicked, this, [this] { environment_.store.chooseBackupRestore(); });
    items->addWidget(restore_, 0, Qt::AlignLeft);
    items->addWidget(styledLabel("Deletion recovery points are in Settings ▸ Recovery.", TextStyle::caption, panel));
    libraryPath_ = styledLabel(environment_.store.root().string(), TextStyle::caption, panel);
    libraryPath_->setObjectName(QStringLiteral("libraryPath"));
    libraryPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    items->addWidget(libraryPath_);
    auto* buttons = new QHBoxLayout;
    backup_ = new QPushButton(QStringLiteral("Back up library…"), panel);
    connect(backup_, &QPushButton::clicked, this, [this] { environment_.store.backup(); });
    showLibrary_ = new QPushButton(QStringLiteral("Show managed library"), panel);
    connect(showLibrary_, &QPushButton::clicked, this, [this] { environment_.desktop.openFolder(environment_.store.root()); });
    buttons->addWidget(backup_);
    buttons->addWidget(showLibrary_);
    buttons->addStretch(1);
    items->addLayout(buttons);
    items->addWidget(secondary("Backups contain sensitive financial data and original evidence. Store them securely.",
                               TextStyle::caption, panel));
    return panel;
}

QWidget* SettingsView::preferencesPanel() {
    auto* panel = new Panel("Transaction preferences", "", this);
    QVBoxLayout* items = panel->content();
    AppPreferences& preferences = environment_.preferences;
    suggest_ = new QCheckBox(QStringLiteral("Suggest applying tags and status to matching merchants"), panel);
    suggest_->setChecked(PreferenceKeys::suggestMerchantBatch.read(preferences));
    // The switch takes effect at once, without the save button.
    connect(suggest_, &QCheckBox::toggled, this,
            [&preferences](bool on) { preferences.setFlag(PreferenceKeys::suggestMerchantBatch.key, on); });
    // The switch is the context as well as the target, so the connection ends with it. An empty
    // key names no single preference and therefore also leads to a fresh read.
    connect(&preferences, &AppPreferences::changed, suggest_, [this, &preferences](const QString& key) {
        if (!key.isEmpty() && key != QLatin1String(PreferenceKeys::suggestMerchantBatch.key)) return;
        const QSignalBlocker quiet(suggest_);
        suggest_->setChecked(PreferenceKeys::suggestMerchantBatch.read(preferences));
    });
    items->addWidget(suggest_);
    preferences_ = styledLabel("", TextStyle::body, panel);
    items->addWidget(preferences_);
    items->addWidget(secondary("Open the app with --demo to use a separate synthetic library.", TextStyle::caption, panel));
    return panel;
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; loading then would throw away unsaved edits. A show made by the program itself
    // starts from the stored profile again.
    if (!event->spontaneous()) load();
}

// Draft and base become equal, so the form starts without edits and unsaved input is dropped.
void SettingsView::load() {
    draft_ = environment_.store.data().business;
    base_ = draft_;
    showDraft();
}

// The merge needs the base the edits started from, so base_ may move to the stored profile only
// after it. With the order reversed, the merge could not tell a field the user edited from one
// changed in the library.
void SettingsView::follow() {
    const BusinessProfile& stored = environment_.store.data().business;
    draft_ = BusinessSettings::rebase(draft_, base_, stored);
    base_ = stored;
    showDraft();
}

void SettingsView::showDraft() {
    // setText moves the cursor to the end and clears the undo history, so a field is touched only
    // when its text differs. This matters because follow can come here while the user is typing.
    for (const auto& [edit, text] : {std::pair{name_, &draft_.name}, std::pair{abn_, &draft_.abn},
                                     std::pair{reporting_, &draft_.reporting}, std::pair{agent_, &draft_.agent}})
        if (edit->text().toStdString() != *text) edit->setText(qs(*text));
    workspace_->setText(qs(BusinessSettings::workspaceLine(draft_)));
    {
        // Unlike textEdited and activated, toggled fires for changes made by code too.
        const QSignalBlocker quiet(registered_);
        registered_->setChecked(draft_.registered);
    }
    registrationDate_->setDay(draft_.registrationDate);
    showOption(basis_, draft_.basis);
    showOption(frequency_, draft_.frequency);
    // This line comes from the setup, not the draft, and so follows a country change without a
    // save here.
    preferences_->setText(qs(BusinessSettings::preferencesLine(environment_.store.setup())));
}

bool SettingsView::save() {
    // A refusal is in the Store's error, which the window shows; the draft keeps the edits.
    if (!environment_.store.saveBusiness(draft_)) return false;
    // From here on the stored profile is what edits are measured against. A refused save returns
    // earlier and leaves base_ as it was.
    base_ = environment_.store.data().business;
    return true;
}

// Runs close at once when there is nothing to lose. Otherwise close runs only after a save that
// succeeded or an explicit discard; in the remaining cases it is not called and the caller has to
// leave the form open.
void SettingsView::requestClose(std::function<void()> close) {
    if (!dirty()) {
        close();
        return;
    }
    const auto answer = environment_.store.panels().alert(
        Alert{BusinessSettings::closeQuestion, "Your changes have not been saved.", {"Save", "Discard", "Keep editing"}, 2, 0});
    // The answer is the button's position, 0 for "Save" and 1 for "Discard". The short-circuit
    // makes save run only for 0.
    if ((answer == std::size_t{0} && save()) || answer == std::size_t{1}) close();
}

}  // namespace wexlet
