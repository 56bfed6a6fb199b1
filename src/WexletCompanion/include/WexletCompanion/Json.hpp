#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Errors.hpp"
#include "WexletCompanion/Text.hpp"
#include "WexletCompanion/Uuid.hpp"

// The library's JSON form and record equality, written once for every record:
// keys are the field names; an absent optional field is left out and read back absent;
// every other key is required (no defaults are filled in); unknown members are ignored;
// enumerations are their exact texts; UUIDs canonical upper-case text; dates seconds
// since 2001-01-01 UTC (whole values written without a fraction). Equality compares
// every field in declaration order, texts by canonical equivalence.
namespace wexlet {

using Json = nlohmann::json;

// ---- Text-valued enumerations -------------------------------------------------------

// Specialise with `static constexpr std::array<std::pair<E, std::string_view>, N> cases`,
// listed in the enumeration's order.
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = requires { EnumTexts<E>::cases; };

template <TextEnum E>
constexpr std::string_view enumText(E value) {
    for (const auto& [item, text] : EnumTexts<E>::cases)
        if (item == value) return text;
    return {};
}

// Exact, case-sensitive match of one of the texts.
template <TextEnum E>
constexpr std::optional<E> enumFromText(std::string_view text) {
    for (const auto& [item, itemText] : EnumTexts<E>::cases)
        if (itemText == text) return item;
    return std::nullopt;
}

template <TextEnum E>
std::vector<E> allCases() {
    std::vector<E> out;
    for (const auto& [item, text] : EnumTexts<E>::cases) out.push_back(item);
    return out;
}

// ---- Record reflection --------------------------------------------------------------

template <class C, class M>
struct FieldDef {
    const char* name;
    M C::*member;
};

template <class C, class M>
constexpr FieldDef<C, M> field(const char* name, M C::*member) {
    return {name, member};
}

// Specialise with `static constexpr auto list = std::make_tuple(field("id", &T::id), ...)`
// in declaration order.
template <class T>
struct Fields;

template <class T>
concept Reflected = requires { Fields<T>::list; };

// Records whose texts compare exactly (case- and form-sensitive) instead of by canonical
// equivalence: specialise as std::true_type.
template <class T>
struct ExactTexts : std::false_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

namespace json_detail {
[[noreturn]] void missing(const char* key);
[[noreturn]] void wrongType(const char* expected);
[[noreturn]] void badValue(const std::string& reason);
[[noreturn]] void rethrowInside(const DecodingError& error, const std::string& key);
void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendNumber(std::string& out, double value);
}  // namespace json_detail

// A strict pull reader over JSON text: no document tree is built, keys and plain
// strings are read in place. Nesting is bounded, strings must be valid UTF-8, and
// anything that is not JSON is a DecodingError.
class JsonReader {
public:
    enum class Kind { null, boolean, number, string, array, object };
    struct Number {
        bool integer = false;  // written without fraction or exponent, and fits 64 bits
        std::int64_t whole = 0;
        double value = 0;
    };

    explicit JsonReader(std::string_view text);

