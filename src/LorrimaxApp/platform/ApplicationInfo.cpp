/*
 * Reads a JSON object from the built-in resources once and answers typed questions about it. Each
 * text accessor goes through value() and checks the type before converting, so a missing key and a
 * value of the wrong type give the same fallback.
 */
#include "platform/ApplicationInfo.hpp"

#include <QFile>

namespace wexlet {

namespace {

// A resource that cannot be opened, is malformed or holds something other than an object yields an
// empty object. The last parse argument turns exceptions off; a failed parse then gives a
// discarded value, which is_object() rejects.
Json bundledValues() {
    ensureResources();
    QFile file(":/wexlet/Info.json");
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    const QByteArray bytes = file.readAll();
    Json values = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return values.is_object() ? values : Json::object();
}

}  // namespace

const ApplicationInfo& ApplicationInfo::bundled() {
    // Built on the first call and shared afterwards; C++ makes this initialization thread-safe.
    static const ApplicationInfo info(bundledValues());
    return info;
}

ApplicationInfo::ApplicationInfo(Json values) : values_(std::move(values)) {
    if (!values_.is_object()) values_ = Json::object();
}

std::optional<Json> ApplicationInfo::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> ApplicationInfo::buildVersion() const {
    const auto build = value("BuildVersion");
    // A numeric version such as 42 counts as absent, so build() then answers "development".
    if (!build || !build->is_string()) return std::nullopt;
    return build->get<std::string>();
}

std::string ApplicationInfo::build() const { return buildVersion().value_or("development"); }

std::string ApplicationInfo::supportEmail() const {
    const auto address = value("SupportEmail");
    return address && address->is_string() ? address->get<std::string>() : std::string();
}

std::string ApplicationInfo::publisher() const {
    const auto line = value("Publisher");
    return line && line->is_string() ? line->get<std::string>() : std::string();
}

}  // namespace wexlet
