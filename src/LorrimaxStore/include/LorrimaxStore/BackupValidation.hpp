#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"

namespace wexlet {

// The checks every library document read from a file passes before it may become a library:
// a backup's "Data.json", a recovery point, a backup just written.
namespace LibraryValidation {

// One original a library refers to: its recorded relative path and SHA-256 text.
using EvidenceItem = std::pair<std::string, std::string>;

// The library in the bytes, refused with one sentence unless it is sound: a supported
// version (1 to 3), identifiers unique within each kind and across the record kinds, owners
// for every financial source, owners and sources that agree on every transaction, valid
// transactions and workspace periods. A document without workspaces gets one per tag for the
// current financial year; the result has schema version 3. Throws AppError, DecodingError or
// the validation error of a transaction or a workspace period.
AppData decode(std::string_view bytes);

// The originals of a library: one item per import batch, then one per receipt, in library
// order, each path and digest as recorded (nothing merged).
std::vector<EvidenceItem> evidence(const AppData& library);

}  // namespace LibraryValidation

}  // namespace wexlet
