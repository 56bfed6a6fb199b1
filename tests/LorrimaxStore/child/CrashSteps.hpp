/*
 * Turns a step number into a kind of change, fixed ids, file bytes and record contents, applies
 * that change to a library in memory, and reduces a library to two digests. The child runs
 * applyStep twice for an import, receipt, edit or deletion: on a copy, to log the content digest
 * to expect, and then inside Store::perform on the real library. Both runs must give the same
 * records, so ids, dates and bytes come from the step number or from constants. Undo, backup and
 * restore have a place in the cycle and a name, but the child carries them out through the Store.
 */
#pragma once
// The stream of library changes the crash child performs, and the digests that the test
// compares after each kill. Every change is a function of the library and the step number
// alone, so the parent can tell a finished step from half of one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "WexletCompanion/Json.hpp"

namespace wexlet::crash {

// One fixed moment for every date and timestamp, since a clock would give the two runs of a step
// different digests.
inline const Date stepDate{746'000'000};

// The kind fills the first 8 hex digits and the number the last 12, so records of different kinds
// may share a step number: (0xF11E, 5) gives 0000F11E-0000-4000-8000-000000000005. The kind must
// stay below 2^32 and the number below 2^48; a longer text is no UUID, and the result of parse is
// used unchecked.
inline UUID numberedID(std::uint64_t kind, std::uint64_t number) {
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-0000-4000-8000-%012llX", static_cast<unsigned long long>(kind),
                  static_cast<unsigned long long>(number));
    return *UUID::parse(text);
}

// The bytes of the original stored by step n: 4 KB to 68 KB, different for every step, so
// that a write cut short shows.
inline std::string originalBytes(std::uint64_t n) {
    std::string bytes;
    // The multiplier is odd, so 65536 steps in a row all get different sizes: step 1 gives 4096 +
    // 40503 = 44599 bytes, step 2 gives 4096 + 15470 = 19566.
    const std::size_t size = 4096 + (n * 40503) % 65536;
    bytes.reserve(size);
    // Shifts and xors never leave a zero state; without the 1 added, step 0 would yield nothing
    // but zero bytes.
    std::uint64_t x = n * 0x9E3779B97F4A7C15ull + 1;
    while (bytes.size() < size) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        bytes.push_back(static_cast<char>(x & 0xff));
    }
    return bytes;
}

// The same id names the stored file and goes into the batch, its transactions or the receipt,
// which ties the records to their original.
inline UUID originalID(std::uint64_t n) { return numberedID(0xF11E, n); }

enum class StepKind { importStatement, addReceipt, updateTransactions, deleteTransactions, undo, bulkTags, deleteReceipt, backup, restore };

// The order matters: the undos at 4 and 8 follow the deletions at 3 and 7, and the import at 10
// lies between the backup at 9 and the restore at 11, so restoring has something to take back.
// Step 13 wraps to position 1, a receipt.
inline StepKind kindOf(std::uint64_t n) {
    static constexpr StepKind cycle[] = {StepKind::importStatement, StepKind::addReceipt,    StepKind::updateTransactions,
                                         StepKind::deleteTransactions, StepKind::undo,      StepKind::bulkTags,
                                         StepKind::importStatement, StepKind::deleteReceipt, StepKind::undo,
                                         StepKind::backup,          StepKind::importStatement, StepKind::restore};
    return cycle[n % std::size(cycle)];
}

// The child hands this text to Store::perform and also ends its intent line with it; it comes last
// there because it contains blanks.
inline std::string actionOf(StepKind kind) {
    switch (kind) {
        case StepKind::importStatement: return "Import statement";
        case StepKind::addReceipt: return "Add receipt";
        case StepKind::updateTransactions: return "Update transaction";
        case StepKind::deleteTransactions: return "Delete transactions";
        case StepKind::undo: return "Undo last change";
        case StepKind::bulkTags: return "Bulk classification";
        case StepKind::deleteReceipt: return "Delete receipt";
        case StepKind::backup: return "Back up library";
        case StepKind::restore: return "Restore library";
    }
    return {};
}

