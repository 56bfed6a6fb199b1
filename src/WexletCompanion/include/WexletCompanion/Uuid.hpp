#pragma once
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wexlet {

// A UUID; its text is the canonical upper-case form with hyphens.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A random (version 4) UUID from the operating system's cryptographic source.
    static UUID random();
    // Accepts the canonical 8-4-4-4-12 form in either letter case.
    static std::optional<UUID> parse(std::string_view text);
    std::string text() const;
    void appendText(std::string& out) const;

    friend bool operator==(const UUID&, const UUID&) = default;
    // The order of the bytes as written, compared eight at a time (sets and sorts of 100,000
    // ids compare millions of times).
    friend std::strong_ordering operator<=>(const UUID& a, const UUID& b) {
        if (const auto order = a.half(0) <=> b.half(0); order != 0) return order;
        return a.half(1) <=> b.half(1);
    }

    // Bytes 8k to 8k+7 as one big-endian number.
    std::uint64_t half(std::size_t k) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | bytes[8 * k + i];
        return value;
    }
};

}  // namespace wexlet

template <>
struct std::hash<wexlet::UUID> {
    std::size_t operator()(const wexlet::UUID& id) const noexcept {
        return static_cast<std::size_t>(id.half(0) ^ (id.half(1) * 0x9E3779B97F4A7C15ull));
    }
};
