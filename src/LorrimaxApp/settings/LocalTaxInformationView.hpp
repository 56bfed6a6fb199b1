#pragma once
#include <QFrame>

#include <string>
#include <vector>

#include "platform/DesktopServices.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

class QLabel;
class QVBoxLayout;

namespace wexlet {

// The plain part of the local tax information card.
namespace LocalTaxInfo {

// One line of the card's middle block.
struct Row {
    enum class Kind { text, secondary, rateLink };
    Kind kind = Kind::text;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
};

// The middle block: the three Australian rows, or the one line for every other country.
std::vector<Row> rows(Country country);
// "Open current " + the authority's abbreviation + " guidance".
std::string guidanceTitle(Country country);
// The line under the middle block, the same for every country.
std::string bundledLine();

}  // namespace LocalTaxInfo

// A small read-only card: how far the built-in tax rules go for one country, and links to the
// rates' source and the authority's guidance, opened in the desktop's browser.
class LocalTaxInformationView : public QFrame {
    Q_OBJECT
public:
    LocalTaxInformationView(Country country, DesktopServices& desktop, QWidget* parent = nullptr);

    Country country() const { return country_; }
    // Redraws the card for another country at once.
    void setCountry(Country country);
    // The texts shown, top to bottom (links by their titles).
    std::vector<std::string> texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    Country country_;
    DesktopServices& desktop_;
    QVBoxLayout* middle_ = nullptr;
    QLabel* guidance_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace wexlet
