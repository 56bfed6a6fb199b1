/*
 * Runs a tabbed tax page from four pieces of state: the section, the tool, the year and whether
 * the step guide is wanted. Each setter stores its value and calls render, which reads the country
 * from the store, refreshes the strip, picker, guide and introduction, and then lets showContent
 * decide whether the hosted screen can stay. Store and preference signals end in the same render.
 * The TaxHubModel functions hold the choices by section and country, without touching a widget.
 */
#include "tax/TaxHub.hpp"
#include "kit/WindowContent.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "tax/GuidedTaxWorkspace.hpp"
#include "kit/Kit.hpp"
#include "kit/Screens.hpp"
#include "kit/SectionStepGuide.hpp"
#include "tax/ToolView.hpp"
#include "kit/WorkspaceScopePicker.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {

namespace TaxHubModel {

std::vector<Option> sections(Country country) {
    // The first string is the value that the functions below compare with; the second is only the
    // tab's title.
    std::vector<Option> shown{{"Personal Tax", "Personal Tax"}};
    if (country == Country::australia) {
        shown.push_back({"BAS", "BAS"});
        shown.push_back({"Tools", "Tools"});
    }
    shown.push_back({"Guide", "Guide & mappings"});
    return shown;
}

const std::vector<Option>& tools() {
    static const std::vector<Option> all{{"WFH", "Working from home"}, {"Car", "Car"}, {"Assets", "Assets"}};
    return all;
}

bool showsYearPicker(const std::string& section) { return section == "BAS" || section == "Tools"; }

std::vector<int> yearOptions() {
    std::vector<int> years;
    for (int year = 2020; year <= 2035; ++year) years.push_back(year);
    return years;
}

std::string guidePage(const std::string& section) { return section == "BAS" ? "BAS Preparation" : "Tax & BAS"; }

std::string featureIcon(const std::string& section) { return section == "BAS" ? "bas" : "tax"; }

std::string introduction(const std::string& section) {
    return section == "BAS" ? "Quarterly cash-basis Simpler BAS preparation" : "Your tax records, together";
}

// A section that matches none of the names, such as an empty one, falls back to personal tax.
Content content(const std::string& section, Country country) {
    if (section == "BAS") return Content::bas;
    if (section == "Tools") return Content::tools;
    if (section == "Guide") return country == Country::australia ? Content::taxProfileGuide : Content::categoryMappings;
    return Content::personalTax;
}

// From "Tools", a request for "Tax & BAS" leads to "Personal Tax"; from "BAS" it changes nothing,
// and so does a request for another page.
std::string afterRequest(const std::string& section, const std::string& requestPage) {
    if (requestPage == "Tax & BAS" && section != "BAS") return "Personal Tax";
    return section;
}

int currentYear(Country country, Date today) { return int(LocalJurisdiction(country).year(today)); }

}  // namespace TaxHubModel

namespace {

std::vector<AccentTabs::Option> tabOptions(const std::vector<TaxHubModel::Option>& options) {
    std::vector<AccentTabs::Option> tabs;
    for (const auto& option : options) tabs.push_back({option.value, option.title});
    return tabs;
}

}  // namespace

