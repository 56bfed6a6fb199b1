#pragma once
#include <stdexcept>
#include <string>

namespace wexlet {

// The companion module's one error: a complete user-facing sentence.
class CompanionError : public std::runtime_error {
public:
    explicit CompanionError(const std::string& sentence) : std::runtime_error(sentence) {}
    static CompanionError invalid(const std::string& sentence) { return CompanionError(sentence); }
};

// A stored document that cannot be read: a missing key, a wrong type, an unknown
// enumeration text. Nothing of such a document is used.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& what) : std::runtime_error(what) {}
};

// A value that has no JSON form (a floating-point field that is not finite).
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace wexlet
