/*
 * Runs the local profile wizard: SetupModel holds the plain texts, option lists and checks, and
 * SetupView shows them as three stacked pages over one draft of the stored profile. load() copies
 * the profile into the draft, control handlers write single fields to it, and showDraft() carries
 * it back to the controls. Annual income is the exception: its text stays in the line edit until
 * save() hands it to SetupModel::finished(). setStep() and showStep() keep tabs, page and buttons
 * on the same step, and the store is written only from save(), on the last one.
 */
#include "settings/SetupView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "FormParts.hpp"
#include "kit/Kit.hpp"
#include "settings/LocalTaxInformationView.hpp"
#include "settings/SettingsHub.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace SetupModel {

// The position of a title is the step number used elsewhere: the tab value, the index in the page
// stack and the comparisons with 2 in forwardTitle(), showStep() and forward(). A step added or
// moved here has to be changed there too.
const std::vector<std::string>& steps() {
    static const std::vector<std::string> titles{"Country", "About you", "Finish"};
    return titles;
}
// The chosen text itself is stored in the draft, so a code spelled differently here would no
// longer match profiles saved before.
const std::vector<std::string>& currencies() {
    static const std::vector<std::string> codes{"AUD", "CAD", "GBP", "USD"};
    return codes;
}
const std::vector<std::string>& dateFormats() {
    static const std::vector<std::string> formats{"dd/MM/yyyy", "MM/dd/yyyy", "yyyy-MM-dd"};
    return formats;
}
const std::vector<std::string>& employments() {
    static const std::vector<std::string> kinds{"Employee", "Self-employed", "Business owner", "Retired", "Other"};
    return kinds;
}
const std::vector<std::string>& payFrequencies() {
    static const std::vector<std::string> frequencies{"Weekly", "Fortnightly", "Monthly", "Irregular"};
    return frequencies;
}

bool showsWelcome(bool editing, int step) { return !editing && step == 0; }

std::string title(bool editing, bool hasTransactions) {
    if (editing) return "Your local profile";
    return hasTransactions ? "Let’s set up your experience." : "A few details. Then your first import.";
}

std::string note(bool hasTransactions) {
    return hasTransactions ? "Your existing details are prefilled. Transactions, tags and tagging history are kept."
                           : "Records stay on this computer. You can change every setting later.";
}

std::string dismissTitle(bool editing) { return editing ? "Cancel" : "Set up later"; }

std::string forwardTitle(bool editing, int step) {
    if (step < 2) return "Continue";
    return editing ? "Save profile" : "Start organising";
}

// Works on its own copy and returns it. Example: an Australian draft with USD chosen by hand keeps
// USD when Australia is picked again, while another country overwrites both the currency and the
// date format with its defaults.
UserSetup countryChanged(UserSetup draft, Country country) {
    if (draft.country == country) return draft;
    const LocalJurisdiction local(country);
    draft.country = country;
    draft.currency = local.defaultCurrency();
    draft.dateFormat = local.defaultDateFormat();
    return draft;
}

// An income of 8500000 cents reads 85000.00; finished() parses the field's text back to cents on
// save.
std::string salaryText(std::int64_t cents) { return Money::plain(cents); }

std::string salaryTitle(Country country) {
    return country == Country::australia ? "Annual income before tax, excluding super (optional)"
                                         : "Annual income before tax (optional)";
}

std::string salaryCaption(Country country) {
    return country == Country::australia
               ? "Enter gross annual income excluding employer superannuation contributions, not your total salary "
                 "package."
               : "Enter gross income before income tax, excluding employer retirement contributions.";
}

std::string countryCaption(Country country) {
    return LocalJurisdiction(country).authority() +
           " terminology and local year boundaries. Records are organised in all four countries; automated statutory "
           "estimates are currently limited to the supported Australian resident rate years.";
}

std::string summary(const UserSetup& draft) {
    return std::string(enumText(draft.country)) + " · " + draft.currency + " · " +
           LocalJurisdiction(draft.country).authority();
}

