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
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

}  // namespace wexlet

template <>
struct std::hash<wexlet::UUID> {
    std::size_t operator()(const wexlet::UUID& id) const noexcept {
        std::uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) a = (a << 8) | id.bytes[static_cast<std::size_t>(i)];
        for (int i = 8; i < 16; ++i) b = (b << 8) | id.bytes[static_cast<std::size_t>(i)];
        return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
