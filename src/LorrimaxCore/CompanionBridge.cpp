/*
 * Builds the library snapshot that goes to the phone and merges the receipts that come back.
 * snapshot() and applying() share the same lock test and both require a companion library id.
 * applying() works on a copy, checks each receipt against ids, digests, revisions and locks, then
 * replaces the record and its transaction links; a refusal is thrown as an AppError. fingerprint()
 * joins the two directions: the value stored at import later shows whether the receipt has been
 * changed since.
 */
#include "LorrimaxCore/CompanionBridge.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/AppError.hpp"
#include "LorrimaxCore/Day.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::CompanionBridge {

namespace {

constexpr const char* libraryName = "wexlet Mac library";
constexpr const char* checkedOnPhone = "Details checked on iPhone";
// Ends in a slash because applying() appends the file key directly.
constexpr const char* companionFolder = "Receipts/Companion/";

// The locked BAS quarters of a library, prepared once: the ids recorded in their rows
// and, per business tag, the (financial year, quarter) pairs it locks.
class LockedQuarters {
public:
    // Unlocked periods leave no trace here. Several locked periods of one business tag collect in
    // a single set of year and quarter pairs.
    explicit LockedQuarters(const AppData& data) {
        for (const auto& period : data.periods) {
            if (!period.locked) continue;
            for (const auto& row : period.snapshotRows) recordedRows_.insert(row.id);
            quarters_[period.business].insert({period.year, period.quarter});
        }
    }

    // Needs no transaction, so an id recorded in a locked period stays locked even if its
    // transaction has since changed tags or date, or is gone.
    bool recorded(const UUID& id) const { return recordedRows_.count(id) != 0; }

