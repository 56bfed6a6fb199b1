#pragma once
#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/LibraryEnvironment.hpp"

class QHBoxLayout;

namespace wexlet {

// The numbered four-step guide of a page: the step buttons (current one highlighted, a tick on
// each step the library satisfies) and the current step's instruction. Drawn only while
// "showNumberedSteps" is on. A click records the step and publishes a guide request.
class SectionStepGuide : public QWidget {
    Q_OBJECT
public:
    // `completion` replaces the library's own completion when given.
    SectionStepGuide(LibraryEnvironment& environment, const std::string& page,
                     std::optional<std::set<int>> completion = std::nullopt, QWidget* parent = nullptr);

    void setPage(const std::string& page);
    // Replaces the completion drawn (nothing: the library's own completion of the page).
    void setCompletion(std::optional<std::set<int>> completion);
    const std::string& page() const { return page_; }
    // The completed step indexes as drawn now.
    std::set<int> completed() const;
    std::vector<QAbstractButton*> stepButtons() const { return buttons_; }
    QString instruction() const;
    // The host's choice: the guide shows while its host shows it and numbered steps are on;
    // a later change of the library or of the guide positions keeps a hidden guide hidden.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    LibraryEnvironment& environment_;
    std::string page_;
    std::optional<std::set<int>> completion_;
    // The library's completion of each page by the data revision it was worked out for: the
    // receipt steps look at every transaction, and the window redraws the guide on every change.
    mutable std::map<std::string, std::pair<std::int64_t, std::set<int>>> libraryCompletion_;
    std::vector<QAbstractButton*> buttons_;
    QLabel* instruction_ = nullptr;
    bool shownByHost_ = true;
};

}  // namespace wexlet
