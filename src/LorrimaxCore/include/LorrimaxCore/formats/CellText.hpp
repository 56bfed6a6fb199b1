#pragma once
#include <optional>
#include <string>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// The text forms of exported cells that the money and day helpers do not give.
namespace CellText {

// "true" or "false".
inline std::string flag(bool value) { return value ? "true" : "false"; }

// Canonical upper-case UUID text; empty when absent.
inline std::string id(const std::optional<UUID>& value) { return value ? value->text() : std::string(); }

// The shortest decimal text that reads back as the same double, whole numbers keeping
// one decimal ("12.0", "0.5", "100000.0"); from 1e16 up and below 0.0001 in exponent form.
std::string decimal(double value);

// "yyyy-MM-dd" at UTC.
std::string day(Date date);

// ISO 8601 internet date and time at UTC to whole seconds ("2024-07-01T09:30:00Z").
std::string instant(Date date);

}  // namespace CellText

}  // namespace wexlet
