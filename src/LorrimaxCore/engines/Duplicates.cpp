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

// A row's window of nine days spans at most two blocks of eight.
constexpr std::int64_t blockDays = 8;
std::int64_t blockOf(std::int64_t day) { return day >= 0 ? day / blockDays : -((-day + blockDays - 1) / blockDays); }

// The slot of an open-addressed table that holds the entry `matches` accepts, or the free
// slot where it belongs. Hashes are stirred first: keys that differ only by a cent hash to
// neighbouring values and would otherwise fill runs of slots.
template <class Slot, class Matches>
std::size_t slotOf(const std::vector<Slot>& slots, std::uint64_t hash, Matches matches) {
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    std::size_t at = static_cast<std::size_t>(hash % slots.size());
    while (slots[at].first != 0xFFFFFFFF && !matches(slots[at])) at = at + 1 == slots.size() ? 0 : at + 1;
    return at;
}

// The slot for a new entry of `hash`, the table first doubled (from 16 slots) when it would
// be more than three quarters full.
template <class Slot, class HashOf, class Matches>
Slot& addedSlot(std::vector<Slot>& slots, std::size_t& used, std::uint64_t hash, HashOf hashOf, Matches matches) {
    if ((used + 1) * 4 > slots.size() * 3) {
        std::vector<Slot> old(std::max<std::size_t>(16, slots.size() * 2));
        old.swap(slots);
        for (const Slot& slot : old)
            if (slot.first != 0xFFFFFFFF) slots[slotOf(slots, hashOf(slot), [](const Slot&) { return false; })] = slot;
    }
    Slot& slot = slots[slotOf(slots, hash, matches)];
    if (slot.first == 0xFFFFFFFF) ++used;
    return slot;
}

std::uint64_t dayListHash(std::uint32_t bucket, std::int64_t block) {
    return mix(mix(0x84222325, bucket), static_cast<std::uint64_t>(block));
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

void DuplicateIndex::reserve(std::size_t rows) { entries_.reserve(rows); }

void DuplicateIndex::insert(const Transaction& row) { insert(std::make_shared<const Transaction>(row)); }

void DuplicateIndex::insert(Pointer row) {
    if (!row) return;
    const auto position = static_cast<std::uint32_t>(entries_.size());
    const std::uint64_t hash = keyHash(*row);
    Bucket& bucket = addedSlot(
        buckets_, bucketCount_, hash, [](const Bucket& b) { return b.hash; },
        [hash](const Bucket& b) { return b.hash == hash; });
    entries_.push_back(Entry{std::move(row), 0, none});
    entries_.back().seconds = entries_.back().row->source.date.seconds;
    if (bucket.first == none) {
        bucket.hash = hash;
        bucket.first = position;
    } else {
        entries_[bucket.last].next = position;
    }
    bucket.last = position;
    ++bucket.count;
    if (bucket.count < dayIndexThreshold) return;
    if (bucket.count == dayIndexThreshold) {
        bucket.byDay = true;
        for (std::uint32_t p = bucket.first; p != none; p = entries_[p].next) indexByDay(bucket, p);
    } else {
        indexByDay(bucket, position);
    }
}

void DuplicateIndex::indexByDay(const Bucket& bucket, std::uint32_t position) {
    const Entry& entry = entries_[position];
    const auto day = dayNumber(entry.seconds);
    if (!day) return;  // such a row scores 0 against every other
    const std::int64_t block = blockOf(*day);
    const std::uint32_t owner = bucket.first;
    DayList& list = addedSlot(
        dayLists_, dayListCount_, dayListHash(owner, block),
        [](const DayList& l) { return dayListHash(l.bucket, l.block); },
        [&](const DayList& l) { return l.bucket == owner && l.block == block; });
    const auto at = static_cast<std::uint32_t>(dayRows_.size());
    dayRows_.push_back(DayRow{position, shortHash(entry.row->merchant), foldedHash(entry.row->source.description), none,
                              entry.seconds});
    if (list.first == none) {
        list.block = block;
        list.bucket = owner;
        list.first = at;
    } else {
        dayRows_[list.last].next = at;
    }
    list.last = at;
}

std::uint32_t DuplicateIndex::searchLarge(const Bucket& bucket, const Transaction& row) const {
    // A qualifying row lies within three whole days (less than four days away) and is
    // either less than a day away or shares the merchant or the description. The
    // earliest qualifying position answers, as a full scan would.
    const auto day = dayNumber(row.source.date.seconds);
    if (!day || dayLists_.empty()) return none;
    const double seconds = row.source.date.seconds;
    const std::uint32_t merchant = shortHash(row.merchant);
    const std::uint32_t description = foldedHash(row.source.description);
    std::uint32_t best = none;
    const std::int64_t firstBlock = blockOf(*day - 4), lastBlock = blockOf(*day + 4);
    const std::uint32_t owner = bucket.first;
    for (std::int64_t b = firstBlock; b <= lastBlock; ++b) {
        const DayList& list = dayLists_[slotOf(dayLists_, dayListHash(owner, b),
                                               [&](const DayList& l) { return l.bucket == owner && l.block == b; })];
        for (std::uint32_t at = list.first; at != none; at = dayRows_[at].next) {
            const DayRow& other = dayRows_[at];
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
    if (buckets_.empty()) return nullptr;
    const std::uint64_t hash = keyHash(row);
    const Bucket& bucket = buckets_[slotOf(buckets_, hash, [hash](const Bucket& b) { return b.hash == hash; })];
    if (bucket.first == none) return nullptr;
    if (bucket.byDay) {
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