// Takes the draft by value: a refusal discards the half-filled copy, and the caller's draft keeps
// its earlier income and completed flag. The caller has to test which alternative it got before
// reading a profile.
std::variant<UserSetup, std::string> finished(UserSetup draft, const std::string& salary) {
    std::int64_t cents = 0;
    // An empty field skips the parser and leaves 0 cents, since the income is optional. A text of
    // blanks is not empty and does reach the parser.
    if (!salary.empty()) {
        try {
            cents = Money::parse(salary);
        } catch (const AppError& error) {
            return std::string(error.what());
        }
    }
    draft.annualIncome = cents;
    // Zero passes and -1 cent is refused. The check comes before completed is set, so a negative
    // income never yields a finished profile.
    if (cents < 0) return std::string("Income must be non-negative.");
    draft.completed = true;
    return draft;
}

}  // namespace SetupModel

namespace {

QLabel* secondaryCaption(const std::string& text, QWidget* parent) {
    QLabel* label = styledLabel(text, TextStyle::caption, parent);
    makeSecondary(label);
    return label;
}

QFormLayout* formOf(QWidget* page) {
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

}  // namespace

// Builds the controls before load() and showStep() run at the end, as those two write to widgets
// of all three pages. The editing flag selects the sheet's name, its texts and whether the welcome
// header may appear.
SetupView::SetupView(LibraryEnvironment& environment, bool editing, QWidget* window)
    : Sheet(window, editing ? QStringLiteral("editProfile") : QStringLiteral("onboarding")),
      environment_(environment),
      editing_(editing) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(12);

    welcome_ = new BrandWelcome("Meet wexlet", "Your money, together.", environment_.preferences, this);
    column->addWidget(welcome_);
    title_ = styledLabel("", TextStyle::title2, this, QFont::Bold);
    column->addWidget(title_);
    note_ = styledLabel("", TextStyle::callout, this);
    makeSecondary(note_);
    column->addWidget(note_);

    std::vector<AccentTabs::Option> options;
    // Each tab carries its step number as text, 0 to 2, which the activated handler turns back
    // into a number for setStep().
    for (std::size_t i = 0; i < SetupModel::steps().size(); ++i)
        options.push_back({std::to_string(i), SetupModel::steps()[i]});
    tabs_ = new AccentTabs("Setup", options, this);
    tabs_->setAccessibleName(QStringLiteral("Setup"));
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { setStep(value.toInt()); });
    column->addWidget(tabs_);

    pages_ = new QStackedWidget(this);
    // The pages have to be added in the order of SetupModel::steps(), because showStep() selects a
    // page by step number.
    pages_->addWidget(countryStep());
    pages_->addWidget(aboutStep());
    pages_->addWidget(finishStep());
    column->addWidget(pages_, 1);

    // The failure line sits outside the page stack, so a refusal stays visible when the user goes
    // back to the page that caused it.
    failure_ = FormParts::failureLine(this);
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    dismiss_ = new QPushButton(qs(SetupModel::dismissTitle(editing_)), this);
    dismiss_->setAutoDefault(false);
    connect(dismiss_, &QPushButton::clicked, this, &QDialog::reject);
    guardTypedInput(environment_.store.panels(), SheetTexts::discardQuestion, SheetTexts::discardDetail,
                    SheetTexts::discardButton);
    buttons->addWidget(dismiss_);
    buttons->addStretch(1);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    back_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, [this] { setStep(step_ - 1); });
    buttons->addWidget(back_);
    forward_ = new QPushButton(this);
    forward_->setDefault(true);
    connect(forward_, &QPushButton::clicked, this, &SetupView::forward);
    buttons->addWidget(forward_);
    column->addLayout(buttons);

    // Stale figures of another library window must never reach this draft: only the header
    // follows the library while the sheet is open.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &SetupView::showHeader);
    resize(660, 600);
    load();
    showStep();
}