    Kind peek();
    bool readBool();
    Number readNumber();
    // The string's text; valid until the next read.
    std::string_view readString();
    void readNull();
    void skipValue();
    void beginObject();
    // The next member's key, or false at the end of the object.
    bool nextKey(std::string_view& key);
    void beginArray();
    // True while the array has another element to read.
    bool nextElement();
    // Refuses anything but white space after the value.
    void finish();

private:
    void skipSpace();
    void open(char bracket);
    // Past the separator before the next member, or false (and closed) at `closing`.
    bool advance(char closing);
    [[noreturn]] void malformed();
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::vector<bool> firstInContainer_;
    std::string scratch_;
};

// ---- Codecs -------------------------------------------------------------------------
// Each codec writes a value's JSON text, reads it back strictly, and compares values.

template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<std::string> {
    static void write(std::string& out, const std::string& v) { json_detail::appendString(out, v); }
    static void read(JsonReader& r, std::string& out) {
        if (r.peek() != JsonReader::Kind::string) json_detail::wrongType("text");
        out = r.readString();
    }
    static bool equals(const std::string& a, const std::string& b) { return Text::canonicalEquals(a, b); }
};

template <>
struct Codec<bool> {
    static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
    static void read(JsonReader& r, bool& out) {
        if (r.peek() != JsonReader::Kind::boolean) json_detail::wrongType("Boolean");
        out = r.readBool();
    }
    static bool equals(bool a, bool b) { return a == b; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void write(std::string& out, T v) { json_detail::appendInteger(out, static_cast<std::int64_t>(v)); }
    static void read(JsonReader& r, T& out) {
        if (r.peek() != JsonReader::Kind::number) json_detail::wrongType("integer");
        const auto n = r.readNumber();
        std::int64_t value = n.whole;
        if (!n.integer) {
            // A whole number written with a fraction (3.0) still reads as that integer.
            if (!std::isfinite(n.value) || std::floor(n.value) != n.value || std::fabs(n.value) >= 9.2e18)
                json_detail::wrongType("integer");
            value = static_cast<std::int64_t>(n.value);
        }
        if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            json_detail::badValue("a number does not fit");
        out = static_cast<T>(value);
    }
    static bool equals(T a, T b) { return a == b; }
};

template <>
struct Codec<double> {
    static void write(std::string& out, double v) { json_detail::appendNumber(out, v); }
    static void read(JsonReader& r, double& out) {
        if (r.peek() != JsonReader::Kind::number) json_detail::wrongType("number");
        const auto n = r.readNumber();
        out = n.integer ? static_cast<double>(n.whole) : n.value;
    }
    static bool equals(double a, double b) { return a == b; }
};

template <>
struct Codec<Date> {
    static void write(std::string& out, const Date& v) { json_detail::appendNumber(out, v.seconds); }
    static void read(JsonReader& r, Date& out) { Codec<double>::read(r, out.seconds); }
    static bool equals(const Date& a, const Date& b) { return a.seconds == b.seconds; }
};

template <>
struct Codec<UUID> {
    static void write(std::string& out, const UUID& v) {
        out += '"';
        v.appendText(out);
        out += '"';
    }
    static void read(JsonReader& r, UUID& out) {
        if (r.peek() != JsonReader::Kind::string) json_detail::wrongType("UUID text");
        const std::string_view text = r.readString();
        auto parsed = UUID::parse(text);
        if (!parsed) json_detail::badValue("“" + std::string(text) + "” is not a UUID");
        out = *parsed;
    }
    static bool equals(const UUID& a, const UUID& b) { return a == b; }
};

template <TextEnum E>
struct Codec<E> {
    static void write(std::string& out, E v) { json_detail::appendString(out, enumText(v)); }
    static void read(JsonReader& r, E& out) {
        if (r.peek() != JsonReader::Kind::string) json_detail::wrongType("text");
        const std::string_view text = r.readString();
        auto value = enumFromText<E>(text);
        if (!value) json_detail::badValue("“" + std::string(text) + "” is not an accepted value");
        out = *value;
    }
    static bool equals(E a, E b) { return a == b; }
};

template <class T>
struct Codec<std::optional<T>> {
    static void write(std::string& out, const std::optional<T>& v) {
        if (v)
            Codec<T>::write(out, *v);
        else
            out += "null";
    }
    static void read(JsonReader& r, std::optional<T>& out) {
        if (r.peek() == JsonReader::Kind::null) {
            r.readNull();
            out.reset();
            return;
        }
        T value{};
        Codec<T>::read(r, value);
        out = std::move(value);
    }
    static bool equals(const std::optional<T>& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || Codec<T>::equals(*a, *b);
    }
};

// Reads a JSON array element by element, naming the index of a failing element.
template <class Element, class Push>
void readArray(JsonReader& r, Push push) {
    if (r.peek() != JsonReader::Kind::array) json_detail::wrongType("list");
    r.beginArray();
    std::size_t index = 0;
    while (r.nextElement()) {
        Element value{};
        try {
            Codec<Element>::read(r, value);
        } catch (const DecodingError& error) {
            json_detail::rethrowInside(error, "[" + std::to_string(index) + "]");
        }
        push(std::move(value));
        ++index;
    }
}

template <class T>
struct Codec<std::vector<T>> {
    static void write(std::string& out, const std::vector<T>& v) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            Codec<T>::write(out, v[i]);
        }
        out += ']';
    }
    static void read(JsonReader& r, std::vector<T>& out) {
        out.clear();
        readArray<T>(r, [&](T&& value) { out.push_back(std::move(value)); });
    }
    static bool equals(const std::vector<T>& a, const std::vector<T>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!Codec<T>::equals(a[i], b[i])) return false;
        return true;
    }
};

