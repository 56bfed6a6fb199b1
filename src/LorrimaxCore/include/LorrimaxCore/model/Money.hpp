#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace wexlet {

// 128-bit intermediates for products of amounts that could overflow 64 bits.
__extension__ typedef __int128 Int128;

// Amounts are signed 64-bit cents; negative is money out of the account.
namespace Money {

// Text to cents. Accepts "$", "AUD", thousands commas and "(12.50)" for negatives;
// throws AppError "Invalid monetary value: " + the text as given.
std::int64_t parse(std::string_view text);

// A percentage (clamped to 0-100) of an amount, rounded to cents, halves away from zero.
std::int64_t portion(std::int64_t cents, std::int64_t percent);

// Exact a * b / c rounded half away from zero (128-bit intermediate). c must not be 0.
std::int64_t mulDivRounded(std::int64_t a, std::int64_t b, std::int64_t c);

// "%.2f" of cents / 100 without a currency symbol, independent of the process locale.
std::string plain(std::int64_t cents);

// Cents as a currency amount for a code in the user's current locale ("$1,234.50").
std::string currency(std::int64_t cents, std::string_view currencyCode);

}  // namespace Money

}  // namespace wexlet
