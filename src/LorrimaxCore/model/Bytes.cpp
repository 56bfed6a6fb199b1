/*
 * Reads and appends little-endian numbers in byte strings. Reads that do not fit give 0 or an
 * empty view instead of failing, so a caller that must tell them from real zeros checks the size
 * itself.
 */
#include "LorrimaxCore/model/Bytes.hpp"

namespace wexlet::Bytes {

std::uint16_t u16(std::string_view bytes, std::size_t offset) {
    // The offset is compared first because the unsigned subtraction would otherwise wrap.
    if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(std::string_view bytes, std::size_t offset) {
    const std::uint32_t low = u16(bytes, offset);
    // Each half is checked separately: three bytes 01 02 03 read at offset 0 give 0x0201.
    const std::uint32_t high = offset > SIZE_MAX - 2 ? 0 : u16(bytes, offset + 2);
    return low | (high << 16);
}

std::string_view slice(std::string_view bytes, std::size_t offset, std::size_t length) {
    if (offset > bytes.size() || bytes.size() - offset < length) return {};
    return bytes.substr(offset, length);
}

void put16(std::string& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& bytes, std::uint32_t value) {
    put16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(bytes, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace wexlet::Bytes
