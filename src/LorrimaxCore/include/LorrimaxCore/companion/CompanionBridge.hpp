#pragma once
#include <string>

#include "LorrimaxCore/model/AppData.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"
#include "WexletCompanion/CompanionRecords.hpp"

namespace wexlet {

// The Mac side of the companion exchange: pure functions over a library value. They
// never write files; the caller stores originals and commits a returned library.
namespace CompanionBridge {

// What the phone needs of the library. Throws AppError without a companion identity.
LibrarySnapshot snapshot(const AppData& data);
// True when the transaction belongs to a locked BAS quarter: recorded in one's rows, or
// tagged with its business tag and dated inside it.
bool locked(const UUID& transactionID, const AppData& data);
// SHA-256 of the receipt's sorted-key JSON without its companionBaseline.
std::string fingerprint(const Receipt& receipt);
// The library with a receipts handoff applied, every check made on a copy: either the
// whole handoff applies or this throws (AppError, CompanionError) and nothing does.
AppData applying(const CompanionHandoff& handoff, const AppData& data);

}  // namespace CompanionBridge

}  // namespace wexlet