TaxHub::TaxHub(LibraryEnvironment& environment, bool showGuide, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      showGuide_(showGuide),
      year_(TaxHubModel::currentYear(environment.store.setup().country, ContentModel::localToday())) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 0, 22, 0);
    // The strip starts without tabs because they depend on the country; render fills them in.
    sections_ = new AccentTabs("Preparation", {}, header);
    connect(sections_, &AccentTabs::activated, this, [this](const QString& value) { selectSection(value.toStdString()); });
    headerRow->addWidget(sections_, 1);
    yearPicker_ = new QComboBox(header);
    yearPicker_->setAccessibleName(QStringLiteral("Year"));
    yearPicker_->setFixedWidth(130);
    // The year travels as item data, so the handler and render's findData work on numbers rather
    // than on the shown text.
    for (const int year : TaxHubModel::yearOptions()) yearPicker_->addItem(QString::number(year), year);
    connect(yearPicker_, &QComboBox::activated, this,
            [this](int index) { setYear(yearPicker_->itemData(index).toInt()); });
    headerRow->addWidget(yearPicker_);
    layout_->addWidget(header);

    guide_ = new SectionStepGuide(environment_, "Tax & BAS", std::nullopt, this);
    layout_->addWidget(guide_);

    auto* intro = new QWidget(this);
    auto* introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(22, 0, 22, 0);
    introRow->setSpacing(8);
    icon_ = new FeatureIcon("tax", 22, intro);
    introduction_ = styledLabel("", TextStyle::callout, intro);
    makeSecondary(introduction_);
    introRow->addWidget(icon_);
    introRow->addWidget(introduction_, 1);
    layout_->addWidget(intro);

    // A request can also be cleared, which raises the same signal; the section then stays as it
    // is.
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, [this] {
        if (const auto& request = environment_.guide.request())
            selectSection(TaxHubModel::afterRequest(section_, request->page));
    });
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &TaxHub::render);
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this, &TaxHub::render);
    // The changed key is ignored: a redraw is cheap when the content key is the same, and the step
    // guide's visibility depends on a preference.
    connect(&environment_.preferences, &AppPreferences::changed, this, [this](const QString&) { render(); });
    render();
}

void TaxHub::selectSection(const std::string& section) {
    section_ = section;
    render();
}

void TaxHub::selectTool(const std::string& tool) {
    tool_ = tool;
    render();
}

void TaxHub::setYear(int year) {
    year_ = year;
    render();
}

void TaxHub::setShowGuide(bool showGuide) {
    showGuide_ = showGuide;
    render();
}

// When the program shows the page, the year goes back to the current financial year, dropping an
// earlier pick. A spontaneous show, such as restoring a minimised window, keeps the picked year.
void TaxHub::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) setYear(TaxHubModel::currentYear(environment_.store.setup().country, ContentModel::localToday()));
}

void TaxHub::render() {
    const Country country = environment_.store.setup().country;
    sections_->setOptions(tabOptions(TaxHubModel::sections(country)));
    sections_->setSelection(section_);
    yearPicker_->setVisible(TaxHubModel::showsYearPicker(section_));
    {
        // A year outside 2020 to 2035 is not found, so findData gives -1 and the picker shows no
        // selection while year_ keeps its value.
        const QSignalBlocker quiet(yearPicker_);
        yearPicker_->setCurrentIndex(yearPicker_->findData(year_));
    }
    guide_->setPage(TaxHubModel::guidePage(section_));
    guide_->setVisible(showGuide_ && PreferenceKeys::showNumberedSteps.read(environment_.preferences));
    icon_->setName(TaxHubModel::featureIcon(section_));
    introduction_->setText(qs(TaxHubModel::introduction(section_)));
    showContent();
}

