/*
 * Reads JSON as a pull parser, appends single JSON values to a string, and wraps the parsing and
 * dumping of whole documents so that library errors surface as DecodingError or EncodingError. A
 * user of the reader begins a container, then alternates nextKey or nextElement with reading or
 * skipping exactly one value until the call returns false. A final call to finish rejects trailing
 * text. These calls share the position, the depth and a stack that tells whether each open
 * container still awaits its first item.
 */
#include "WexletCompanion/Json.hpp"

#include <charconv>
#include <cstring>

namespace wexlet {

namespace json_detail {

namespace {
// Decoding errors carry the path of keys down to the failing value.
constexpr std::string_view prefix = "The data couldn’t be read: ";
// Bounds the recursion of skipValue: opening a 257th nested container is rejected.
constexpr std::size_t maximumDepth = 256;
}  // namespace

void missing(const char* key) { throw DecodingError(std::string(prefix) + "“" + key + "” is missing."); }

void wrongType(const char* expected) {
    throw DecodingError(std::string(prefix) + "a value is not of the expected type (" + expected + ").");
}

void badValue(const std::string& reason) { throw DecodingError(std::string(prefix) + reason + "."); }

// Grows the path from the inside out as the error passes each enclosing level. A message ending in
// " (at b)" that is rethrown with key a ends in " (at a.b)"; one without a path gets " (at a)".
void rethrowInside(const DecodingError& error, const std::string& key) {
    std::string what = error.what();
    const std::string marker = " (at ";
    const auto at = what.rfind(marker);
    // The closing parenthesis must be the last character, so the parenthesis in a wrongType
    // message, which is followed by a full stop, is not taken for a path.
    if (at != std::string::npos && what.back() == ')') {
        const std::size_t path = at + marker.size();
        // An index follows its key without a dot: "[2]" inside items becomes "items[2]".
        what.insert(path, key + (what[path] == '[' ? "" : "."));
    } else {
        what += " (at " + key + ")";
    }
    throw DecodingError(what);
}

void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    if (!Text::isValidUTF8(text)) throw EncodingError("A text is not valid UTF-8 and has no JSON form.");
    out += '"';
    // Marks the first byte not yet copied, so that runs without escapes are appended whole.
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass through, which leaves non-ASCII text as plain UTF-8 in the
        // output.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plainStart, i - plainStart));
        plainStart = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
        }
    }
    out.append(text.substr(plainStart));
    out += '"';
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest value, the minimum of 64 bits, takes 20 characters with its sign. No terminator
    // is written, hence the append by length.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) throw EncodingError("A number is not finite and has no JSON form.");
    // Whole values are written without a fraction, as 741484800.
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0) {
        // Below 2^53 in magnitude the conversion to an integer is exact. Negative zero also comes
        // this way and is written as 0.
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round trip
    out.append(buffer, result.ptr);
}

}  // namespace json_detail

// ---- Reader -------------------------------------------------------------------------

JsonReader::JsonReader(std::string_view text) : text_(text) {}

// Always throws. The parsing methods rely on this to stop, and peek has no return after it.
void JsonReader::malformed() { throw DecodingError("The data couldn’t be read because it isn’t in the correct format."); }

void JsonReader::skipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
        ++pos_;
    }
}

// Judges by the first character alone and consumes only white space; a misspelt word such as "nul"
// is reported as null here and rejected by readNull.
JsonReader::Kind JsonReader::peek() {
    skipSpace();
    if (pos_ >= text_.size()) malformed();
    switch (text_[pos_]) {
        case 'n': return Kind::null;
        case 't':
        case 'f': return Kind::boolean;
        case '"': return Kind::string;
        case '[': return Kind::array;
        case '{': return Kind::object;
        default: {
            const char c = text_[pos_];
            if (c == '-' || (c >= '0' && c <= '9')) return Kind::number;
            malformed();
        }
    }
}

bool JsonReader::readBool() {
    skipSpace();
    // Near the end of the text substr yields a shorter view, so a cut-off word simply fails to
    // match. What follows the word is left for the next call to judge.
    if (text_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (text_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    malformed();
}

void JsonReader::readNull() {
    skipSpace();
    if (text_.substr(pos_, 4) != "null") malformed();
    pos_ += 4;
}

// Checks the JSON grammar by hand before converting, because from_chars is laxer and would, for
// one, accept leading zeros.
JsonReader::Number JsonReader::readNumber() {
    skipSpace();
    const std::size_t start = pos_;
    auto digit = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!digit(pos_)) malformed();
    if (text_[pos_] == '0') {
        ++pos_;
        if (digit(pos_)) malformed();  // no leading zeros
    } else {
        while (digit(pos_)) ++pos_;
    }
    bool integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        integer = false;
        ++pos_;
        if (!digit(pos_)) malformed();
        while (digit(pos_)) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        integer = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digit(pos_)) malformed();
        while (digit(pos_)) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    Number n;
    if (integer) {
        // An integer too large for n.whole falls through and is read as a floating-point value
        // instead.
        const auto result = std::from_chars(first, last, n.whole);
        if (result.ec == std::errc() && result.ptr == last) {
            n.integer = true;
            n.value = static_cast<double>(n.whole);
            return n;
        }
    }
    const auto result = std::from_chars(first, last, n.value);
    if (result.ptr != last || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) malformed();
    if (result.ec == std::errc::result_out_of_range) n.value = (*first == '-') ? -HUGE_VAL : HUGE_VAL;
    return n;
}

