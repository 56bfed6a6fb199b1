#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace wexlet {

// SHA-256 of bytes as 64 lower-case hexadecimal characters.
std::string sha256Hex(std::string_view bytes);

// Streaming SHA-256, for files that should never be held in memory whole.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    std::string finishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace wexlet