template <class V>
struct Codec<std::map<std::string, V>> {
    static void write(std::string& out, const std::map<std::string, V>& v) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : v) {
            if (!first) out += ',';
            first = false;
            json_detail::appendString(out, key);
            out += ':';
            Codec<V>::write(out, value);
        }
        out += '}';
    }
    static void read(JsonReader& r, std::map<std::string, V>& out) {
        if (r.peek() != JsonReader::Kind::object) json_detail::wrongType("object");
        out.clear();
        r.beginObject();
        std::string_view keyView;
        while (r.nextKey(keyView)) {
            std::string key(keyView);
            V value{};
            try {
                Codec<V>::read(r, value);
            } catch (const DecodingError& error) {
                json_detail::rethrowInside(error, key);
            }
            out.insert_or_assign(std::move(key), std::move(value));
        }
    }
    static bool equals(const std::map<std::string, V>& a, const std::map<std::string, V>& b) {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib)
            if (ia->first != ib->first || !Codec<V>::equals(ia->second, ib->second)) return false;
        return true;
    }
};

// The codec of a record with a field list. A record kind whose codec is large and used in
// many files (the whole library) declares `Codec<Kind>` itself, defining its members once
// in a source file with this one, so that every includer does not instantiate it again.
template <Reflected T>
struct ReflectedCodec {
    static constexpr std::size_t count = std::tuple_size_v<decltype(Fields<T>::list)>;

