#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Errors.hpp"

namespace wexlet {

// Value helpers shared with the companion phone application.
namespace CompanionValue {

// The comparison form of a tag name: trimmed, case- and diacritic-folded ("en_AU").
std::string tagKey(std::string_view name);
// The name to store for a typed tag name: the first existing name with the same key,
// exactly as stored; otherwise the trimmed name with its first character upper-cased.
std::string tag(std::string_view typed, const std::vector<std::string>& existing);
// Strict amount text to cents; nothing for a blank text. Throws CompanionError.
std::optional<std::int64_t> cents(std::string_view text);
// Cents as a plain decimal text ("12.3"); empty for nothing.
std::string amount(std::optional<std::int64_t> cents);
// Cents as money in the user's locale; "Amount needs checking" for nothing.
std::string money(std::optional<std::int64_t> cents, std::string_view currency);
// Strict "yyyy-MM-dd" (the text must be exactly what the day formats back to).
std::optional<Date> date(std::string_view text);
// The "yyyy-MM-dd" text of a date's UTC day.
std::string day(Date date);
// SHA-256 as 64 lower-case hexadecimal characters.
std::string hash(std::string_view bytes);

}  // namespace CompanionValue

}  // namespace wexlet
