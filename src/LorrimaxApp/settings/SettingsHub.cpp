/*
 * Builds the Settings page: a tab strip above a single pane that is replaced when another tab is
 * chosen. Clicks on the strip and requests from the guide both go through selectTab, which calls
 * showPane only when the tab really changes. The profile and display panes are assembled here and
 * hold no draft: a user's choice goes straight to the store or the preferences, and change signals
 * fill the widgets again from what is stored. A pane is deleted once its tab is left, so
 * connections that use its widgets must end with them.
 */
#include "settings/SettingsHub.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/HelpViews.hpp"
#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"
#include "settings/LocalTaxInformationView.hpp"
#include "recovery/FactoryResetView.hpp"
#include "recovery/RecoveryView.hpp"
#include "kit/Screens.hpp"
#include "kit/Sheet.hpp"

namespace wexlet {

namespace {

// The scroll area takes ownership of the body, so callers create the body without a parent.
QScrollArea* scrolling(QWidget* body, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    return scroll;
}

QLabel* secondary(const std::string& text, TextStyle style, QWidget* parent) {
    QLabel* label = styledLabel(text, style, parent);
    makeSecondary(label);
    return label;
}

// A switch bound to a flag preference: it shows the stored value and stores each change at once.
QCheckBox* preferenceSwitch(const QString& title, FlagPreference preference, AppPreferences& preferences,
                            QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setChecked(preference.read(preferences));
    // The preference is captured by value; the preferences object is held by reference and has to
    // outlive the switch.
    QObject::connect(box, &QCheckBox::toggled, parent,
                     [&preferences, preference](bool on) { preferences.setFlag(preference.key, on); });
    // Changes made elsewhere reach the switch here. An empty key names no single preference, so
    // the switch reads its value again in that case as well; a key of another preference is
    // ignored.
    QObject::connect(&preferences, &AppPreferences::changed, box, [box, preference, &preferences](const QString& key) {
        if (!key.isEmpty() && key != QLatin1String(preference.key)) return;
        // Without the blocker setChecked would emit toggled, and the value just read would be
        // written straight back.
        const QSignalBlocker quiet(box);
        box->setChecked(preference.read(preferences));
    });
    return box;
}

}  // namespace

SettingsHub::SettingsHub(LibraryEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    tabs_ = new AccentTabs("Settings section", AccentTabs::titled(SettingsModel::tabs()), this);
    auto* strip = new QWidget(this);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(22, 0, 22, 0);
    stripRow->addWidget(tabs_);
    layout_->addWidget(strip);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { selectTab(value.toStdString()); });

    // A request for another page, or for a step with no tab, leaves the page as it is. Step 1, for
    // example, opens "People & sources", while step 0 opens "Profile" and also asks for the
    // profile editor.
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, [this] {
        const auto& request = environment_.guide.request();
        if (!request || request->page != "Settings") return;
        const auto tab = SettingsModel::tabForGuideStep(request->step);
        if (!tab) return;
        selectTab(*tab);
        if (request->step == 0) emit setupRequested(true);
    });
    connect(this, &SettingsHub::setupRequested, this, [this](bool editing) {
        environment_.screens.setup(window(), editing)->open();
    });
    // The first pane is shown directly: selectTab("Profile") would find tab_ unchanged and build
    // nothing.
    tabs_->setSelection(tab_);
    showPane();
}

void SettingsHub::selectTab(const std::string& tab) {
    // The comparison has to come before tab_ is overwritten. Choosing the current tab again keeps
    // its pane, and with it whatever the user has typed or scrolled there.
    const bool changed = tab != tab_;
    tab_ = tab;
    tabs_->setSelection(tab_);
    if (changed) {
        environment_.guide.setPosition("Settings", SettingsModel::guidePosition(tab_));
        showPane();
    }
}

