#pragma once
#include <string>
#include <string_view>

namespace wexlet {

// SHA-256 of bytes as 64 lower-case hexadecimal characters: the integrity check of
// every original file.
std::string digest(std::string_view bytes);

}  // namespace wexlet
