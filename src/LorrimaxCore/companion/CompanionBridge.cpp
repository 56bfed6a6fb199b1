#include "LorrimaxCore/companion/CompanionBridge.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::CompanionBridge {

namespace {

constexpr const char* libraryName = "wexlet Mac library";
constexpr const char* checkedOnPhone = "Details checked on iPhone";
constexpr const char* companionFolder = "Receipts/Companion/";

// The locked BAS quarters of a library, prepared once: the ids recorded in their rows
// and, per business tag, the (financial year, quarter) pairs it locks.
class LockedQuarters {
public:
    explicit LockedQuarters(const AppData& data) {
        for (const auto& period : data.periods) {
            if (!period.locked) continue;
            for (const auto& row : period.snapshotRows) recordedRows_.insert(row.id);
            quarters_[period.business].insert({period.year, period.quarter});
        }
    }

    bool recorded(const UUID& id) const { return recordedRows_.count(id) != 0; }

    // The tag-and-date test of one transaction.
    bool dated(const Transaction& transaction) const {
        if (quarters_.empty()) return false;
        const Date date = transaction.source.date;
        std::optional<std::pair<std::int64_t, std::int64_t>> key;
        for (const auto& tag : transaction.tags) {
            const auto business = quarters_.find(tag);
            if (business == quarters_.end()) continue;
            if (!key) key = std::pair<std::int64_t, std::int64_t>{Day::fy(date), Day::quarter(date)};
            if (business->second.count(*key)) return true;
        }
        return false;
    }

private:
    std::unordered_set<UUID> recordedRows_;
    std::map<std::string, std::set<std::pair<std::int64_t, std::int64_t>>, std::less<>> quarters_;
};

// For each position, the position of the first transaction with the same id: itself,
// unless the library repeats an id. Found by sorting, without a map of every id.
class FirstTransactions {
public:
    explicit FirstTransactions(const RecordList<Transaction>& transactions) {
        std::vector<std::pair<UUID, std::size_t>> byID;
        byID.reserve(transactions.size());
        for (std::size_t i = 0; i < transactions.size(); ++i) byID.emplace_back(transactions[i].id, i);
        std::sort(byID.begin(), byID.end());
        std::size_t runStart = 0;  // sorted by id, then position: a run's first entry is the first position
        for (std::size_t i = 1; i < byID.size(); ++i) {
            if (byID[i].first != byID[runStart].first)
                runStart = i;
            else
                repeated_.emplace(byID[i].second, byID[runStart].second);
        }
    }
    std::size_t firstOf(std::size_t position) const {
        const auto found = repeated_.find(position);
        return found == repeated_.end() ? position : found->second;
    }

private:
    std::unordered_map<std::size_t, std::size_t> repeated_;  // later position -> first position
};

// The positions of every transaction with one of a few ids, in list order.
class WantedTransactions {
public:
    WantedTransactions(const RecordList<Transaction>& transactions, const std::unordered_set<UUID>& wanted) {
        if (wanted.empty()) return;
        for (std::size_t i = 0; i < transactions.size(); ++i)
            if (wanted.count(transactions[i].id)) positions_[transactions[i].id].push_back(i);
    }
    const std::vector<std::size_t>& positions(const UUID& id) const {
        static const std::vector<std::size_t> none;
        const auto found = positions_.find(id);
        return found == positions_.end() ? none : found->second;
    }
    const Transaction* find(const RecordList<Transaction>& transactions, const UUID& id) const {
        const auto& all = positions(id);
        return all.empty() ? nullptr : &transactions[all.front()];
    }

private:
    std::unordered_map<UUID, std::vector<std::size_t>> positions_;
};

// A receipt list that receipts leave and join at the end while a handoff is applied:
// each entry keeps a slot number that grows in list order, so list positions and the
// entries of one id are found without scanning the list.
class ReceiptSlots {
public:
    explicit ReceiptSlots(const RecordList<Receipt>& receipts) {
        slots_.reserve(receipts.size());
        for (std::size_t i = 0; i < receipts.size(); ++i) {
            slots_.push_back(i);
            byID_[receipts[i].id].push_back(i);
        }
        next_ = receipts.size();
    }
    std::optional<std::size_t> firstIndex(const UUID& id) const {
        const auto found = byID_.find(id);
        if (found == byID_.end() || found->second.empty()) return std::nullopt;
        return indexOf(found->second.front());
    }
    std::uint64_t slotAt(std::size_t index) const { return slots_[index]; }
    // The list positions of every entry of the id, last first, so that each can be
    // erased in turn; the entries are forgotten.
    std::vector<std::size_t> takeAll(const UUID& id) {
        std::vector<std::size_t> indices;
        const auto found = byID_.find(id);
        if (found == byID_.end()) return indices;
        for (auto slot = found->second.rbegin(); slot != found->second.rend(); ++slot) indices.push_back(indexOf(*slot));
        byID_.erase(found);
        return indices;
    }
    void erase(std::size_t index) { slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index)); }
    std::uint64_t append(const UUID& id) {
        slots_.push_back(next_);
        byID_[id].push_back(next_);
        return next_++;
    }

