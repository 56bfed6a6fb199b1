#pragma once
#include <cstdint>
#include <limits>

#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet {

// Sums of signed 64-bit cents that refuse to wrap: a total that would leave the range
// is refused with a sentence instead of turning into a wrong figure.
namespace Cents {

inline constexpr const char* outOfRange = "These amounts are too large to total exactly.";

inline std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw AppError::message(outOfRange);
    return out;
}

inline std::int64_t subtract(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) throw AppError::message(outOfRange);
    return out;
}

inline std::int64_t negate(std::int64_t a) { return subtract(0, a); }

// An amount whose magnitude exists: everything but the lowest 64-bit value.
inline void requireMagnitude(std::int64_t a) {
    if (a == std::numeric_limits<std::int64_t>::min()) throw AppError::message(outOfRange);
}

}  // namespace Cents

}  // namespace wexlet