QWidget* SetupView::countryStep() {
    auto* page = new QWidget(this);
    QFormLayout* form = formOf(page);
    country_ = new QComboBox(page);
    // The items follow the order of SettingsModel::countries(); the pick handler and showDraft()
    // both translate between country and index through that same list.
    for (const Country c : SettingsModel::countries()) country_->addItem(qs(std::string(enumText(c))));
    // Only the user's pick changes currency and date format; loading a stored profile never does.
    connect(country_, &QComboBox::activated, this, [this](int index) {
        draft_ = SetupModel::countryChanged(draft_, SettingsModel::countries()[std::size_t(index)]);
        showDraft();
    });
    form->addRow(QStringLiteral("Country"), country_);
    region_ = new QLineEdit(page);
    connect(region_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.region = text.toStdString(); });
    form->addRow(QStringLiteral("State / province / region"), region_);
    currency_ = FormParts::textPicker(SetupModel::currencies(), page);
    connect(currency_, &QComboBox::activated, this, [this] {
        draft_.currency = currency_->currentText().toStdString();
        // The summary on the last page names the currency, so it is refreshed here. The date
        // format appears in no other text and needs no refresh.
        showDraft();
    });
    form->addRow(QStringLiteral("Currency"), currency_);
    dateFormat_ = FormParts::textPicker(SetupModel::dateFormats(), page);
    connect(dateFormat_, &QComboBox::activated, this,
            [this] { draft_.dateFormat = dateFormat_->currentText().toStdString(); });
    form->addRow(QStringLiteral("Date format"), dateFormat_);
    taxInformation_ = new LocalTaxInformationView(draft_.country, environment_.desktop, page);
    form->addRow(taxInformation_);
    countryCaption_ = secondaryCaption("", page);
    form->addRow(countryCaption_);
    return page;
}

QWidget* SetupView::aboutStep() {
    auto* page = new QWidget(this);
    QFormLayout* form = formOf(page);
    // Builds a text row bound to one string member of the draft. textEdited fires for typing and
    // not for setText(), so showDraft() can fill the field without coming back here.
    const auto field = [this, page, form](const char* label, std::string UserSetup::* member) {
        auto* edit = new QLineEdit(page);
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) { draft_.*member = text.toStdString(); });
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    name_ = field("Your name / entity", &UserSetup::name);
    employment_ = FormParts::textPicker(SetupModel::employments(), page);
    connect(employment_, &QComboBox::activated, this,
            [this] { draft_.employment = employment_->currentText().toStdString(); });
    form->addRow(QStringLiteral("Employment"), employment_);
    occupation_ = field("Occupation", &UserSetup::occupation);
    industry_ = field("Industry", &UserSetup::industry);
    arrangement_ = field("Work arrangement", &UserSetup::arrangement);
    salaryTitle_ = styledLabel("", TextStyle::body, page);
    form->addRow(salaryTitle_);
    // No handler writes this field to the draft: a half-typed amount stays plain text and is
    // parsed once, on save. Until then draft().annualIncome holds the loaded value.
    salary_ = new QLineEdit(page);
    salary_->setAccessibleName(QStringLiteral("Annual income"));
    form->addRow(salary_);
    salaryCaption_ = secondaryCaption("", page);
    form->addRow(salaryCaption_);
    payFrequency_ = FormParts::textPicker(SetupModel::payFrequencies(), page);
    connect(payFrequency_, &QComboBox::activated, this,
            [this] { draft_.payFrequency = payFrequency_->currentText().toStdString(); });
    form->addRow(QStringLiteral("Pay frequency"), payFrequency_);
    hasBusiness_ = new QCheckBox(QStringLiteral("I run a business"), page);
    connect(hasBusiness_, &QCheckBox::toggled, this, [this](bool on) { draft_.hasBusiness = on; });
    form->addRow(hasBusiness_);
    registered_ = new QCheckBox(QStringLiteral("Registered for GST / VAT / sales tax"), page);
    connect(registered_, &QCheckBox::toggled, this, [this](bool on) { draft_.indirectTaxRegistered = on; });
    form->addRow(registered_);
    return page;
}

QWidget* SetupView::finishStep() {
    auto* page = new QWidget(this);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(styledLabel("Import → Organise → Resolve exceptions → Export", TextStyle::headline, page,
                                 QFont::DemiBold));
    stack->addWidget(styledLabel(
        "Tag a merchant group once. Reuse those records in any workspace. Tax and evidence decisions remain yours.",
        TextStyle::body, page));
    summary_ = styledLabel("", TextStyle::body, page);
    summary_->setObjectName(QStringLiteral("summary"));
    stack->addWidget(summary_);
    stack->addStretch(1);
    return page;
}

void SetupView::showEvent(QShowEvent* event) {
    Sheet::showEvent(event);
    // A show requested by the program loads the stored profile afresh and replaces the draft. A
    // spontaneous one comes from the window system, such as restoring a minimised window, and must
    // not wipe what the user has typed.
    if (!event->spontaneous()) load();
}

