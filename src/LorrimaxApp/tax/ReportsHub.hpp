#pragma once
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

class QLabel;
class QVBoxLayout;

namespace wexlet {

class AccentTabs;

// The plain part of the reports hub.
namespace ReportsHubModel {

enum class Content { overview, byOwner, bySource, coverage, duplicates, evidence, history };

const std::vector<std::string>& tabs();
// The screen of a tab; any value not listed shows the overview.
Content content(const std::string& kind);
// The report kind the single-report screen is created with for a tab, if it is one of those.
std::optional<std::string> reportKind(const std::string& kind);
// The tab after a guide request: "Overview" for steps 0 and 2 of the page "Reports".
std::string afterRequest(const std::string& kind, const std::string& requestPage, int step);

}  // namespace ReportsHubModel

// One statement file of a financial source on the coverage tab.
struct CoverageSection {
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> coverage;
};

// The plain part of the coverage tab.
namespace SourceCoverage {

inline constexpr const char* note =
    "Coverage is inferred from observed transaction dates. A quiet interval is not proof of a missing statement.";

// One section per financial source (archived ones included, in stored order): its files,
// ordered by their file ids' text, and the coverage lines of their import batches.
std::vector<CoverageSection> sections(const AppData& data);

}  // namespace SourceCoverage

// The "Coverage" tab: each source's statement files with their date spans and the coverage
// lines of their imports. Read-only.
class SourceCoverageView : public QWidget {
    Q_OBJECT
public:
    SourceCoverageView(LibraryEnvironment& environment, QWidget* parent = nullptr);
    // Every text of the list, in order (for tests and accessibility).
    QStringList lines() const;

private:
    void render();

    LibraryEnvironment& environment_;
    QWidget* list_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

// The page "Reports": the report screens and the coverage tab under one tab strip.
class ReportsHub : public QWidget {
    Q_OBJECT
public:
    ReportsHub(LibraryEnvironment& environment, TransactionFilter filter, QWidget* parent = nullptr);

    const std::string& kind() const { return kind_; }
    void selectKind(const std::string& kind);
    void setFilter(const TransactionFilter& filter);
    AccentTabs* tabs() const { return tabs_; }
    QWidget* content() const { return content_; }

private:
    void showContent();

    LibraryEnvironment& environment_;
    std::string kind_ = "Overview";
    TransactionFilter filter_;
    AccentTabs* tabs_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace wexlet
