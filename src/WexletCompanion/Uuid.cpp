#include "WexletCompanion/Uuid.hpp"

#include <atomic>
#include <cstring>
#include <stdexcept>

#include <openssl/rand.h>
#include <pthread.h>

namespace wexlet {

namespace {
// Random bytes are drawn in blocks; a fork starts every thread on fresh bytes, so a
// child process never repeats its parent's identifiers.
std::atomic<unsigned> forkGeneration{0};
const bool forkHandlerInstalled = [] {
    pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
    return true;
}();

struct RandomBlock {
    unsigned char bytes[16 * 256];
    std::size_t used = sizeof bytes;
    unsigned generation = 0;
};
}  // namespace

UUID UUID::random() {
    (void)forkHandlerInstalled;
    thread_local RandomBlock block;
    const unsigned generation = forkGeneration.load();
    if (block.used + 16 > sizeof block.bytes || block.generation != generation) {
        if (RAND_bytes(block.bytes, static_cast<int>(sizeof block.bytes)) != 1)
            throw std::runtime_error("The system's random source is unavailable.");
        block.used = 0;
        block.generation = generation;
    }
    UUID id;
    std::memcpy(id.bytes.data(), block.bytes + block.used, 16);
    block.used += 16;
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

std::string UUID::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace wexlet