// Returns a view into the source text when there are no escapes, otherwise a view of scratch_. The
// latter lasts only until the next string with an escape is read, so a caller that keeps the value
// must copy it first.
std::string_view JsonReader::readString() {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') malformed();
    ++pos_;
    const std::size_t start = pos_;
    // Fast path: no escapes.
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            const std::string_view plain = text_.substr(start, pos_ - start);
            ++pos_;
            if (!Text::isValidUTF8(plain)) malformed();
            return plain;
        }
        if (c == '\\') break;
        if (c < 0x20) malformed();
        ++pos_;
    }
    // Reached at the first escape or at the end of the text. The part scanned so far is kept, and
    // an unterminated string fails at the top of the loop below.
    scratch_.assign(text_.substr(start, pos_ - start));
    // Reads four hex digits without moving pos_; the callers step over them.
    auto hex4 = [&](std::size_t at) -> unsigned {
        if (at + 4 > text_.size()) malformed();
        unsigned value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char h = text_[i];
            value <<= 4;
            if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
            else malformed();
        }
        return value;
    };
    while (true) {
        if (pos_ >= text_.size()) malformed();
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            break;
        }
        if (c < 0x20) malformed();
        if (c != '\\') {
            scratch_ += static_cast<char>(c);
            ++pos_;
            continue;
        }
        if (pos_ + 1 >= text_.size()) malformed();
        const char e = text_[pos_ + 1];
        pos_ += 2;
        switch (e) {
            case '"': scratch_ += '"'; break;
            case '\\': scratch_ += '\\'; break;
            case '/': scratch_ += '/'; break;
            case 'b': scratch_ += '\b'; break;
            case 'f': scratch_ += '\f'; break;
            case 'n': scratch_ += '\n'; break;
            case 'r': scratch_ += '\r'; break;
            case 't': scratch_ += '\t'; break;
            case 'u': {
                unsigned code = hex4(pos_);
                pos_ += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") malformed();
                    const unsigned low = hex4(pos_ + 2);
                    if (low < 0xDC00 || low > 0xDFFF) malformed();
                    pos_ += 6;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    malformed();
                }
                Text::appendUTF8(scratch_, static_cast<char32_t>(code));
                break;
            }
            default: malformed();
        }
    }
    // Raw bytes were copied unchecked, so the finished string is validated as a whole.
    if (!Text::isValidUTF8(scratch_)) malformed();
    return scratch_;
}

void JsonReader::open(char bracket) {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != bracket) malformed();
    if (++depth_ > json_detail::maximumDepth) malformed();
    ++pos_;
    firstInContainer_.push_back(true);
}

// Steps to the next item, or closes the container and returns false. A comma is demanded before
// each item but the first. In [1,] the comma is consumed and true is returned, so the read that
// follows meets the bracket and fails.
bool JsonReader::advance(char closing) {
    skipSpace();
    if (pos_ >= text_.size()) malformed();
    if (text_[pos_] == closing) {
        ++pos_;
        --depth_;
        firstInContainer_.pop_back();
        return false;
    }
    if (!firstInContainer_.back()) {
        if (text_[pos_] != ',') malformed();
        ++pos_;
    }
    firstInContainer_.back() = false;
    return true;
}

void JsonReader::beginObject() { open('{'); }

// Leaves key unchanged when the object ends. A key with escapes lives in scratch_, so it must be
// used or copied before a string value is read.
bool JsonReader::nextKey(std::string_view& key) {
    if (!advance('}')) return false;
    key = readString();
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != ':') malformed();
    ++pos_;
    return true;
}

void JsonReader::beginArray() { open('['); }

bool JsonReader::nextElement() { return advance(']'); }

// Validates what it skips, since it goes through the same read methods as ordinary decoding.
void JsonReader::skipValue() {
    switch (peek()) {
        case Kind::null: readNull(); break;
        case Kind::boolean: readBool(); break;
        case Kind::number: readNumber(); break;
        case Kind::string: readString(); break;
        case Kind::array:
            beginArray();
            while (nextElement()) skipValue();
            break;
        case Kind::object: {
            beginObject();
            std::string_view key;
            while (nextKey(key)) skipValue();
            break;
        }
    }
}

void JsonReader::finish() {
    skipSpace();
    if (pos_ != text_.size()) malformed();
}

// ---- Document trees -----------------------------------------------------------------

Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        throw DecodingError("The data couldn’t be read because it isn’t in the correct format.");
    }
}

std::string dumpJson(const Json& j) {
    try {
        // Compact output on one line with non-ASCII text left unescaped. The strict handler throws
        // on invalid UTF-8 where others would replace or drop the bytes.
        return j.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& error) {
        throw EncodingError(std::string("The data couldn’t be written: ") + error.what());
    }
}

}  // namespace wexlet