inline Transaction statementRow(std::uint64_t n, std::int64_t row, const std::string& storedFile) {
    Transaction t;
    // The shift leaves 4096 numbers for the rows of each step: step 3, row 5 becomes 3 * 4096 + 5
    // = 0x3005.
    t.id = numberedID(0x7000 + (n >> 32), (n << 12) + static_cast<std::uint64_t>(row));
    t.source.fileID = originalID(n);
    t.source.batchID = numberedID(0xBA7C, n);
    t.source.filename = storedFile;
    t.source.row = row + 2;
    t.source.date = stepDate.adding(86'400.0 * static_cast<double>(row));
    t.source.description = "PURCHASE " + std::to_string(n) + " ROW " + std::to_string(row);
    t.source.raw = {"2024-08-15", t.source.description, std::to_string(-1000 - row)};
    t.source.amount = -1000 - row;
    t.source.account = "Everyday";
    t.merchant = "Merchant " + std::to_string(row % 7);
    t.currency = "AUD";
    t.modifiedAt = stepDate;
    return t;
}

// The change of step n (of the given kind), given the relative path of its original (import and receipt steps).
inline void applyStep(StepKind kind, std::uint64_t n, AppData& library, const std::string& storedPath) {
    switch (kind) {
        case StepKind::importStatement: {
            ImportBatch batch;
            batch.id = numberedID(0xBA7C, n);
            batch.filename = "statement-" + std::to_string(n) + ".csv";
            batch.fileID = originalID(n);
            batch.storedPath = storedPath;
            // The bytes are generated again here and match the file the child has just stored for
            // this step.
            batch.sha256 = digest(originalBytes(n));
            batch.account = "Everyday";
            // Must equal the number of rows the loop below adds.
            batch.count = 12;
            batch.importedAt = stepDate;
            library.batches.push_back(std::move(batch));
            for (std::int64_t row = 0; row < 12; ++row) library.transactions.push_back(statementRow(n, row, storedPath));
            break;
        }
        case StepKind::addReceipt: {
            Receipt receipt;
            receipt.id = originalID(n);
            receipt.filename = "receipt-" + std::to_string(n) + ".pdf";
            receipt.storedPath = storedPath;
            receipt.sha256 = digest(originalBytes(n));
            receipt.merchant = "Corner Hardware";
            receipt.date = stepDate;
            receipt.createdAt = stepDate;
            receipt.amount = -3690;
            if (!library.transactions.empty()) receipt.transactionID = library.transactions[0].id;
            library.receipts.push_back(std::move(receipt));
            break;
        }
        case StepKind::updateTransactions:
            // Every fifth record from a start that moves with the step: step 2 edits records 2, 7,
            // 12 and so on. A list too short for the start is left as it is.
            for (std::size_t i = n % 5; i < library.transactions.size(); i += 5)
                library.transactions.edit(i).notes = "Checked in step " + std::to_string(n);
            break;
        case StepKind::deleteTransactions: {
            std::size_t removed = 0;
            // The predicate counts its own calls, so the first 15 records offered go; a shorter
            // list is emptied.
            library.transactions.erase_if([&](const Transaction&) { return removed++ < 15; });
            break;
        }
        case StepKind::bulkTags:
            for (std::size_t i = 0; i < library.transactions.size(); ++i)
                library.transactions.edit(i).tags = {n % 2 ? "Business" : "Personal"};
            break;
        case StepKind::deleteReceipt:
            if (!library.receipts.empty()) {
                // A copy, because the record it is taken from disappears during the erase that
                // compares against it.
                const UUID first = library.receipts[0].id;
                library.receipts.erase_if([&](const Receipt& r) { return r.id == first; });
            }
            break;
        case StepKind::undo:
        case StepKind::backup:
        case StepKind::restore: break;
    }
}

// The digests of a library with every list in a fixed order (the database keeps no order of
// rows): of what the steps change (everything but the audit trail), and of the whole library.
struct Digests {
    std::string content, full;
};

template <class T>
std::string sortedTexts(const RecordList<T>& list) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const auto& record : list) texts.push_back(encodeJsonText(record));
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (const auto& text : texts) joined += text + "\n";
    return joined;
}

inline Digests digestsOf(const AppData& library) {
    // What stays in this copy is everything outside the lists. A list added to AppData has to be
    // emptied here and appended below as sorted text, or its row order would enter the digest.
    AppData rest = library;
    rest.transactions = {}, rest.receipts = {}, rest.tags = {}, rest.merchants = {}, rest.batches = {};
    rest.rules = {}, rest.audit = {}, rest.periods = {}, rest.tools = {}, rest.assets = {}, rest.filters = {};
    const std::string content = encodeJsonText(rest) + sortedTexts(library.transactions) + sortedTexts(library.receipts) +
                                sortedTexts(library.tags) + sortedTexts(library.merchants) + sortedTexts(library.batches) +
                                sortedTexts(library.rules) + sortedTexts(library.periods) + sortedTexts(library.tools) +
                                sortedTexts(library.assets) + sortedTexts(library.filters);
    return {digest(content), digest(content + sortedTexts(library.audit))};
}

// The child logs this one alone as its expectation, because applyStep adds nothing to the audit
// trail and so cannot foretell the full digest.
inline std::string contentDigest(const AppData& library) { return digestsOf(library).content; }
inline std::string fullDigest(const AppData& library) { return digestsOf(library).full; }

}  // namespace wexlet::crash
