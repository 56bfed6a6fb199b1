#pragma once
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"
#include "WexletCompanion/Date.hpp"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace wexlet {

class AccentTabs;
class FeatureIcon;
class SectionStepGuide;

// The plain part of the tax hub.
namespace TaxHubModel {

struct Option {
    std::string value;
    std::string title;
};

enum class Content { bas, tools, taxProfileGuide, categoryMappings, personalTax };

// "Personal Tax", then "BAS" and "Tools" for Australia only, then "Guide" ("Guide & mappings").
std::vector<Option> sections(Country country);
const std::vector<Option>& tools();
bool showsYearPicker(const std::string& section);
// 2020 to 2035.
std::vector<int> yearOptions();
// The guide shown above the section: "BAS Preparation" for the BAS section, else "Tax & BAS".
std::string guidePage(const std::string& section);
std::string featureIcon(const std::string& section);
std::string introduction(const std::string& section);
Content content(const std::string& section, Country country);
// The section after a guide request: back to "Personal Tax" for a request of "Tax & BAS"
// unless the BAS section is shown.
std::string afterRequest(const std::string& section, const std::string& requestPage);
// The financial year that contains the day (the user's local calendar day), in the user's country.
int currentYear(Country country, Date today);

}  // namespace TaxHubModel

// The page "Tax & BAS": personal tax, BAS, the estimate tools and the deduction guide (or the
// category mappings outside Australia) under one tab strip.
class TaxHub : public QWidget {
    Q_OBJECT
public:
    TaxHub(LibraryEnvironment& environment, bool showGuide, QWidget* parent = nullptr);

    const std::string& section() const { return section_; }
    const std::string& tool() const { return tool_; }
    int year() const { return year_; }
    void selectSection(const std::string& section);
    void selectTool(const std::string& tool);
    void setYear(int year);
    void setShowGuide(bool showGuide);

    AccentTabs* sectionTabs() const { return sections_; }
    QComboBox* yearPicker() const { return yearPicker_; }
    SectionStepGuide* stepGuide() const { return guide_; }
    QWidget* content() const { return content_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void showContent();
    // The Tools section keeps its ledger while the tool or the year changes, so an entry
    // being typed survives a switch.
    void showTool();

    LibraryEnvironment& environment_;
    bool showGuide_;
    std::string section_ = "Personal Tax";
    std::string tool_ = "WFH";
    int year_;

    AccentTabs* sections_ = nullptr;
    QComboBox* yearPicker_ = nullptr;
    SectionStepGuide* guide_ = nullptr;
    FeatureIcon* icon_ = nullptr;
    QLabel* introduction_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    std::string shownKey_;
    AccentTabs* toolTabs_ = nullptr;
    QVBoxLayout* toolStack_ = nullptr;
    QPointer<QWidget> toolView_;
    QPointer<QWidget> assets_;
};

}  // namespace wexlet
