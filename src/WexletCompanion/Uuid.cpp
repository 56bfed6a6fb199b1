#include "WexletCompanion/Uuid.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include <cerrno>

#include <pthread.h>
#include <sys/random.h>

namespace wexlet {

namespace {
// Random bytes are drawn in blocks; a fork starts every thread on fresh bytes, so a
// child process never repeats its parent's identifiers.
std::atomic<unsigned> forkGeneration{0};
const bool forkHandlerInstalled = [] {
    pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
    return true;
}();

// Fills `bytes` from the kernel's random source. The kernel is asked directly rather than
// through a library generator, which would keep a generator per thread: one still being
// torn down as the process ends is lost (the import's worker threads make identifiers).
bool fillRandom(unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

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
        if (!fillRandom(block.bytes, sizeof block.bytes))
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
    static const auto nibbles = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
        return table;
    }();
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
    UUID id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36; i += 2) {
        if (i == 8 || i == 13 || i == 18 || i == 23) ++i;
        const int high = nibbles[static_cast<unsigned char>(text[i])];
        const int low = nibbles[static_cast<unsigned char>(text[i + 1])];
        if ((high | low) < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

void UUID::appendText(std::string& out) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    char buffer[36];
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) buffer[at++] = '-';
        buffer[at++] = digits[bytes[i] >> 4];
        buffer[at++] = digits[bytes[i] & 0x0F];
    }
    out.append(buffer, sizeof buffer);
}

std::string UUID::text() const {
    std::string out;
    out.reserve(36);
    appendText(out);
    return out;
}

}  // namespace wexlet
