#pragma once
#include <string>

#include "LorrimaxCore/AppData.hpp"

namespace wexlet {

namespace LibraryJson {

// The library's whole JSON document, byte for byte the text of encodeJsonText(library)
// (compact, sorted keys), with the records encoded on all cores. Throws EncodingError.
std::string encode(const AppData& library);

}  // namespace LibraryJson

}  // namespace wexlet
