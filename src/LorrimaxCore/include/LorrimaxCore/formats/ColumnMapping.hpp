#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WexletCompanion/Json.hpp"

namespace wexlet {

// Which column of a statement holds which value; -1 = not mapped (for headerRow: no
// header row, every row is data).
struct ColumnMapping {
    std::int64_t headerRow = -1;
    std::int64_t date = -1;
    std::int64_t description = -1;
    std::int64_t amount = -1;
    std::int64_t debit = -1;
    std::int64_t credit = -1;
    std::int64_t account = -1;
    std::int64_t balance = -1;
    std::int64_t postingDate = -1;
    // Roles that older libraries do not know, absent from their templates: absent means not
    // mapped and not decided, so a file's detected column stands in for it; -1 is not mapped
    // by the user's choice. Absent roles are left out of the stored form.
    std::optional<std::int64_t> direction;  // "Debit"/"Credit" of each unsigned amount
    std::optional<std::int64_t> currency;   // each row's own currency code

    std::int64_t directionColumn() const { return direction.value_or(-1); }
    std::int64_t currencyColumn() const { return currency.value_or(-1); }

    // Guesses the header row and the column of each role from a statement's first rows,
    // or, without a recognisable header, from the values of the first row. Never fails.
    static ColumnMapping detect(const std::vector<std::vector<std::string>>& rows);

    friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;
};

template <>
struct Fields<ColumnMapping> {
    using T = ColumnMapping;
    static constexpr auto list = std::make_tuple(
        field("headerRow", &T::headerRow), field("date", &T::date), field("description", &T::description),
        field("amount", &T::amount), field("debit", &T::debit), field("credit", &T::credit),
        field("account", &T::account), field("balance", &T::balance), field("postingDate", &T::postingDate),
        field("direction", &T::direction), field("currency", &T::currency));
};

}  // namespace wexlet