// The income text is set here and not in showDraft(), which also runs while the user edits and
// would replace a typed amount with the loaded one.
void SetupView::load() {
    draft_ = environment_.store.setup();
    salary_->setText(qs(SetupModel::salaryText(draft_.annualIncome)));
    showDraft();
    showHeader();
}

void SetupView::showDraft() {
    {
        const QSignalBlocker quiet(country_);
        const auto& all = SettingsModel::countries();
        country_->setCurrentIndex(int(std::find(all.begin(), all.end(), draft_.country) - all.begin()));
    }
    // setText() moves the cursor to the end and clears the undo history, so it is called only when
    // the text really differs; the loop over the other fields does the same.
    if (region_->text().toStdString() != draft_.region) region_->setText(qs(draft_.region));
    FormParts::showChoice(currency_, draft_.currency);
    FormParts::showChoice(dateFormat_, draft_.dateFormat);
    taxInformation_->setCountry(draft_.country);
    countryCaption_->setText(qs(SetupModel::countryCaption(draft_.country)));
    for (const auto& [edit, text] : {std::pair{name_, &draft_.name}, std::pair{occupation_, &draft_.occupation},
                                     std::pair{industry_, &draft_.industry}, std::pair{arrangement_, &draft_.arrangement}})
        if (edit->text().toStdString() != *text) edit->setText(qs(*text));
    FormParts::showChoice(employment_, draft_.employment);
    FormParts::showChoice(payFrequency_, draft_.payFrequency);
    salaryTitle_->setText(qs(SetupModel::salaryTitle(draft_.country)));
    salaryCaption_->setText(qs(SetupModel::salaryCaption(draft_.country)));
    {
        // toggled also fires when code changes a box, unlike the pickers' activated signal. The
        // blockers last to the end of this block and keep the draft from being written by its own
        // display.
        const QSignalBlocker quietBusiness(hasBusiness_);
        const QSignalBlocker quietRegistered(registered_);
        hasBusiness_->setChecked(draft_.hasBusiness);
        registered_->setChecked(draft_.indirectTaxRegistered);
    }
    summary_->setText(qs(SetupModel::summary(draft_)));
}

// Reads the live library and not the draft: the first transactions arriving while the sheet is
// open switch the title and note without touching typed input.
void SetupView::showHeader() {
    const bool hasTransactions = !environment_.store.data().transactions.empty();
    title_->setText(qs(SetupModel::title(editing_, hasTransactions)));
    note_->setText(qs(SetupModel::note(hasTransactions)));
}

// Clamps to the existing pages, so -1 becomes 0 and 7 becomes 2.
void SetupView::setStep(int step) {
    step_ = std::max(0, std::min(step, int(SetupModel::steps().size()) - 1));
    showStep();
}

void SetupView::showStep() {
    welcome_->setVisible(SetupModel::showsWelcome(editing_, step_));
    tabs_->setSelection(std::to_string(step_));
    pages_->setCurrentIndex(step_);
    back_->setVisible(step_ >= 1);
    forward_->setText(qs(SetupModel::forwardTitle(editing_, step_)));
    forward_->setDefault(true);
    // Only the last step writes to the library, so only its button stands out. The other steps put
    // the sheet's own palette back, which matters after going from step 2 to step 1.
    if (step_ >= 2)
        FormParts::makeProminent(forward_);
    else
        forward_->setPalette(palette());
}

// Steps 0 and 1 advance without a check: a wrong income typed on step 1 is reported only when the
// save on step 2 parses it.
void SetupView::forward() {
    if (step_ < 2) {
        setStep(step_ + 1);
        return;
    }
    save();
}

// Passes two gates in turn: finished() checks the income, then the store accepts or refuses the
// whole profile. Either refusal leaves the sheet open with the draft and the typed income as they
// were.
void SetupView::save() {
    auto outcome = SetupModel::finished(draft_, salary_->text().toStdString());
    if (const auto* sentence = std::get_if<std::string>(&outcome)) {
        FormParts::showFailure(failure_, *sentence);
        return;
    }
    FormParts::showFailure(failure_, "");
    if (!environment_.store.saveSetup(std::get<UserSetup>(outcome))) {
        FormParts::showFailure(failure_, FormParts::takeError(environment_.store));
        return;
    }
    accept();
}

}  // namespace wexlet
