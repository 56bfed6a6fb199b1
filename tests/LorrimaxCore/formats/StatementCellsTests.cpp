/*
 * Checks how single statement cells are read: signed amounts, debit or credit words, column
 * headers, currency codes, and balance or total lines. The tests run tables of texts through
 * StatementCells, with nullopt standing for a text that is refused or not recognised. amountOf and
 * moneyOf turn a thrown AppError into that nullopt, so amounts can be tabled the same way and
 * compared with Money::parse.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/formats/StatementCells.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"

using namespace wexlet;

namespace {

// Drops the error's message, so a test of the wording has to call StatementCells::amount itself.
// Other exceptions pass through and fail the test.
std::optional<std::int64_t> amountOf(const char* text) {
    try {
        return StatementCells::amount(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> moneyOf(const char* text) {
    try {
        return Money::parse(text);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

}  // namespace

// Signs written in the text: a credit or debit suffix, parentheses, a trailing minus. What
// Money::parse reads is read the same; a number that carries its own sign as well is refused.
TEST(StatementCells, ReadsSignsWrittenInTheAmount) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> cents;
    };
    // Amounts are in cents, so 1,234.56 DR is -123456. Two sign marks are refused even when they
    // agree, as in -12.50-, and so is a mark with no number beside it. Letter case and spaces
    // around the suffix make no difference.
    const Case cases[] = {
        {"12.50 CR", 1250},
        {"12.50 DR", -1250},
        {"(12.50)", -1250},
        {"12.50-", -1250},
        {"12.50CR", 1250},
        {"12.50dr", -1250},
        {"  12.50   Cr ", 1250},
        {"1,234.56 DR", -123456},
        {"$1,234.56 CR", 123456},
        {"1,234.56-", -123456},
        {"0.00-", 0},
        {"12.50", 1250},
        {"-12.50", -1250},
        {"+12.50", 1250},
        {"$-12.50", -1250},
        {"-12.50 CR", std::nullopt},
        {"+12.50 DR", std::nullopt},
        {"(12.50) CR", std::nullopt},
        {"(12.50)-", std::nullopt},
        {"-12.50-", std::nullopt},
        {"12.50--", std::nullopt},
        {"CR", std::nullopt},
        {"-", std::nullopt},
        {"12.5x CR", std::nullopt},
        {"12.50 CRDR", std::nullopt},
        {"12.50 C", std::nullopt},
        {"ACCR", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(amountOf(c.text), c.cents);
        // Where Money::parse answers, the answer is the same.
        if (const auto money = moneyOf(c.text)) {
            EXPECT_EQ(amountOf(c.text), money);
        }
    }
    try {
        StatementCells::amount(" -12.50 CR ");
        // Reached only if the text is accepted. The message below must quote the cell as it was
        // given, with its outer spaces.
        FAIL();
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "Invalid monetary value:  -12.50 CR ");
    }
}

TEST(StatementCells, ReadsDirectionsCurrenciesAndHeaders) {
    using D = StatementCells::Direction;
    struct Case {
        const char* text;
        std::optional<D> direction;
    };
    // Case and outer spaces are ignored, but the whole text must match: Debit card is no
    // direction. Plurals are not accepted across the board: withdrawals and deposits count,
    // credits does not.
    const Case cases[] = {
        {"Debit", D::debit},       {"DEBIT", D::debit},      {" dr ", D::debit},         {"D", D::debit},
        {"DB", D::debit},          {"Withdrawal", D::debit}, {"withdrawals", D::debit},  {"Credit", D::credit},
        {"cr", D::credit},         {"c", D::credit},         {"DEPOSIT", D::credit},     {"Deposits", D::credit},
        {"", std::nullopt},        {"Pending", std::nullopt}, {"EFTPOS", std::nullopt},  {"Debit card", std::nullopt},
        {"DRCR", std::nullopt},    {"credits", std::nullopt}, {"a long text that is no direction at all", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StatementCells::direction(c.text), c.direction);
    }

    for (const char* header : {"type", "transaction type", "debit/credit", "dr/cr", "direction", "d/c"})
        EXPECT_TRUE(StatementCells::isDirectionHeader(header)) << header;
    for (const char* header : {"types", "debit", "credit", "transaction", "category"})
        EXPECT_FALSE(StatementCells::isDirectionHeader(header)) << header;
    EXPECT_TRUE(StatementCells::isCurrencyHeader("currency"));
    EXPECT_TRUE(StatementCells::isCurrencyHeader("currency code"));
    EXPECT_FALSE(StatementCells::isCurrencyHeader("currency conversion fee"));

    EXPECT_EQ(StatementCells::currencyCode(" usd "), "USD");
    EXPECT_EQ(StatementCells::currencyCode("EUR"), "EUR");
    // The euro sign is three bytes in UTF-8, so a check of the length alone would let it pass; the
    // three characters must be letters.
    for (const char* text : {"", "US", "USDX", "$", "U$D", "A1D", "\xE2\x82\xAC"})
        EXPECT_EQ(StatementCells::currencyCode(text), std::nullopt) << text;
}

// Whole phrases (or a balance phrase going on with a date): merchants whose names begin like
// them stay transactions.
TEST(StatementCells, TellsBalanceAndTotalLines) {
    struct Case {
        const char* text;
        bool line;
    };
    // A balance phrase may be followed by a colon, a date or an amount, but not by other words:
    // Closing Balance as at 31/07/2024 is a balance line, BALANCE DUE INV 1234 is not. Repeated
    // spaces inside a phrase do not matter.
    const Case cases[] = {
        {"Opening balance", true},
        {"OPENING BALANCE", true},
        {"  Closing   balance ", true},
        {"Closing balance:", true},
        {"Closing Balance as at 31/07/2024", true},
        {"Opening balance 1,000.00", true},
        {"Balance brought forward", true},
        {"Balance carried forward", true},
        {"Brought forward", true},
        {"Balance", true},
        {"Total", true},
        {"TOTAL", true},
        {"Totals", true},
        {"Total debits", true},
        {"Grand total", true},
        {"Sub-total", true},
        {"Total Tools Mascot", false},
        {"TOTAL FITNESS", false},
        {"Balance transfer fee", false},
        {"Opening balances review", false},
        {"Opening deposit", false},
        {"BALANCE DUE INV 1234", false},
        {"Totally Wines", false},
        {"", false},
        {"WOOLWORTHS 1234 SYDNEY", false},
        {"A description far longer than any of the phrases that name a balance or a total line", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StatementCells::isBalanceOrTotal(c.text), c.line);
    }
}
