#pragma once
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
Json encodeNumber(double value);
}  // namespace json_detail

// ---- Codecs -------------------------------------------------------------------------

template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<std::string> {
    static Json encode(const std::string& v) { return Json(v); }
    static void decode(const Json& j, std::string& out) {
        if (!j.is_string()) json_detail::wrongType("text");
        out = j.get_ref<const std::string&>();
    }
    static bool equals(const std::string& a, const std::string& b) { return Text::canonicalEquals(a, b); }
};

template <>
struct Codec<bool> {
    static Json encode(bool v) { return Json(v); }
    static void decode(const Json& j, bool& out) {
        if (!j.is_boolean()) json_detail::wrongType("Boolean");
        out = j.get<bool>();
    }
    static bool equals(bool a, bool b) { return a == b; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Json encode(T v) { return Json(static_cast<std::int64_t>(v)); }
    static void decode(const Json& j, T& out) {
        std::int64_t value = 0;
        if (j.is_number_integer() || j.is_number_unsigned()) {
            if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                json_detail::badValue("a number does not fit");
            value = j.get<std::int64_t>();
        } else if (j.is_number_float()) {
            const double d = j.get<double>();
            if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.2e18) json_detail::wrongType("integer");
            value = static_cast<std::int64_t>(d);
        } else {
            json_detail::wrongType("integer");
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
    static Json encode(double v) { return json_detail::encodeNumber(v); }
    static void decode(const Json& j, double& out) {
        if (!j.is_number()) json_detail::wrongType("number");
        out = j.get<double>();
    }
    static bool equals(double a, double b) { return a == b; }
};

template <>
struct Codec<Date> {
    static Json encode(const Date& v) { return json_detail::encodeNumber(v.seconds); }
    static void decode(const Json& j, Date& out) { Codec<double>::decode(j, out.seconds); }
    static bool equals(const Date& a, const Date& b) { return a.seconds == b.seconds; }
};

template <>
struct Codec<UUID> {
    static Json encode(const UUID& v) { return Json(v.text()); }
    static void decode(const Json& j, UUID& out) {
        if (!j.is_string()) json_detail::wrongType("UUID text");
        auto parsed = UUID::parse(j.get_ref<const std::string&>());
        if (!parsed) json_detail::badValue("“" + j.get<std::string>() + "” is not a UUID");
        out = *parsed;
    }
    static bool equals(const UUID& a, const UUID& b) { return a == b; }
};

template <TextEnum E>
struct Codec<E> {
    static Json encode(E v) { return Json(std::string(enumText(v))); }
    static void decode(const Json& j, E& out) {
        if (!j.is_string()) json_detail::wrongType("text");
        auto value = enumFromText<E>(j.get_ref<const std::string&>());
        if (!value) json_detail::badValue("“" + j.get<std::string>() + "” is not an accepted value");
        out = *value;
    }
    static bool equals(E a, E b) { return a == b; }
};

template <class T>
struct Codec<std::optional<T>> {
    static Json encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : Json(nullptr); }
    static void decode(const Json& j, std::optional<T>& out) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        T value{};
        Codec<T>::decode(j, value);
        out = std::move(value);
    }
    static bool equals(const std::optional<T>& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || Codec<T>::equals(*a, *b);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Json encode(const std::vector<T>& v) {
        Json array = Json::array();
        auto& items = array.get_ref<Json::array_t&>();
        items.reserve(v.size());
        for (const auto& item : v) items.push_back(Codec<T>::encode(item));
        return array;
    }
    static void decode(const Json& j, std::vector<T>& out) {
        if (!j.is_array()) json_detail::wrongType("list");
        out.clear();
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            T value{};
            try {
                Codec<T>::decode(j[i], value);
            } catch (const DecodingError& error) {
                json_detail::rethrowInside(error, "[" + std::to_string(i) + "]");
            }
            out.push_back(std::move(value));
        }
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
    static Json encode(const std::map<std::string, V>& v) {
        Json object = Json::object();
        for (const auto& [key, value] : v) object[key] = Codec<V>::encode(value);
        return object;
    }
    static void decode(const Json& j, std::map<std::string, V>& out) {
        if (!j.is_object()) json_detail::wrongType("object");
        out.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            V value{};
            try {
                Codec<V>::decode(it.value(), value);
            } catch (const DecodingError& error) {
                json_detail::rethrowInside(error, it.key());
            }
            out.emplace(it.key(), std::move(value));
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

template <Reflected T>
struct Codec<T> {
    static Json encode(const T& v) {
        Json object = Json::object();
        std::apply([&](const auto&... f) { (encodeField(object, v, f), ...); }, Fields<T>::list);
        return object;
    }
    static void decode(const Json& j, T& out) {
        if (!j.is_object()) json_detail::wrongType("object");
        std::apply([&](const auto&... f) { (decodeField(j, out, f), ...); }, Fields<T>::list);
    }
    static bool equals(const T& a, const T& b) {
        return std::apply([&](const auto&... f) { return (fieldEquals(a, b, f) && ...); }, Fields<T>::list);
    }

private:
    template <class M>
    static void encodeField(Json& object, const T& v, const FieldDef<T, M>& f) {
        const M& value = v.*(f.member);
        if constexpr (IsOptional<M>::value) {
            if (value) object[f.name] = Codec<typename M::value_type>::encode(*value);
        } else {
            object[f.name] = Codec<M>::encode(value);
        }
    }
    template <class M>
    static void decodeField(const Json& j, T& out, const FieldDef<T, M>& f) {
        auto it = j.find(f.name);
        try {
            if constexpr (IsOptional<M>::value) {
                if (it == j.end() || it->is_null()) {
                    (out.*(f.member)).reset();
                    return;
                }
            } else if (it == j.end()) {
                json_detail::missing(f.name);
            }
            Codec<M>::decode(*it, out.*(f.member));
        } catch (const DecodingError& error) {
            json_detail::rethrowInside(error, f.name);
        }
    }
    template <class M>
    static bool fieldEquals(const T& a, const T& b, const FieldDef<T, M>& f) {
        if constexpr (ExactTexts<T>::value)
            return a.*(f.member) == b.*(f.member);
        else
            return Codec<M>::equals(a.*(f.member), b.*(f.member));
    }
};

// ---- Entry points -------------------------------------------------------------------

template <class T>
Json encodeJson(const T& value) {
    return Codec<T>::encode(value);
}

// Throws DecodingError for anything that is not the value's JSON form.
template <class T>
T decodeJson(const Json& j) {
    T value{};
    Codec<T>::decode(j, value);
    return value;
}

// Parses text first; malformed JSON is a DecodingError too.
Json parseJson(std::string_view text);

template <class T>
T decodeJson(std::string_view text) {
    return decodeJson<T>(parseJson(text));
}

template <class T>
bool valuesEqual(const T& a, const T& b) {
    return Codec<T>::equals(a, b);
}

// Compact JSON with sorted keys and "/" unescaped; throws EncodingError when the value
// has no JSON form (a non-finite number, text that is not UTF-8).
std::string dumpJson(const Json& j);

template <class T>
std::string encodeJsonText(const T& value) {
    return dumpJson(encodeJson(value));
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