private:
    std::size_t indexOf(std::uint64_t slot) const {
        return static_cast<std::size_t>(std::lower_bound(slots_.begin(), slots_.end(), slot) - slots_.begin());
    }
    std::vector<std::uint64_t> slots_;
    std::unordered_map<UUID, std::vector<std::uint64_t>> byID_;
    std::uint64_t next_ = 0;
};

template <class Index>
bool isLocked(const UUID& id, const RecordList<Transaction>& transactions, const LockedQuarters& quarters,
              const Index& index) {
    if (quarters.recorded(id)) return true;
    const Transaction* transaction = index.find(transactions, id);
    return transaction && quarters.dated(*transaction);
}

// Tag keys are computed once per distinct written form.
class TagKeys {
public:
    const std::string& key(const std::string& name) {
        auto found = keys_.find(name);
        if (found == keys_.end()) found = keys_.emplace(name, CompanionValue::tagKey(name)).first;
        return found->second;
    }

private:
    std::unordered_map<std::string, std::string> keys_;
};

enum class TagUse { record, transaction, receipt, rule };

// The written forms of the library's tag vocabulary: one per tag key, the first met
// in this order: tag records (by `order`), transactions' tags, receipts' tags, the
// tags that rules add.
template <class Visit>
void visitVocabulary(const AppData& data, Visit visit) {
    std::vector<const Tag*> records;
    records.reserve(data.tags.size());
    for (const auto& tag : data.tags) records.push_back(&tag);
    std::stable_sort(records.begin(), records.end(), [](const Tag* a, const Tag* b) { return a->order < b->order; });
    for (const Tag* tag : records) visit(tag->name, TagUse::record);
    for (const auto& transaction : data.transactions)
        for (const auto& tag : transaction.tags) visit(tag, TagUse::transaction);
    for (std::size_t i = 0; i < data.receipts.size(); ++i)
        for (const auto& tag : data.receipts[i].tags) visit(tag, TagUse::receipt);
    for (const auto& rule : data.rules)
        for (const auto& tag : csvTags(rule.addTags)) visit(tag, TagUse::rule);
}

std::vector<std::string> vocabularyNames(const AppData& data) {
    TagKeys keys;
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string_view> visited;  // a stored written form met again adds nothing
    std::vector<std::string> names;
    visitVocabulary(data, [&](const std::string& name, TagUse use) {
        // Rule names are pieces of a text, not stored names that a view could keep.
        if (use != TagUse::rule && !visited.insert(name).second) return;
        std::string trimmed = Text::trim(name);
        if (trimmed.empty()) return;
        if (seen.insert(keys.key(trimmed)).second) names.push_back(std::move(trimmed));
    });
    return names;
}

// The vocabulary spellings that a handoff's tags can meet, kept current while
// receipts are replaced in the working copy. Tag records, transactions and rules do not
// change while a handoff is applied; receipts leave and join the list, so their
// spellings are kept per receipt slot (slots grow in list order).
class HandoffVocabulary {
public:
    HandoffVocabulary(const AppData& data, const CompanionHandoff& handoff) {
        for (const auto& attachment : handoff.receipts)
            for (const auto& tag : attachment.receipt.tags) {
                const std::string trimmed = Text::trim(tag);
                if (!trimmed.empty()) wanted_.insert(keys_.key(trimmed));
            }
        if (wanted_.empty()) return;
        std::unordered_set<std::string_view> visited;  // a stored written form met again adds nothing
        visitVocabulary(data, [&](const std::string& name, TagUse use) {
            if (use == TagUse::receipt) return;  // receipts are added by slot below
            if (use != TagUse::rule && !visited.insert(name).second) return;
            std::string trimmed = Text::trim(name);
            if (trimmed.empty()) return;
            const std::string& key = keys_.key(trimmed);
            if (!wanted_.count(key)) return;
            if (use != TagUse::rule)
                fixed_.emplace(key, std::move(trimmed));
            else
                rules_.emplace(key, std::move(trimmed));
        });
        for (std::size_t i = 0; i < data.receipts.size(); ++i) addReceipt(i, data.receipts[i].tags);
    }

    // The stored form of a tag from the phone: the vocabulary's spelling of its key, or
    // the trimmed text with an upper-case first character.
    std::string normalised(const std::string& typed) {
        std::string trimmed = Text::trim(typed);
        if (trimmed.empty()) return {};
        const std::string& key = keys_.key(trimmed);
        if (auto found = fixed_.find(key); found != fixed_.end()) return found->second;
        if (auto found = receipts_.find(key); found != receipts_.end() && !found->second.empty())
            return found->second.begin()->second;
        if (auto found = rules_.find(key); found != rules_.end()) return found->second;
        return Text::capitalizeFirst(trimmed);
    }

