#pragma once
#include <cstddef>
#include <cstdint>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet::bench {

// A synthetic library with realistic texts: bank descriptions, merchants, tags,
// owners and sources, receipts linked to about one transaction in five, a few rules,
// workspaces and BAS quarters. The same seed gives the same library.
AppData makeLibrary(std::size_t transactions, std::uint32_t seed = 42);

// The library of makeLibrary(transactions), generated once per size and process, so that
// benchmarks of several sizes pay for each generation only once.
const AppData& cachedLibrary(std::size_t transactions);

}  // namespace wexlet::bench