    // Keys are written in sorted order; absent optional fields are left out.
    static void write(std::string& out, const T& v) {
        out += '{';
        bool first = true;
        for (std::size_t index : table().sortedOrder) table().writers[index](out, v, first);
        out += '}';
    }
    // Unknown members are skipped; a missing required key, or any value that is not
    // the field's form, refuses the whole value.
    static void read(JsonReader& r, T& out) {
        if (r.peek() != JsonReader::Kind::object) json_detail::wrongType("object");
        const Table& t = table();
        std::array<bool, count> seen{};
        r.beginObject();
        std::string_view key;
        std::size_t expected = 0;  // keys usually come in the sorted order they are written in
        while (r.nextKey(key)) {
            int index;
            if (expected < count && key == t.names[t.sortedOrder[expected]]) {
                index = static_cast<int>(t.sortedOrder[expected++]);
            } else {
                index = t.find(key, expected);
            }
            if (index < 0) {
                r.skipValue();
                continue;
            }
            t.readers[static_cast<std::size_t>(index)](r, out);
            seen[static_cast<std::size_t>(index)] = true;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (!seen[i]) t.absent[i](out);
    }
    static bool equals(const T& a, const T& b) {
        return std::apply([&](const auto&... f) { return (fieldEquals(a, b, f) && ...); }, Fields<T>::list);
    }

private:
    using Writer = void (*)(std::string&, const T&, bool&);
    using Reader = void (*)(JsonReader&, T&);
    using Absent = void (*)(T&);

    struct Table {
        std::array<Writer, count> writers{};
        std::array<Reader, count> readers{};
        std::array<Absent, count> absent{};
        std::array<std::string_view, count> names{};
        std::array<std::size_t, count> sortedOrder{};
        // The field index of a key, or -1; `next` becomes the sorted position after it.
        int find(std::string_view key, std::size_t& next) const {
            std::size_t lo = 0, hi = count;
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                const int c = key.compare(names[sortedOrder[mid]]);
                if (c == 0) {
                    next = mid + 1;
                    return static_cast<int>(sortedOrder[mid]);
                }
                if (c < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return -1;
        }
    };

    template <std::size_t I>
    static void writeField(std::string& out, const T& v, bool& first) {
        const auto& f = std::get<I>(Fields<T>::list);
        const auto& value = v.*(f.member);
        using M = std::remove_cvref_t<decltype(value)>;
        if constexpr (IsOptional<M>::value) {
            if (!value) return;
        }
        if (!first) out += ',';
        first = false;
        out += '"';
        out += f.name;
        out += "\":";
        Codec<M>::write(out, value);
    }
    template <std::size_t I>
    static void readField(JsonReader& r, T& out) {
        const auto& f = std::get<I>(Fields<T>::list);
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        try {
            Codec<M>::read(r, out.*(f.member));
        } catch (const DecodingError& error) {
            json_detail::rethrowInside(error, f.name);
        }
    }
    template <std::size_t I>
    static void absentField(T& out) {
        const auto& f = std::get<I>(Fields<T>::list);
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        if constexpr (IsOptional<M>::value) {
            (out.*(f.member)).reset();
        } else {
            try {
                json_detail::missing(f.name);
            } catch (const DecodingError& error) {
                json_detail::rethrowInside(error, f.name);
            }
        }
    }
    template <std::size_t... I>
    static Table makeTable(std::index_sequence<I...>) {
        Table t;
        ((t.writers[I] = &writeField<I>, t.readers[I] = &readField<I>, t.absent[I] = &absentField<I>,
          t.names[I] = std::get<I>(Fields<T>::list).name),
         ...);
        for (std::size_t i = 0; i < count; ++i) t.sortedOrder[i] = i;
        std::sort(t.sortedOrder.begin(), t.sortedOrder.end(),
                  [&](std::size_t a, std::size_t b) { return t.names[a] < t.names[b]; });
        return t;
    }
    static const Table& table() {
        static const Table t = makeTable(std::make_index_sequence<count>{});
        return t;
    }
    template <class M>
    static bool fieldEquals(const T& a, const T& b, const FieldDef<T, M>& f) {
        if constexpr (ExactTexts<T>::value)
            return a.*(f.member) == b.*(f.member);
        else
            return Codec<M>::equals(a.*(f.member), b.*(f.member));
    }
};

template <Reflected T>
struct Codec<T> : ReflectedCodec<T> {};

// Declares the codec of a record kind as compiled once, in the source file that says
// WEXLET_COMPILED_CODEC_DEFINITION(Kind): for the library's record kinds, whose codecs are
// large and whose values are encoded, decoded and compared in many files. Say it right after
// the kind's field list, before anything uses the codec.
#define WEXLET_COMPILED_CODEC(Kind)                                  \
    template <>                                                      \
    struct Codec<Kind> {                                             \
        static void write(std::string& out, const Kind& value);      \
        static void read(JsonReader& reader, Kind& out);             \
        static bool equals(const Kind& a, const Kind& b);            \
    };
#define WEXLET_COMPILED_CODEC_DEFINITION(Kind)                                                               \
    void Codec<Kind>::write(std::string& out, const Kind& value) { ReflectedCodec<Kind>::write(out, value); } \
    void Codec<Kind>::read(JsonReader& reader, Kind& out) { ReflectedCodec<Kind>::read(reader, out); }       \
    bool Codec<Kind>::equals(const Kind& a, const Kind& b) { return ReflectedCodec<Kind>::equals(a, b); }

// ---- Entry points -------------------------------------------------------------------

// The value's JSON text: compact, keys sorted, "/" unescaped. Throws EncodingError when
// the value has no JSON form (a non-finite number, text that is not UTF-8).
template <class T>
std::string encodeJsonText(const T& value) {
    std::string out;
    Codec<T>::write(out, value);
    return out;
}

// Throws DecodingError for anything that is not the value's JSON form.
template <class T>
T decodeJson(std::string_view text) {
    JsonReader reader(text);
    T value{};
    Codec<T>::read(reader, value);
    reader.finish();
    return value;
}

// Parses text into a document tree; malformed JSON is a DecodingError.
Json parseJson(std::string_view text);
// Compact JSON text of a document tree; throws EncodingError for text that is not UTF-8.
std::string dumpJson(const Json& j);

// The value as a document tree (for inspection and tests).
template <class T>
Json encodeJson(const T& value) {
    return parseJson(encodeJsonText(value));
}

template <class T>
T decodeJson(const Json& j) {
    return decodeJson<T>(std::string_view(dumpJson(j)));
}

template <class T>
T decodeJson(const std::string& text) {
    return decodeJson<T>(std::string_view(text));
}

template <class T>
T decodeJson(const char* text) {
    return decodeJson<T>(std::string_view(text));
}

template <class T>
bool valuesEqual(const T& a, const T& b) {
    return Codec<T>::equals(a, b);
}

// JSON text of any value, empty when it cannot be encoded.
template <class T>
std::string jsonText(const T& value) {
    try {
        return encodeJsonText(value);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace wexlet