    void removeReceipt(std::uint64_t slot, const std::vector<std::string>& tags) {
        for (const auto& tag : tags) {
            const std::string trimmed = Text::trim(tag);
            if (trimmed.empty()) continue;
            if (auto found = receipts_.find(keys_.key(trimmed)); found != receipts_.end()) found->second.erase(slot);
        }
    }

    void addReceipt(std::uint64_t slot, const std::vector<std::string>& tags) {
        if (wanted_.empty()) return;
        for (const auto& tag : tags) {
            std::string trimmed = Text::trim(tag);
            if (trimmed.empty()) continue;
            const std::string& key = keys_.key(trimmed);
            if (!wanted_.count(key)) continue;
            receipts_[key].emplace(slot, std::move(trimmed));  // a receipt's first spelling of a key counts
        }
    }

private:
    TagKeys keys_;
    std::unordered_set<std::string> wanted_;
    std::unordered_map<std::string, std::string> fixed_;
    std::unordered_map<std::string, std::map<std::uint64_t, std::string>> receipts_;
    std::unordered_map<std::string, std::string> rules_;
};

[[noreturn]] void refuse(const std::string& sentence) { throw AppError::message(sentence); }

}  // namespace

std::string fingerprint(const Receipt& receipt) {
    Receipt copy = receipt;
    copy.companionBaseline.reset();
    return CompanionValue::hash(encodeJsonText(copy));
}

bool locked(const UUID& transactionID, const AppData& data) {
    const LockedQuarters quarters(data);
    if (quarters.recorded(transactionID)) return true;
    const auto* transaction = data.transactions.find_if([&](const Transaction& t) { return t.id == transactionID; });
    return transaction && quarters.dated(*transaction);
}

LibrarySnapshot snapshot(const AppData& data) {
    if (!data.companionLibraryID) refuse("Create a companion library identity first.");
    const LockedQuarters quarters(data);
    const FirstTransactions first(data.transactions);
    const DatePattern& dayFormat = Day::formatter("yyyy-MM-dd");

    std::vector<CompanionTransaction> transactions;
    transactions.reserve(data.transactions.size());
    for (std::size_t i = 0; i < data.transactions.size(); ++i) {
        const Transaction& t = data.transactions[i];
        if (t.excluded) continue;
        const bool locked = quarters.recorded(t.id) || quarters.dated(data.transactions[first.firstOf(i)]);
        transactions.push_back({t.id, t.merchant, t.source.description, dayFormat.format(t.source.date), t.source.amount,
                                t.currency, t.tags, t.ownerID, t.financialSourceID, locked, t.receiptIDs});
    }

    std::map<std::string, std::int64_t> receiptRevisions;
    for (const auto& receipt : data.receipts) {
        if (!receipt.companionRevision) continue;
        // Only a phone receipt still exactly as imported counts as received.
        if (receipt.companionBaseline && *receipt.companionBaseline == fingerprint(receipt))
            receiptRevisions[receipt.id.text()] = *receipt.companionRevision;
    }

    std::vector<std::string> tags = vocabularyNames(data);
    std::sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) { return Text::plainLess(a, b); });
    std::vector<CompanionPerson> owners, sources;
    if (data.workflow) {
        for (const auto& owner : data.workflow->owners) owners.push_back({owner.id, owner.name});
        for (const auto& source : data.workflow->sources) sources.push_back({source.id, source.name});
    }
    return LibrarySnapshot(*data.companionLibraryID, libraryName, std::move(transactions), std::move(tags),
                           std::move(owners), std::move(sources), std::move(receiptRevisions));
}

