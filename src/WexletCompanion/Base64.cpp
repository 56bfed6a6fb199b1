/*
 * Converts bytes to padded Base64 text and back, using one alphabet string and a reverse lookup
 * table derived from it at compile time. The encoder extends a caller's string in place, and
 * encode is that same path started from an empty string. Decoding is strict: length, alphabet,
 * padding and unused bits must all fit, and a failure yields nullopt instead of partial output.
 */
#include "WexletCompanion/Base64.hpp"

#include <array>
#include <cstdint>

namespace wexlet::Base64 {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t invalid = 0xFF;

// Alphabet characters map to 0..63 and other bytes to 0xFF, '=' included, so the top two bits
// alone tell valid from invalid.
constexpr std::array<std::uint8_t, 256> makeValues() {
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values) v = invalid;
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = i;
    return values;
}
constexpr auto values = makeValues();
}  // namespace

void append(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    // Grows once to the exact size, so o stays valid while writing: 4 input bytes give (4 + 2) / 3
    // * 4 = 8 characters. bytes must not view out itself, since resizing can move that storage.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *o++ = alphabet[(n >> 18) & 63];
        *o++ = alphabet[(n >> 12) & 63];
        *o++ = alphabet[(n >> 6) & 63];
        *o++ = alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t{in[i]} << 16;
        *o++ = alphabet[(n >> 18) & 63];
        *o++ = alphabet[(n >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (rest == 2) {
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        *o++ = alphabet[(n >> 18) & 63];
        *o++ = alphabet[(n >> 12) & 63];
        *o++ = alphabet[(n >> 6) & 63];
        *o++ = '=';
    }
}

std::string encode(std::string_view bytes) {
    std::string out;
    append(out, bytes);
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Only the last two characters count as padding; an '=' elsewhere fails the table lookup.
    // Non-zero padding implies at least one group, so the subtractions below cannot wrap.
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t groups = text.size() / 4;
    std::string out;
    out.resize(groups * 3 - padding);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Every group but the last is four alphabet characters.
    const std::size_t fullGroups = padding ? groups - 1 : groups;
    for (std::size_t g = 0; g < fullGroups; ++g) {
        const std::uint8_t a = values[in[g * 4]], b = values[in[g * 4 + 1]], c = values[in[g * 4 + 2]],
                           d = values[in[g * 4 + 3]];
        if ((a | b | c | d) & 0xC0) return std::nullopt;  // a character outside the alphabet
        const std::uint32_t n = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        *o++ = static_cast<char>(n >> 16);
        *o++ = static_cast<char>((n >> 8) & 0xFF);
        *o++ = static_cast<char>(n & 0xFF);
    }
    if (padding) {
        const unsigned char* last = in + fullGroups * 4;
        const std::uint8_t a = values[last[0]], b = values[last[1]];
        if (a == invalid || b == invalid) return std::nullopt;
        if (padding == 2) {
            // Two characters carry 12 bits for one byte, so "TQ==" (Q = 16) passes and "TR==" (R =
            // 17) is refused.
            if ((b & 0x0F) != 0) return std::nullopt;  // bits that no byte uses must be zero
            *o++ = static_cast<char>((a << 2) | (b >> 4));
        } else {
            const std::uint8_t c = values[last[2]];
            if (c == invalid || (c & 0x03) != 0) return std::nullopt;
            *o++ = static_cast<char>((a << 2) | (b >> 4));
            *o++ = static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
        }
    }
    return out;
}

}  // namespace wexlet::Base64
