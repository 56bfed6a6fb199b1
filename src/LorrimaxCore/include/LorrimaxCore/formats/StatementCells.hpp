#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wexlet {

// How bank statements write what the library keeps as signed cents, a direction, a currency:
// the readings of single cells that statement detection and conversion share.
namespace StatementCells {

// The cents of an amount cell. What Money::parse reads is read as it reads it; besides, a
// sign written after an unsigned number: "12.50 CR" is money in, "12.50 DR" and "12.50-"
// money out (the letters in any case, with or without a blank before them). Throws
// Money::parse's AppError, naming the cell as written, for anything else ("-12.50 CR").
std::int64_t amount(std::string_view cell);

// The direction an indicator cell gives an unsigned amount: "Debit", "DR", "D", "Withdrawal"
// are money out, "Credit", "CR", "C", "Deposit" money in (any case, trimmed); nothing for
// any other text.
enum class Direction { debit, credit };
std::optional<Direction> direction(std::string_view cell);
// A header naming such a column ("Type", "Debit/Credit", "DR/CR", "Direction", ...), given
// lower-cased and trimmed.
bool isDirectionHeader(std::string_view header);
// A header naming a column of currency codes ("Currency", "Currency code"), lower-cased and
// trimmed.
bool isCurrencyHeader(std::string_view header);

// A description that names a balance or total line rather than a
// transaction: "Opening balance", "Closing balance as at 31/07/2024", "Balance brought
// forward", "Total", "Total debits" (any case). Whole phrases only: "Total Tools" and
// "Balance transfer fee" are transactions.
bool isBalanceOrTotal(std::string_view text);

// An ISO 4217-shaped code, upper-cased: three ASCII letters after trimming ("usd" gives
// "USD"); nothing for any other text.
std::optional<std::string> currencyCode(std::string_view cell);

}  // namespace StatementCells

}  // namespace wexlet
