#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wexlet {

// Little-endian reads over a byte buffer that never leave it: a value that does not lie
// wholly inside gives 0, a slice that does not gives no bytes. File readers rely on this
// to walk damaged containers safely.
namespace Bytes {

std::uint16_t u16(std::string_view bytes, std::size_t offset);
// Low half u16(offset), high half u16(offset + 2); each half 0 when cut off.
std::uint32_t u32(std::string_view bytes, std::size_t offset);
// The length bytes from offset, or nothing when fewer remain.
std::string_view slice(std::string_view bytes, std::size_t offset, std::size_t length);
void put16(std::string& bytes, std::uint16_t value);
void put32(std::string& bytes, std::uint32_t value);

}  // namespace Bytes

}  // namespace wexlet
