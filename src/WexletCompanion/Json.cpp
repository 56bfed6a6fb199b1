#include "WexletCompanion/Json.hpp"

namespace wexlet {

namespace json_detail {

namespace {
// Decoding errors carry the path of keys down to the failing value.
constexpr std::string_view prefix = "The data couldn’t be read: ";
}

void missing(const char* key) { throw DecodingError(std::string(prefix) + "“" + key + "” is missing."); }

void wrongType(const char* expected) {
    throw DecodingError(std::string(prefix) + "a value is not of the expected type (" + expected + ").");
}

void badValue(const std::string& reason) { throw DecodingError(std::string(prefix) + reason + "."); }

void rethrowInside(const DecodingError& error, const std::string& key) {
    std::string what = error.what();
    const std::string marker = " (at ";
    const auto at = what.rfind(marker);
    if (at != std::string::npos && what.back() == ')') {
        const std::size_t path = at + marker.size();
        what.insert(path, key + (what[path] == '[' ? "" : "."));
    } else {
        what += " (at " + key + ")";
    }
    throw DecodingError(what);
}

Json encodeNumber(double value) {
    if (!std::isfinite(value)) throw EncodingError("A number is not finite and has no JSON form.");
    // Whole values are written without a fraction, as 741484800.
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0) return Json(static_cast<std::int64_t>(value));
    return Json(value);
}

}  // namespace json_detail

Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw DecodingError("The data couldn’t be read because it isn’t in the correct format.");
    }
}

std::string dumpJson(const Json& j) {
    try {
        return j.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& error) {
        throw EncodingError(std::string("The data couldn’t be written: ") + error.what());
    }
}

}  // namespace wexlet
