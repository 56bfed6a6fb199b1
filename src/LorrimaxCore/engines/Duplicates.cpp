#include "LorrimaxCore/engines/Duplicates.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

constexpr double secondsPerDay = 86400;
// Buckets smaller than this are scanned in full; larger ones through their day index.
constexpr std::uint32_t dayIndexThreshold = 16;

// Whole elapsed days from a to b at UTC, as a calendar counts them; none for dates
// that are not finite.
std::optional<std::int64_t> wholeDays(Date a, Date b) {
    const double difference = (b.seconds - a.seconds) / secondsPerDay;
    if (!std::isfinite(difference) || std::fabs(difference) > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(difference));
}

std::optional<std::int64_t> dayNumber(double seconds) {
    const double day = std::floor(seconds / secondsPerDay);
    if (!std::isfinite(day) || std::fabs(day) > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(day);
}

std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

std::uint64_t hashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::uint64_t keyHash(const Transaction& row) {
    std::uint64_t h = 0x84222325;
    h = mix(h, row.ownerID ? std::hash<UUID>{}(*row.ownerID) : 1);
    h = mix(h, row.financialSourceID ? std::hash<UUID>{}(*row.financialSourceID) : hashText(row.source.account));
    h = mix(h, hashText(row.currency));
    h = mix(h, static_cast<std::uint64_t>(row.source.amount));
    return h;
}

std::uint32_t shortHash(std::string_view text) { return static_cast<std::uint32_t>(hashText(text) >> 16); }

// A short hash of the case-folded text, equal for texts that compare equal ignoring
// case; ASCII text is folded on the fly.
std::uint32_t asciiLowerHash(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        h = (h ^ c) * 16777619u;
    }
    return h;
}

std::uint32_t foldedHash(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return asciiLowerHash(Text::foldCase(text));
    return asciiLowerHash(text);
}

}  // namespace

// The rows of one large bucket by eight-day block of their UTC day number, each block's
// rows in insertion order with what a quick test needs inline: no pointer is followed
// unless a row may qualify, and a row's window of nine days spans at most two blocks.
struct DuplicateIndex::DayIndex {
    static constexpr std::int64_t blockDays = 8;
    static std::int64_t block(std::int64_t day) { return day >= 0 ? day / blockDays : -((-day + blockDays - 1) / blockDays); }

    struct Row {
        std::uint32_t position;
        std::uint32_t merchant;     // short hash of the merchant
        std::uint32_t description;  // short hash of the case-folded bank description
        double seconds;
    };
    std::unordered_map<std::int64_t, std::vector<Row>> byBlock;
};

int Duplicates::score(const Transaction& a, const Transaction& b) {
    if (a.ownerID != b.ownerID || a.financialSourceID != b.financialSourceID || a.currency != b.currency ||
        a.source.account != b.source.account || a.source.amount != b.source.amount)
        return 0;
    const auto days = wholeDays(a.source.date, b.source.date);
    if (!days || *days > 3 || *days < -3) return 0;
    int result = 50;
    if (*days == 0) result += 20;
    if (Text::caseInsensitiveEquals(a.source.description, b.source.description))
        result += 30;
    else if (a.merchant == b.merchant)
        result += 20;
    return result;
}

DuplicateIndex::DuplicateIndex(const RecordList<Transaction>& rows) {
    reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) insert(rows.pointer(i));
}

std::string DuplicateIndex::key(const Transaction& row) {
    std::string out;
    out.reserve(96);
    if (row.ownerID) out += row.ownerID->text();
    out += '|';
    out += row.financialSourceID ? row.financialSourceID->text() : row.source.account.str();
    out += '|';
    out += row.currency;
    out += '|';
    out += std::to_string(row.source.amount);
    return out;
}

std::uint64_t DuplicateIndex::keyBytesHash(const Transaction& row) {
    // The key's pieces in order, the same bytes key() joins, gathered in a buffer the
    // thread keeps (no allocation per row) and hashed a word at a time.
    thread_local std::string key;
    key.clear();
    if (row.ownerID) row.ownerID->appendText(key);
    key += '|';
    if (row.financialSourceID)
        row.financialSourceID->appendText(key);
    else
        key += row.source.account;
    key += '|';
    key += row.currency;
    key += '|';
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, row.source.amount).ptr;
    key.append(digits, static_cast<std::size_t>(end - digits));
    return std::hash<std::string_view>{}(key);
}

