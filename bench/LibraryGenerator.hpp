#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet::bench {

// A synthetic library with realistic texts: bank descriptions, merchants, tags,
// owners and sources, receipts linked to about one transaction in five, a few rules,
// workspaces and BAS quarters. The same seed gives the same library.
AppData makeLibrary(std::size_t transactions, std::uint32_t seed = 42);

// The library of makeLibrary(transactions), generated once per size and process, so that
// benchmarks of several sizes pay for each generation only once.
const AppData& cachedLibrary(std::size_t transactions);

// A statement in a bank's headerless-balance shape with the bank descriptions of `library`'s
// transactions, 300 rows a day from 1 July 2021, written to `file`: `lines` rows, or as many as
// fit in 40,000,000 bytes. With `shortRows`, rows of day, description and amount only, up to
// 39,000,000 bytes (about 820,000 of them).
void writeStatement(const std::filesystem::path& file, const AppData& library, std::size_t lines,
                    bool shortRows = false);

}  // namespace wexlet::bench