// Keeps the hosted screen if its key is unchanged, otherwise replaces it with a newly built one
// inside a holder widget.
void TaxHub::showContent() {
    const Country country = environment_.store.setup().country;
    const TaxHubModel::Content shown = TaxHubModel::content(section_, country);
    // The key of the tools is constant, so switching tool or year does not rebuild them; showTool
    // passes those changes on. Another screen gets a key such as "4|WFH|2025|" plus the workspace
    // id, where 4 is personalTax's place in the enum. With no active workspace the key ends at the
    // last bar, so activating one forces a rebuild.
    const auto active = environment_.store.activeWorkspace();
    // The hosted screen is made anew only when what it is made from changes.
    const std::string key = shown == TaxHubModel::Content::tools
                                ? std::string("tools")
                                : std::to_string(int(shown)) + "|" + tool_ + "|" + std::to_string(year_) + "|" +
                                      (active ? active->id.text() : std::string());
    if (content_ && key == shownKey_) {
        if (shown == TaxHubModel::Content::tools) showTool();
        // The same workspace changed (its period, accounts): the guided workspace follows it.
        if (shown == TaxHubModel::Content::personalTax && active)
            if (auto* guided = content_->findChild<GuidedTaxWorkspace*>()) guided->setScope(*active);
        return;
    }
    shownKey_ = key;
    // Deletion is deferred because this can run from a signal raised inside the old content.
    // toolTabs_ and toolStack_ are plain pointers into the tools holder, and showTool, which uses
    // them, is reached only while that holder is shown.
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    auto* holder = new QWidget(this);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const Screens& screens = environment_.screens;
    switch (shown) {
        case TaxHubModel::Content::bas: stack->addWidget(screens.bas(year_, 1), 1); break;
        case TaxHubModel::Content::tools: {
            auto* strip = new QWidget(holder);
            auto* stripRow = new QHBoxLayout(strip);
            stripRow->setContentsMargins(22, 0, 22, 0);
            std::vector<AccentTabs::Option> options;
            for (const auto& option : TaxHubModel::tools()) options.push_back({option.value, option.title});
            toolTabs_ = new AccentTabs("Tool", options, strip);
            toolTabs_->setObjectName(QStringLiteral("toolTabs"));
            connect(toolTabs_, &AccentTabs::activated, this,
                    [this](const QString& value) { selectTool(value.toStdString()); });
            stripRow->addWidget(toolTabs_);
            stack->addWidget(strip);
            toolStack_ = new QVBoxLayout;
            stack->addLayout(toolStack_, 1);
            // These may still point at views of an earlier holder that awaits deletion. Clearing
            // them makes showTool create new ones in the new stack.
            toolView_ = nullptr;
            assets_ = nullptr;
            content_ = holder;
            showTool();
            break;
        }
        case TaxHubModel::Content::taxProfileGuide:
            stack->addWidget(screens.taxProfile(year_, true, std::nullopt), 1);
            break;
        case TaxHubModel::Content::categoryMappings: stack->addWidget(screens.categoryMappings(), 1); break;
        case TaxHubModel::Content::personalTax: {
            auto* pickerRow = new QWidget(holder);
            auto* row = new QHBoxLayout(pickerRow);
            row->setContentsMargins(22, 0, 22, 0);
            row->addWidget(new WorkspaceScopePicker(environment_, pickerRow));
            row->addStretch(1);
            stack->addWidget(pickerRow);
            // Without an active workspace only the picker row appears, and the stretch holds it at
            // the top.
            if (active)
                stack->addWidget(screens.guidedTax(*active), 1);
            else
                stack->addStretch(1);
            break;
        }
    }
    content_ = holder;
    layout_->addWidget(content_, 1);
}

// Creates each view when it is first needed and afterwards only hides or shows it. Starting at
// "WFH" makes the ledger, "Assets" adds the second view and hides the ledger, and "Car" brings the
// same ledger back with a new tool.
void TaxHub::showTool() {
    const Screens& screens = environment_.screens;
    toolTabs_->setSelection(tool_);
    const bool assets = tool_ == "Assets";
    if (assets && !assets_) {
        assets_ = screens.assets();
        toolStack_->addWidget(assets_, 1);
    }
    if (!assets) {
        if (!toolView_) {
            toolView_ = screens.tool(tool_, year_);
            toolStack_->addWidget(toolView_, 1);
        } else if (auto* ledger = qobject_cast<ToolView*>(toolView_.data())) {
            // A new ledger got the tool and year from its factory call; an existing one is updated
            // here. A year changed while "Assets" is shown reaches the ledger on the next switch
            // back.
            ledger->setTool(tool_);
            ledger->setYear(year_);
        }
    }
    if (toolView_) toolView_->setVisible(!assets);
    if (assets_) assets_->setVisible(assets);
}

}  // namespace wexlet
