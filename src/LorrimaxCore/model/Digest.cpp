/*
 * Hashes bytes with SHA-256 and returns the result as hex text.
 */
#include "LorrimaxCore/model/Digest.hpp"

#include "WexletCompanion/Sha256.hpp"

namespace wexlet {

std::string digest(std::string_view bytes) { return sha256Hex(bytes); }

}  // namespace wexlet