void DuplicateIndex::reserve(std::size_t rows) {
    buckets_.reserve(rows);
    entries_.reserve(rows);
}

void DuplicateIndex::insert(const Transaction& row) { insert(std::make_shared<const Transaction>(row)); }

void DuplicateIndex::insert(Pointer row) {
    if (!row) return;
    const auto position = static_cast<std::uint32_t>(entries_.size());
    Bucket& bucket = buckets_[keyHash(*row)];
    entries_.push_back(Entry{std::move(row), 0, none});
    entries_.back().seconds = entries_.back().row->source.date.seconds;
    if (bucket.last == none)
        bucket.first = position;
    else
        entries_[bucket.last].next = position;
    bucket.last = position;
    ++bucket.count;
    if (bucket.count < dayIndexThreshold) return;
    if (bucket.count == dayIndexThreshold) {
        bucket.days = std::make_shared<DayIndex>();
        for (std::uint32_t p = bucket.first; p != none; p = entries_[p].next) indexByDay(bucket, p);
    } else {
        indexByDay(bucket, position);
    }
}

void DuplicateIndex::indexByDay(Bucket& bucket, std::uint32_t position) {
    const Entry& entry = entries_[position];
    const auto day = dayNumber(entry.seconds);
    if (!day) return;  // such a row scores 0 against every other
    bucket.days->byBlock[DayIndex::block(*day)].push_back(DayIndex::Row{position, shortHash(entry.row->merchant),
                                                     foldedHash(entry.row->source.description),
                                                     entry.seconds});
}

std::uint32_t DuplicateIndex::searchLarge(const Bucket& bucket, const Transaction& row) const {
    // A qualifying row lies within three whole days (less than four days away) and is
    // either less than a day away or shares the merchant or the description. The
    // earliest qualifying position answers, as a full scan would.
    const auto day = dayNumber(row.source.date.seconds);
    if (!day) return none;
    const double seconds = row.source.date.seconds;
    const std::uint32_t merchant = shortHash(row.merchant);
    const std::uint32_t description = foldedHash(row.source.description);
    std::uint32_t best = none;
    const std::int64_t firstBlock = DayIndex::block(*day - 4), lastBlock = DayIndex::block(*day + 4);
    for (std::int64_t b = firstBlock; b <= lastBlock; ++b) {
        const auto list = bucket.days->byBlock.find(b);
        if (list == bucket.days->byBlock.end()) continue;
        for (const DayIndex::Row& other : list->second) {
            if (other.position >= best) break;
            const double apart = std::fabs(other.seconds - seconds);
            const bool mayQualify = apart < 4 * secondsPerDay && (apart < secondsPerDay || other.merchant == merchant ||
                                                                  other.description == description);
            if (mayQualify && Duplicates::score(row, *entries_[other.position].row) >= candidateScore) {
                best = other.position;
                break;
            }
        }
    }
    return best;
}

DuplicateIndex::Pointer DuplicateIndex::candidate(const Transaction& row) const {
    const auto found = buckets_.find(keyHash(row));
    if (found == buckets_.end()) return nullptr;
    const Bucket& bucket = found->second;
    if (bucket.days) {
        const std::uint32_t best = searchLarge(bucket, row);
        return best == none ? nullptr : entries_[best].row;
    }
    const double seconds = row.source.date.seconds;
    for (std::uint32_t p = bucket.first; p != none; p = entries_[p].next) {
        // Four days or more apart is more than three whole days, which never scores: told
        // without reading the other row.
        if (std::fabs(entries_[p].seconds - seconds) >= 4 * secondsPerDay) continue;
        if (Duplicates::score(row, *entries_[p].row) >= candidateScore) return entries_[p].row;
    }
    return nullptr;
}

}  // namespace wexlet
