#pragma once
#include <QObject>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// One navigation request of a numbered guide: a page title and a step index from 0. Every
// request has a new id, so asking twice for the same step gives two different requests.
struct GuideRequest {
    UUID id;
    std::string page;
    int step = 0;
    friend bool operator==(const GuideRequest&, const GuideRequest&) = default;
};

// The numbered-guide navigation of one library window: the last request and the current
// step of each page. Observers react to every requestChanged() and ignore requests for pages
// they do not show.
class GuideNavigation final : public QObject {
    Q_OBJECT
public:
    explicit GuideNavigation(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<GuideRequest>& request() const { return request_; }
    const std::map<std::string, int>& positions() const { return positions_; }

    // Records the step as the page's position, then publishes a new request for it.
    void go(const std::string& page, int step);
    // Sets a page's position without a request (a hub following its own tab).
    void setPosition(const std::string& page, int step);
    // A page acted on the request with this id: it is cleared, so a page made later does not
    // act on it again. False, and nothing cleared, when a newer request has replaced it.
    bool consume(const UUID& id);
    // No request is waiting any more.
    void clearRequest();

signals:
    void requestChanged();
    void positionsChanged();

private:
    std::optional<GuideRequest> request_;
    std::map<std::string, int> positions_;
};

// The plain part of the per-page step guide.
namespace StepGuide {

// The four instruction sentences of a page (exact comparison; unknown pages share the last).
const std::array<std::string, 4>& instructions(const std::string& page);
// The page's current step: its position, or 0 without one, clamped to 0...3.
int currentStep(const std::map<std::string, int>& positions, const std::string& page);
// "Step " + (i + 1) + ": " + title.
std::string accessibleLabel(int index, const std::string& title);
// "Verified complete. " when completed, then "Current step" when current.
std::string accessibleValue(bool completed, bool current);

}  // namespace StepGuide

}  // namespace wexlet
