#pragma once
#include <optional>
#include <string>

#include "WexletCompanion/Json.hpp"

namespace wexlet {

// Registers the application's built-in resources (":/wexlet/..."); safe to call often.
void ensureResources();

// The application's information values (build version, public page addresses, support
// contact), fixed when the application is built and read from its resources.
class ApplicationInfo {
public:
    // The values built into the application.
    static const ApplicationInfo& bundled();
    explicit ApplicationInfo(Json values);

    // The value under a key, of whatever type it holds; nothing when absent.
    std::optional<Json> value(const std::string& key) const;
    // The build version when it is a text.
    std::optional<std::string> buildVersion() const;
    // The build version, or "development" when the application carries none.
    std::string build() const;
    // The support e-mail address and the publisher's name and address.
    std::string supportEmail() const;
    std::string publisher() const;

private:
    Json values_;
};

}  // namespace wexlet