    // The tag-and-date test of one transaction.
    bool dated(const Transaction& transaction) const {
        if (quarters_.empty()) return false;
        const Date date = transaction.source.date;
        std::optional<std::pair<std::int64_t, std::int64_t>> key;
        for (const auto& tag : transaction.tags) {
            const auto business = quarters_.find(tag);
            if (business == quarters_.end()) continue;
            // The pair is worked out at the first tag that has locked quarters and reused for
            // later ones, as the date is the same. Tags are compared exactly as written. With
            // (2024, 2) locked for "Cafe", a transaction tagged "Travel" and "Cafe" skips the
            // first tag and is locked if its own pair is (2024, 2).
            if (!key) key = std::pair<std::int64_t, std::int64_t>{Day::fy(date), Day::quarter(date)};
            if (business->second.count(*key)) return true;
        }
        return false;
    }

private:
    std::unordered_set<UUID> recordedRows_;
    std::map<std::string, std::set<std::pair<std::int64_t, std::int64_t>>, std::less<>> quarters_;
};

// The first transaction of each id; locked() looks a transaction up by its id.
class TransactionIndex {
public:
    // The index stores positions, so it holds only while the list keeps its order and ids. On a
    // repeated id, emplace leaves the earlier position in place and its failed insert sets
    // duplicates_.
    explicit TransactionIndex(const RecordList<Transaction>& transactions) {
        first_.reserve(transactions.size());
        for (std::size_t i = 0; i < transactions.size(); ++i)
            if (!first_.emplace(transactions[i].id, i).second) duplicates_ = true;
    }
    std::optional<std::size_t> first(const UUID& id) const {
        const auto found = first_.find(id);
        if (found == first_.end()) return std::nullopt;
        return found->second;
    }
    bool hasDuplicateIDs() const { return duplicates_; }

private:
    std::unordered_map<UUID, std::size_t> first_;
    bool duplicates_ = false;
};

// The recorded ids are tried first, as they need no lookup. An id that is neither recorded nor in
// the list counts as unlocked; among transactions sharing an id, the first one's tags and date
// decide.
bool isLocked(const UUID& id, const RecordList<Transaction>& transactions, const LockedQuarters& quarters,
              const TransactionIndex& index) {
    if (quarters.recorded(id)) return true;
    const auto position = index.first(id);
    return position && quarters.dated(transactions[*position]);
}

// Tag keys are computed once per distinct written form.
class TagKeys {
public:
    // The returned reference stays valid while more names are added, because unordered_map does
    // not move its elements. Callers keep it while they work on their own maps.
    const std::string& key(const std::string& name) {
        auto found = keys_.find(name);
        if (found == keys_.end()) found = keys_.emplace(name, CompanionValue::tagKey(name)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, std::string> keys_;
};

// Line breaks of all kinds are left out, so they survive trimHorizontal: " Fuel\n" becomes
// "Fuel\n".
bool isHorizontalBlank(char32_t c) {
    return Text::isWhiteSpace(c) && c != U'\n' && c != U'\r' && c != U'\v' && c != U'\f' && c != 0x85 &&
           c != 0x2028 && c != 0x2029;
}

std::string trimHorizontal(std::string_view text) {
    // Trimming runs on code points because a blank outside ASCII takes several bytes in UTF-8.
    // Text made of blanks alone ends with begin equal to end and gives an empty string.
    const std::u32string points = Text::codePoints(text);
    std::size_t begin = 0, end = points.size();
    while (begin < end && isHorizontalBlank(points[begin])) ++begin;
    while (end > begin && isHorizontalBlank(points[end - 1])) --end;
    return Text::fromCodePoints(std::u32string_view(points).substr(begin, end - begin));
}

// The names of a comma-separated tag text: trimmed, blanks and repeats dropped, in
// plain text order.
std::vector<std::string> commaSeparatedTags(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The test includes the end position, so empty text or a trailing comma yields one last empty
    // piece, which is dropped below. "Fuel, Car,,Fuel" gives the pieces "Fuel", "Car", "" and
    // "Fuel", and the result is "Car", "Fuel".
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string::npos ? text.size() : comma;
        std::string piece = trimHorizontal(std::string_view(text).substr(start, end - start));
        // Repeats are found by exact spelling here; different spellings of one tag key are merged
        // by the visitors of the vocabulary.
        if (!piece.empty() && std::find(names.begin(), names.end(), piece) == names.end())
            names.push_back(std::move(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The order matters beyond looks: when two names of one rule share a tag key, the one sorted
    // first is visited first and its spelling wins.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
    return names;
}

// The written forms of the library's tag vocabulary: one per tag key, the first met
// in this order: tag records (by `order`), transactions' tags, receipts' tags, the
// tags that rules add.
template <class Visit>
void visitVocabulary(const AppData& data, Visit visit) {
    std::vector<const Tag*> records;
    records.reserve(data.tags.size());
    for (const auto& tag : data.tags) records.push_back(&tag);
    // A stable sort lets records with equal order values keep their list order, so the winning
    // spelling is the same on each run. Sorting pointers leaves data.tags untouched.
    std::stable_sort(records.begin(), records.end(), [](const Tag* a, const Tag* b) { return a->order < b->order; });
    // The second argument gives the origin: 0 for tag records, 1 for transactions, 2 for receipts,
    // 3 for rules. HandoffVocabulary depends on these numbers to rank spellings.
    for (const Tag* tag : records) visit(tag->name, 0);
    for (const auto& transaction : data.transactions)
        for (const auto& tag : transaction.tags) visit(tag, 1);
    for (std::size_t i = 0; i < data.receipts.size(); ++i)
        for (const auto& tag : data.receipts[i].tags) visit(tag, 2);
    for (const auto& rule : data.rules)
        for (const auto& tag : commaSeparatedTags(rule.addTags)) visit(tag, 3);
}

std::vector<std::string> vocabularyNames(const AppData& data) {
    TagKeys keys;
    std::unordered_set<std::string> seen;
    std::vector<std::string> names;
    visitVocabulary(data, [&](const std::string& name, int) {
        std::string trimmed = Text::trim(name);
        if (trimmed.empty()) return;
        // The key decides whether a name is new, while the trimmed spelling is what gets stored,
        // so later spellings of a known key are dropped.
        if (seen.insert(keys.key(trimmed)).second) names.push_back(std::move(trimmed));
    });
    return names;
}

// The vocabulary spellings that a handoff's tags can meet, kept current while
// receipts are replaced in the working copy. Tag records, transactions and rules do not
// change while a handoff is applied; receipts are removed and appended, so their
// spellings are kept per position in the receipt list.
class HandoffVocabulary {
public:
    HandoffVocabulary(const AppData& data, const CompanionHandoff& handoff) {
        // The handoff's keys are gathered first, so the walk through the library can skip
        // spellings that no incoming tag will ask for.
        for (const auto& attachment : handoff.receipts)
            for (const auto& tag : attachment.receipt.tags) {
                const std::string trimmed = Text::trim(tag);
                if (!trimmed.empty()) wanted_.insert(keys_.key(trimmed));
            }
        std::uint64_t position = 0;
        visitVocabulary(data, [&](const std::string& name, int origin) {
            std::string trimmed = Text::trim(name);
            if (trimmed.empty()) return;
            const std::string& key = keys_.key(trimmed);
            if (!wanted_.count(key)) return;
            // emplace keeps the first spelling met. Origin 2 is passed over because receipts can
            // be replaced and are tracked by position below; rules get their own map because they
            // rank behind receipts.
            if (origin < 2) fixed_.emplace(key, std::move(trimmed));
            else if (origin == 3) rules_.emplace(key, std::move(trimmed));
        });
        // positions_ runs parallel to the receipt list, and the numbers it holds stay with their
        // receipt when list indexes shift.
        for (std::size_t i = 0; i < data.receipts.size(); ++i) {
            positions_.push_back(position);
            addReceipt(position++, data.receipts[i].tags);
        }
        next_ = position;
    }

    // The stored form of a tag from the phone: the vocabulary's spelling of its key, or
    // the trimmed text with an upper-case first character.
    std::string normalised(const std::string& typed) {
        std::string trimmed = Text::trim(typed);
        if (trimmed.empty()) return {};
        const std::string& key = keys_.key(trimmed);
        // The lookups follow the vocabulary's order: records and transactions, then receipts, then
        // rules. If none knows the key, "petrol" is stored as "Petrol".
        if (auto found = fixed_.find(key); found != fixed_.end()) return found->second;
        // The inner map can be empty once removeReceipt has taken out its last spelling, so it is
        // tested before begin(). The lowest position is the earliest receipt in the list.
        if (auto found = receipts_.find(key); found != receipts_.end() && !found->second.empty())
            return found->second.begin()->second;
        if (auto found = rules_.find(key); found != rules_.end()) return found->second;
        return Text::capitalizeFirst(trimmed);
    }

    // The receipt at a list index leaves the working copy.
    void removeReceipt(std::size_t index, const std::vector<std::string>& tags) {
        // The index must be the receipt's current place in the list, and tags must be the ones it
        // was added with; otherwise its old spellings stay behind.
        const std::uint64_t position = positions_[index];
        for (const auto& tag : tags) {
            const std::string trimmed = Text::trim(tag);
            if (trimmed.empty()) continue;
            if (auto found = receipts_.find(keys_.key(trimmed)); found != receipts_.end()) found->second.erase(position);
        }
        // Later entries move down just as they do in the receipt list, so both erasures have to go
        // together. Removing index 1 from positions 0, 1, 2 leaves 0, 2, and an appended receipt
        // then gets 3.
        positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void appendReceipt(const std::vector<std::string>& tags) {
        // next_ only grows, so an appended receipt ranks behind those already present and no
        // position is used twice.
        positions_.push_back(next_);
        addReceipt(next_++, tags);
    }

private:
    void addReceipt(std::uint64_t position, const std::vector<std::string>& tags) {
        for (const auto& tag : tags) {
            std::string trimmed = Text::trim(tag);
            if (trimmed.empty()) continue;
            const std::string& key = keys_.key(trimmed);
            if (!wanted_.count(key)) continue;
            receipts_[key].emplace(position, std::move(trimmed));  // a receipt's first spelling of a key counts
        }
    }

    TagKeys keys_;
    std::unordered_set<std::string> wanted_;
    std::unordered_map<std::string, std::string> fixed_;
    std::unordered_map<std::string, std::map<std::uint64_t, std::string>> receipts_;
    std::unordered_map<std::string, std::string> rules_;
    std::vector<std::uint64_t> positions_;  // list position key of each receipt, in list order
    std::uint64_t next_ = 0;
};

// Since this does not return, code after a refused condition can rely on that condition being
// false.
[[noreturn]] void refuse(const std::string& sentence) { throw AppError::message(sentence); }

}  // namespace

std::string fingerprint(const Receipt& receipt) {
    Receipt copy = receipt;
    // The baseline holds an earlier fingerprint, so it is cleared before hashing; otherwise
    // storing the result would change the next one. The other encoded fields count, including the
    // revision and the linked transaction.
    copy.companionBaseline.reset();
    return CompanionValue::hash(encodeJsonText(copy));
}

// Serves a single question: it prepares the locked quarters and scans the list on each call. Code
// that asks for many ids uses isLocked with a prepared index instead.
bool locked(const UUID& transactionID, const AppData& data) {
    const LockedQuarters quarters(data);
    if (quarters.recorded(transactionID)) return true;
    const auto* transaction = data.transactions.find_if([&](const Transaction& t) { return t.id == transactionID; });
    return transaction && quarters.dated(*transaction);
}

LibrarySnapshot snapshot(const AppData& data) {
    if (!data.companionLibraryID) refuse("Create a companion library identity first.");
    const LockedQuarters quarters(data);
    const TransactionIndex index(data.transactions);
    const DatePattern& dayFormat = Day::formatter("yyyy-MM-dd");

    std::vector<CompanionTransaction> transactions;
    transactions.reserve(data.transactions.size());
    for (const auto& t : data.transactions) {
        // Excluded transactions are not offered to the phone, and applying() refuses a match with
        // one.
        if (t.excluded) continue;
        transactions.push_back({t.id, t.merchant, t.source.description, dayFormat.format(t.source.date), t.source.amount,
                                t.currency, t.tags, t.ownerID, t.financialSourceID,
                                isLocked(t.id, data.transactions, quarters, index), t.receiptIDs});
    }

    std::map<std::string, std::int64_t> receiptRevisions;
    for (const auto& receipt : data.receipts) {
        // A receipt without a revision has not come through a handoff, so there is nothing to
        // report to the phone.
        if (!receipt.companionRevision) continue;
        // Only a phone receipt still exactly as imported counts as received.
        if (receipt.companionBaseline && *receipt.companionBaseline == fingerprint(receipt))
            receiptRevisions[receipt.id.text()] = *receipt.companionRevision;
    }

    // Sorting has to follow the choice of spellings, because that choice depends on the order in
    // which the vocabulary is visited.
    std::vector<std::string> tags = vocabularyNames(data);
    std::sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
    std::vector<CompanionPerson> owners, sources;
    // Without a workflow section the snapshot carries empty owner and source lists.
    if (data.workflow) {
        for (const auto& owner : data.workflow->owners) owners.push_back({owner.id, owner.name});
        for (const auto& source : data.workflow->sources) sources.push_back({source.id, source.name});
    }
    return LibrarySnapshot(*data.companionLibraryID, libraryName, std::move(transactions), std::move(tags),
                           std::move(owners), std::move(sources), std::move(receiptRevisions));
}

AppData applying(const CompanionHandoff& handoff, const AppData& data) {
    if (!data.companionLibraryID) refuse("Export this Mac's library snapshot to your iPhone first.");
    // Must run before the loop, which reads the phone's day and amount without testing that they
    // are present.
    handoff.validated(data.companionLibraryID);
    if (handoff.kind != "receipts") refuse("Choose a receipt handoff from the iPhone, not a Mac snapshot.");

    // A refusal at the third receipt drops this copy together with the two already applied, and
    // the caller's data stays unchanged.
    AppData working = data;
    // Periods, the transaction list's order, ids, tags and dates, the workflow section
    // and the deleted ids stay as they are while receipts are applied, so their lookups
    // are prepared once.
    const LockedQuarters quarters(working);
    const TransactionIndex transactionIndex(working.transactions);
    auto lockedInWorkingCopy = [&](const UUID& id) { return isLocked(id, working.transactions, quarters, transactionIndex); };
    std::unordered_set<UUID> deletedIDs;
    if (working.companionDeletedIDs) deletedIDs.insert(working.companionDeletedIDs->begin(), working.companionDeletedIDs->end());
    std::unordered_set<UUID> ownerIDs, sourceIDs;
    if (working.workflow) {
        for (const auto& owner : working.workflow->owners) ownerIDs.insert(owner.id);
        for (const auto& source : working.workflow->sources) sourceIDs.insert(source.id);
    }
    // How many receipts hold each original digest that the handoff carries.
    std::unordered_map<std::string, std::size_t> digestCounts;
    // Each digest of the handoff starts at 0, so the pass over the library counts those and
    // ignores the rest.
    for (const auto& attachment : handoff.receipts) digestCounts.emplace(attachment.receipt.hash, 0);
    for (const auto& receipt : working.receipts)
        if (auto found = digestCounts.find(receipt.sha256); found != digestCounts.end()) ++found->second;
    // The transactions that list each receipt.
    std::unordered_map<UUID, std::vector<std::size_t>> holders;
    for (std::size_t i = 0; i < working.transactions.size(); ++i)
        for (const auto& receiptID : working.transactions[i].receiptIDs) {
            auto& list = holders[receiptID];
            // Indexes arrive in rising order, so comparing with the last entry is enough to list a
            // transaction once even if it names the receipt twice.
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    HandoffVocabulary vocabulary(working, handoff);

    for (const auto& attachment : handoff.receipts) {
        const MobileReceipt& phone = attachment.receipt;
        // Looked up afresh for each receipt, because earlier rounds erase and append entries and
        // so shift the indexes.
        const auto earlierIndex = working.receipts.index_if([&](const Receipt& r) { return r.id == phone.id; });
        // This pointer into working.receipts is good until the erase further down; what is needed
        // from the old record has to be read before that.
        const Receipt* earlier = earlierIndex < 0 ? nullptr : &working.receipts[static_cast<std::size_t>(earlierIndex)];
        if (!earlier) {
            if (deletedIDs.count(phone.id))
                refuse("A receipt in this handoff was deleted on the Mac. It will not be recreated automatically.");
            // The counts follow the working copy, so two new receipts with the same original in
            // one handoff also collide: the first raises the count to 1 and the second is refused.
            if (digestCounts[phone.hash] > 0)
                refuse("The original for " + phone.merchant +
                       " already exists with another ID. Resolve this duplicate on the Mac; nothing was imported.");
        } else {
            // A known id must still stand for the same original and must have come through a
            // handoff before; a receipt without a revision is never replaced.
            if (earlier->sha256 != phone.hash || !earlier->companionRevision)
                refuse("Receipt identity conflict. No records were imported.");
            // Comes before the revision tests, so a receipt edited on the Mac is refused even when
            // the phone sends the revision already held.
            if (!earlier->companionBaseline || *earlier->companionBaseline != fingerprint(*earlier))
                refuse(phone.merchant +
                       " was edited on the Mac. No records were overwritten. Reconcile the receipt on the Mac before "
                       "sending more changes.");
            // With revision 3 stored, an incoming 3 is skipped, 2 is refused and 4 replaces the
            // record. Skipping here also bypasses the owner, source and lock checks below, so
            // sending the same handoff again succeeds after a quarter has been locked.
            if (*earlier->companionRevision == phone.revision) continue;  // already imported
            if (*earlier->companionRevision > phone.revision)
                refuse("This receipt file contains an older revision. Export a new handoff from the iPhone.");
        }
        if (phone.ownerID && !ownerIDs.count(*phone.ownerID))
            refuse("The receipt owner no longer exists. Refresh the iPhone's Mac snapshot.");
        if (phone.sourceID && !sourceIDs.count(*phone.sourceID))
            refuse("The receipt source no longer exists. Refresh the iPhone's Mac snapshot.");
        // The old link is tested as well as the new one, since replacing the receipt takes it off
        // the transaction it was linked to.
        if (earlier && earlier->transactionID && lockedInWorkingCopy(*earlier->transactionID))
            refuse("A receipt is linked to a locked BAS record. Nothing was changed.");
        // A receipt without a match is accepted and ends up linked to no transaction.
        if (phone.transactionID) {
            const auto position = transactionIndex.first(*phone.transactionID);
            const Transaction* match = position ? &working.transactions[*position] : nullptr;
            if (!match || match->excluded || lockedInWorkingCopy(match->id) || match->currency != phone.currency)
                refuse("A matched transaction is missing, excluded, locked or has another currency. Refresh the "
                       "snapshot and check the match.");
        }

        Receipt receipt;
        receipt.companionRevision = phone.revision;
        receipt.companionCurrency = phone.currency;
        receipt.id = phone.id;
        receipt.filename = phone.filename;
        // A replacement keeps the path of the original already on record. Only the path is set
        // here; this function writes no file.
        receipt.storedPath = earlier ? earlier->storedPath : companionFolder + phone.fileKey();
        receipt.sha256 = phone.hash;
        receipt.merchant = phone.merchant;
        const auto day = Day::parse(*phone.day);
        if (!day) refuse("Enter the receipt date as YYYY-MM-DD.");  // validated above; never reached
        receipt.date = *day;
        receipt.amount = *phone.amount;
        receipt.gst = phone.gst;
        receipt.abn = phone.abn;
        receipt.invoice = phone.invoice;
        receipt.text = phone.text;
        receipt.notes = phone.notes;
        // The old version of this receipt is still in the vocabulary at this point, so its own
        // earlier spelling can be chosen. The removal below must stay after this line.
        for (const auto& tag : phone.tags) receipt.tags.push_back(vocabulary.normalised(tag));
        // Category, allocations and document type do not come from the phone. The baseline test
        // above has shown the old record unchanged since import, so starting blank drops no later
        // edit.
        receipt.category.clear();
        receipt.allocations.clear();
        receipt.transactionID = phone.transactionID;
        receipt.rejectedMatches = phone.rejectedMatches;
        receipt.confidence = checkedOnPhone;
        receipt.documentType.reset();
        receipt.ownerID = phone.ownerID;
        receipt.financialSourceID = phone.sourceID;
        receipt.createdAt = phone.createdAt;
        // Has to follow the last field assignment: a field set afterwards would make the receipt
        // look edited, and the next handoff for it would be refused.
        receipt.companionBaseline = fingerprint(receipt);

        // Runs backwards because each erase shifts the entries behind it, and goes through the
        // whole list so that repeated ids are removed too.
        for (std::size_t i = working.receipts.size(); i-- > 0;) {
            if (working.receipts[i].id != phone.id) continue;
            if (auto found = digestCounts.find(working.receipts[i].sha256); found != digestCounts.end()) --found->second;
            // Needs the entry's tags and index, so it comes before the erase.
            vocabulary.removeReceipt(i, working.receipts[i].tags);
            working.receipts.erase(i);
        }
        // For a replacement the count goes from 1 to 0 and back to 1; for a new receipt it rises
        // from 0 to 1.
        ++digestCounts[receipt.sha256];
        vocabulary.appendReceipt(receipt.tags);
        working.receipts.push_back(std::move(receipt));

        // The old links are removed from each transaction known to hold the receipt, then the list
        // is rebuilt. Keeping holders current lets a later entry of the handoff with the same id
        // find the right transactions.
        auto& listed = holders[phone.id];
        for (const std::size_t i : listed)
            std::erase(working.transactions.edit(i).receiptIDs, phone.id);
        listed.clear();
        if (phone.transactionID) {
            // Updates the transaction and the holders list together; changing one alone would
            // leave stale links at the next replacement.
            auto link = [&](std::size_t i) {
                working.transactions.edit(i).receiptIDs.push_back(phone.id);
                listed.push_back(i);
            };
            // The match exists (checked above); only a library with repeated ids needs a scan.
            if (!transactionIndex.hasDuplicateIDs())
                link(*transactionIndex.first(*phone.transactionID));
            else
                for (std::size_t i = 0; i < working.transactions.size(); ++i)
                    if (working.transactions[i].id == *phone.transactionID) link(i);
        }
    }
    return working;
}

}  // namespace wexlet::CompanionBridge
