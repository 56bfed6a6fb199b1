#include "LorrimaxCore/model/TaxTools.hpp"

#include <cmath>

#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

std::int64_t TaxToolRecord::safeRateResult() const {
    const double u = (units >= 0) ? units : 0;  // NaN compares false and becomes 0
    const double r = (rate >= 0) ? rate : 0;
    const double x = (u * r) * 100;
    if (!std::isfinite(x) || x >= 1e14) return 0;
    return static_cast<std::int64_t>(std::round(x));  // std::round rounds halves away from zero
}

std::int64_t TaxToolRecord::estimate() const {
    if (method == "Actual cost" || method == "Logbook") return Money::portion(cost, workPercent);
    return safeRateResult();
}

}  // namespace wexlet