void SettingsHub::showPane() {
    // On the first call there is no pane yet. Later, deleteLater puts off the old pane's
    // destruction until control is back in the event loop, so a handler of that pane that is still
    // running can finish.
    if (pane_) {
        layout_->removeWidget(pane_);
        pane_->deleteLater();
    }
    const Screens& screens = environment_.screens;
    // Each case has to assign pane_, which may still point at the old widget due for deletion; a
    // new Pane value without a case here would put that widget back into the layout.
    switch (SettingsModel::pane(tab_)) {
        case SettingsModel::Pane::profile: pane_ = profilePane(); break;
        case SettingsModel::Pane::display: pane_ = displayPane(); break;
        case SettingsModel::Pane::peopleAndSources: pane_ = screens.sources(); break;
        case SettingsModel::Pane::tags: pane_ = screens.tags(); break;
        case SettingsModel::Pane::mappings: pane_ = screens.categoryMappings(); break;
        case SettingsModel::Pane::rules: pane_ = screens.rules(); break;
        case SettingsModel::Pane::storage: pane_ = screens.settings(); break;
        case SettingsModel::Pane::recovery: pane_ = new RecoveryView(environment_); break;
        case SettingsModel::Pane::iPhone: pane_ = screens.companion(); break;
        case SettingsModel::Pane::help: pane_ = new LaunchHelpView(environment_.desktop, environment_.info); break;
        case SettingsModel::Pane::reset: pane_ = new FactoryResetView(environment_); break;
    }
    pane_->setObjectName(qs(tab_));
    // Adding the pane to the layout makes the page its parent, which gives an owner to panes
    // created without one.
    layout_->addWidget(pane_, 1);
}

QWidget* SettingsHub::profilePane() {
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* title = styledLabel("", TextStyle::title2, body);
    auto* country = new QComboBox(body);
    country->setAccessibleName(QStringLiteral("Country"));
    country->setObjectName(QStringLiteral("countryPicker"));
    country->setMaximumWidth(340);
    for (const Country c : SettingsModel::countries()) country->addItem(qs(std::string(enumText(c))));
    auto* currency = styledLabel("", TextStyle::body, body);
    // Occupation and industry are the user's own words.
    auto* occupation = nameLabel("", TextStyle::body, body);
    auto* income = styledLabel("", TextStyle::callout, body);
    auto* catalogue = styledLabel("", TextStyle::body, body);
    QWidget* taxInformation = environment_.screens.localTaxInformation(environment_.store.setup().country);

    // The widgets are captured as plain pointers, so this closure may be called only while the
    // pane lives; both connections below use the body as context and end with it.
    const auto refresh = [this, title, country, currency, occupation, income, catalogue, taxInformation] {
        const AppData& data = environment_.store.data();
        const UserSetup setup = environment_.store.setup();
        title->setText(qs(SettingsModel::profileTitle(setup)));
        const QSignalBlocker quiet(country);
        const auto& all = SettingsModel::countries();
        // Items were added in the order of countries(), so the position there is the picker index:
        // Country::uk is found at offset 2 and selects the third item.
        country->setCurrentIndex(int(std::find(all.begin(), all.end(), setup.country) - all.begin()));
        currency->setText(qs(SettingsModel::currencyLine(setup)));
        occupation->setText(qs(SettingsModel::occupationLine(setup)));
        occupation->setVisible(!occupation->text().isEmpty());
        income->setText(qs(SettingsModel::incomeLine(setup)));
        catalogue->setText(qs(SettingsModel::catalogueLine(data)));
        // The card arrives as a plain QWidget, so it is given the country only if it really is a
        // LocalTaxInformationView.
        if (auto* card = qobject_cast<LocalTaxInformationView*>(taxInformation)) card->setCountry(setup.country);
    };
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, body, refresh);
    // activated fires for the user's choices only, not for setCurrentIndex, so refresh cannot
    // start another save. Choosing the current country yields no new setup and saves nothing.
    connect(country, &QComboBox::activated, body, [this, refresh](int index) {
        const UserSetup setup = environment_.store.setup();
        if (const auto changed = SettingsModel::countryChange(setup, SettingsModel::countries()[std::size_t(index)]))
            saveSetup(*changed);
        // Runs whether or not a setup was saved, so the picker returns to the stored country if
        // the store did not take the new one.
        refresh();
    });

    stack->addWidget(title);
    stack->addWidget(country);
    stack->addWidget(currency);
    stack->addWidget(secondary("Changes default currency, date format and local guidance. Existing transactions and "
                               "source currencies stay as recorded.",
                               TextStyle::caption, body));
    stack->addWidget(occupation);
    stack->addWidget(income);
    auto* buttons = new QHBoxLayout;
    auto* edit = new QPushButton(QStringLiteral("Edit profile…"), body);
    auto* replay = new QPushButton(QStringLiteral("Run setup again…"), body);
    connect(edit, &QPushButton::clicked, this, [this] { emit setupRequested(true); });
    connect(replay, &QPushButton::clicked, this, [this] { emit setupRequested(false); });
    buttons->addWidget(edit);
    buttons->addWidget(replay);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    stack->addWidget(preferenceSwitch(QStringLiteral("Show setup after each new build"),
                                      PreferenceKeys::showSetupAfterUpdates, environment_.preferences, body));
    stack->addWidget(secondary("Re-running setup keeps your transactions, tags and tagging history.", TextStyle::caption, body));
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    stack->addWidget(divider);
    stack->addWidget(taxInformation);
    stack->addWidget(catalogue);
    auto* importCatalogue = new QPushButton(QStringLiteral("Import catalogue update…"), body);
    importCatalogue->setObjectName(QStringLiteral("importCatalogue"));
    connect(importCatalogue, &QPushButton::clicked, this, [this] { chooseCatalogue(); });
    stack->addWidget(importCatalogue, 0, Qt::AlignLeft);
    stack->addWidget(secondary("Catalogue updates change future suggestions only. Your tags, rules and recorded decisions "
                               "are retained.",
                               TextStyle::caption, body));
    stack->addStretch(1);
    refresh();
    return scrolling(body, this);
}