AppData applying(const CompanionHandoff& handoff, const AppData& data) {
    if (!data.companionLibraryID) refuse("Export this computer's library snapshot to your iPhone first.");
    handoff.validated(data.companionLibraryID);
    if (handoff.kind != "receipts") refuse("Choose a receipt handoff from the iPhone, not a library snapshot from this computer.");

    AppData working = data;
    // Periods, the transaction list's order, ids, tags and dates, the workflow section
    // and the deleted ids stay as they are while receipts are applied, so their lookups
    // are prepared once, for the few ids the handoff can reach.
    std::unordered_set<UUID> handoffReceiptIDs, reachedTransactions;
    for (const auto& attachment : handoff.receipts) {
        handoffReceiptIDs.insert(attachment.receipt.id);
        if (attachment.receipt.transactionID) reachedTransactions.insert(*attachment.receipt.transactionID);
    }
    for (const auto& receipt : working.receipts)
        if (receipt.transactionID && handoffReceiptIDs.count(receipt.id)) reachedTransactions.insert(*receipt.transactionID);
    const LockedQuarters quarters(working);
    const WantedTransactions transactionIndex(working.transactions, reachedTransactions);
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
    for (const auto& attachment : handoff.receipts) digestCounts.emplace(attachment.receipt.hash, 0);
    for (const auto& receipt : working.receipts)
        if (auto found = digestCounts.find(receipt.sha256); found != digestCounts.end()) ++found->second;
    // The transactions that list each receipt of the handoff.
    std::unordered_map<UUID, std::vector<std::size_t>> holders;
    for (std::size_t i = 0; i < working.transactions.size(); ++i)
        for (const auto& receiptID : working.transactions[i].receiptIDs) {
            if (!handoffReceiptIDs.count(receiptID)) continue;
            auto& list = holders[receiptID];
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    ReceiptSlots slots(working.receipts);
    HandoffVocabulary vocabulary(working, handoff);

    for (const auto& attachment : handoff.receipts) {
        const MobileReceipt& phone = attachment.receipt;
        const auto earlierIndex = slots.firstIndex(phone.id);
        const Receipt* earlier = earlierIndex ? &working.receipts[*earlierIndex] : nullptr;
        if (!earlier) {
            if (deletedIDs.count(phone.id))
                refuse("A receipt in this handoff was deleted on this computer. It will not be recreated automatically.");
            if (digestCounts[phone.hash] > 0)
                refuse("The original for " + phone.merchant +
                       " already exists with another ID. Resolve this duplicate on this computer; nothing was imported.");
        } else {
            if (earlier->sha256 != phone.hash || !earlier->companionRevision)
                refuse("Receipt identity conflict. No records were imported.");
            if (!earlier->companionBaseline || *earlier->companionBaseline != fingerprint(*earlier))
                refuse(phone.merchant +
                       " was edited on this computer. No records were overwritten. Reconcile the receipt on this computer "
                       "before sending more changes.");
            if (*earlier->companionRevision == phone.revision) continue;  // already imported
            if (*earlier->companionRevision > phone.revision)
                refuse("This receipt file contains an older revision. Export a new handoff from the iPhone.");
        }
        if (phone.ownerID && !ownerIDs.count(*phone.ownerID))
            refuse("The receipt owner no longer exists. Refresh the iPhone's snapshot of this computer's library.");
        if (phone.sourceID && !sourceIDs.count(*phone.sourceID))
            refuse("The receipt source no longer exists. Refresh the iPhone's snapshot of this computer's library.");
        if (earlier && earlier->transactionID && lockedInWorkingCopy(*earlier->transactionID))
            refuse("A receipt is linked to a locked BAS record. Nothing was changed.");
        if (phone.transactionID) {
            const Transaction* match = transactionIndex.find(working.transactions, *phone.transactionID);
            if (!match || match->excluded || lockedInWorkingCopy(match->id) || match->currency != phone.currency)
                refuse("A matched transaction is missing, excluded, locked or has another currency. Refresh the "
                       "snapshot and check the match.");
        }

        Receipt receipt;
        receipt.companionRevision = phone.revision;
        receipt.companionCurrency = phone.currency;
        receipt.id = phone.id;
        receipt.filename = phone.filename;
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
        for (const auto& tag : phone.tags) receipt.tags.push_back(vocabulary.normalised(tag));
        receipt.category.clear();
        receipt.allocations.clear();
        receipt.transactionID = phone.transactionID;
        receipt.rejectedMatches = phone.rejectedMatches;
        receipt.confidence = checkedOnPhone;
        receipt.documentType.reset();
        receipt.ownerID = phone.ownerID;
        receipt.financialSourceID = phone.sourceID;
        receipt.createdAt = phone.createdAt;
        receipt.companionBaseline = fingerprint(receipt);

        for (const std::size_t i : slots.takeAll(phone.id)) {
            if (auto found = digestCounts.find(working.receipts[i].sha256); found != digestCounts.end()) --found->second;
            vocabulary.removeReceipt(slots.slotAt(i), working.receipts[i].tags);
            slots.erase(i);
            working.receipts.erase(i);
        }
        ++digestCounts[receipt.sha256];
        vocabulary.addReceipt(slots.append(receipt.id), receipt.tags);
        working.receipts.push_back(std::move(receipt));

        auto& listed = holders[phone.id];
        for (const std::size_t i : listed) std::erase(working.transactions.edit(i).receiptIDs, phone.id);
        listed.clear();
        if (phone.transactionID)
            for (const std::size_t i : transactionIndex.positions(*phone.transactionID)) {
                working.transactions.edit(i).receiptIDs.push_back(phone.id);
                listed.push_back(i);
            }
    }
    return working;
}

}  // namespace wexlet::CompanionBridge
