#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "WexletCompanion/Json.hpp"

namespace wexlet {

// Standard Base64 (RFC 4648 alphabet, "=" padding), the JSON form of byte data.
namespace Base64 {

std::string encode(std::string_view bytes);
void append(std::string& out, std::string_view bytes);
// Strict: only the standard alphabet, a length that is a multiple of four, padding only
// at the very end and unused bits zero, so each byte string has exactly one text.
// Nothing for any other text.
std::optional<std::string> decode(std::string_view text);

}  // namespace Base64

// Raw bytes of a file carried inside a JSON document.
struct BinaryData {
    std::string data;

    BinaryData() = default;
    explicit BinaryData(std::string bytes) : data(std::move(bytes)) {}
    std::size_t size() const { return data.size(); }
    bool empty() const { return data.empty(); }
    std::string_view view() const { return data; }
    friend bool operator==(const BinaryData&, const BinaryData&) = default;
};

template <>
struct Codec<BinaryData> {
    static void write(std::string& out, const BinaryData& v) {
        out += '"';
        Base64::append(out, v.data);
        out += '"';
    }
    static void read(JsonReader& r, BinaryData& out) {
        if (r.peek() != JsonReader::Kind::string) json_detail::wrongType("Base64 text");
        auto decoded = Base64::decode(r.readString());
        if (!decoded) json_detail::badValue("a text is not valid Base64");
        out.data = std::move(*decoded);
    }
    static bool equals(const BinaryData& a, const BinaryData& b) { return a.data == b.data; }
};

}  // namespace wexlet