QWidget* SettingsHub::displayPane() {
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* panel = new Panel("Display", "", body);
    QVBoxLayout* items = panel->content();
    items->addWidget(styledLabel("Appearance", TextStyle::headline, panel));

    auto* picker = new QWidget(panel);
    picker->setObjectName(QStringLiteral("appearancePicker"));
    picker->setAccessibleName(QStringLiteral("Appearance"));
    picker->setMaximumWidth(420);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    // Each English word is at once the segment's caption, its object name and the value stored in
    // the preferences, so changing or translating a caption would also change what is stored and
    // compared.
    for (const char* option : {"System", "Light", "Dark"}) {
        auto* segment = new QToolButton(picker);
        segment->setText(QString::fromUtf8(option));
        segment->setObjectName(QString::fromUtf8(option));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    // Marks the segment whose caption equals the stored text. An exclusive group refuses to
    // uncheck its checked button directly and releases it once another is checked, so the order of
    // the loop does not matter: going from "Dark" to "System" checks "System" first, which
    // releases "Dark". A stored text that fits no segment leaves the marking unchanged.
    const auto showAppearance = [this, group] {
        const std::string appearance = PreferenceKeys::appearance.read(environment_.preferences);
        for (QAbstractButton* button : group->buttons()) {
            const QSignalBlocker quiet(button);
            button->setChecked(button->text().toStdString() == appearance);
        }
    };
    // buttonClicked comes from clicks and not from setChecked, so showAppearance does not cause a
    // write.
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        environment_.preferences.setText(PreferenceKeys::appearance.key, button->text().toStdString());
    });
    connect(&environment_.preferences, &AppPreferences::changed, picker, [showAppearance](const QString& key) {
        if (key.isEmpty() || key == QLatin1String(PreferenceKeys::appearance.key)) showAppearance();
    });
    showAppearance();
    items->addWidget(picker);
    items->addWidget(secondary("System follows your " + SettingsModel::systemName() + " desktop’s appearance.",
                               TextStyle::callout, panel));
    QCheckBox* briskos = preferenceSwitch(QStringLiteral("Show briskos"), PreferenceKeys::showBriskoCharacters,
                                          environment_.preferences, panel);
    briskos->setObjectName(QStringLiteral("showBriskos"));
    items->addWidget(briskos);
    items->addWidget(secondary("Show the briskos in section headers, the sidebar and welcome screens.", TextStyle::callout,
                               panel));
    QCheckBox* steps = preferenceSwitch(QStringLiteral("Show numbered steps"), PreferenceKeys::showNumberedSteps,
                                        environment_.preferences, panel);
    steps->setObjectName(QStringLiteral("showNumberedSteps"));
    items->addWidget(steps);
    items->addWidget(secondary("Show the numbered workflow guide in each section.", TextStyle::callout, panel));
    outer->addWidget(panel);
    outer->addStretch(1);
    return scrolling(body, this);
}

}  // namespace wexlet

namespace wexlet {

void SettingsHub::saveSetup(const UserSetup& setup) { environment_.store.saveSetup(setup); }

// Imports the first chosen file and does nothing when the list is empty. The catalogue line is not
// updated here; it changes when the store announces new data and the profile pane refreshes.
void SettingsHub::chooseCatalogue() {
    const auto files = environment_.store.panels().chooseFiles(FilePanel{{ContentType::json}, false});
    if (!files.empty()) environment_.store.importCatalogue(files.front());
}

}  // namespace wexlet
