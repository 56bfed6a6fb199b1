/*
 * Fills a Store with a small library whose originals are real files on disk, and gives the backup
 * tests plain values to compare: digests by path, sorted names, the text of a thrown error. The
 * filling has a fixed order: an original is stored first, its returned path and its digest go into
 * a record, and the finished records enter the library together. The folder readers look at the
 * disk alone and know nothing of the Store, so a test can set a backup beside the library it came
 * from.
 */
#include "BackupTestSupport.hpp"

#include <algorithm>
#include <fstream>

#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::testing {

namespace {

// The same size and seed give the same bytes, so digests repeat from run to run. The pattern
// repeats after 251 bytes, and the cast wraps large sums: with seed 'x' (120), index 1 gives 120 +
// 138 = 258, stored as 2.
std::string bytesOfSize(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

}  // namespace

void addStatementsAndReceipts(Store& store) {
    const Date august = Calendar::date(2024, 8, 15);
    const Date september = Calendar::date(2024, 9, 2);

    const std::string august_csv = "Date,Description,Amount,Account\n15/08/2024,BP CONNECT,-110.00,Everyday\n"
                                   "16/08/2024,OFFICEWORKS,-45.50,Card\n";
    const UUID augustID = UUID::random();
    const std::string augustPath = store.storeOriginal(august_csv, "August.csv", augustID, "Sources");
    const std::string september_xlsx = "PK\x03\x04" + bytesOfSize(300'000, 'x');
    const UUID septemberID = UUID::random();
    const std::string septemberPath = store.storeOriginal(september_xlsx, "September.XLSX", septemberID, "Sources");
    writeFile(store.root() / "Sources" / "notes.txt", "kept by hand");

    Transaction fuel = transaction("BP CONNECT", -11000, august);
    fuel.source.fileID = augustID;
    fuel.source.filename = "August.csv";
    // One day (86400 seconds) after the fuel purchase, which matches the 16/08/2024 row of the
    // CSV; -4550 is its -45.50 in cents.
    Transaction paper = transaction("OFFICEWORKS", -4550, august.adding(86400));
    paper.source.fileID = augustID;
    paper.source.filename = "August.csv";
    paper.source.account = "Card";
    Transaction rent = transaction("RENT", -200000, september);
    rent.source.fileID = septemberID;
    rent.source.filename = "September.xlsx";

    // Each batch covers a single transaction, so start and end are the same date. The digest must
    // come from the very bytes that were stored, because a backup is refused when file and record
    // differ.
    auto batch = [](const Transaction& t, const std::string& path, const std::string& bytes) {
        ImportBatch b;
        b.filename = t.source.filename;
        b.fileID = t.source.fileID;
        b.storedPath = path;
        b.sha256 = digest(bytes);
        b.account = t.source.account;
        b.start = t.source.date;
        b.end = t.source.date;
        b.count = 1;
        return b;
    };

    const std::string receiptPDF = "%PDF-1.4\n" + bytesOfSize(20'000, 'p') + "\n%%EOF\n";
    Receipt receipt;
    receipt.filename = "bp.pdf";
    receipt.sha256 = digest(receiptPDF);
    receipt.storedPath = store.storeOriginal(receiptPDF, "bp.pdf", receipt.id, LibraryPaths::receiptFolder(august));
    receipt.merchant = "BP";
    receipt.date = august;
    receipt.amount = 11000;
    receipt.transactionID = fuel.id;
    // Receipt and transaction name each other, and this half of the link must be set before `fuel`
    // is handed to the library below.
    fuel.receiptIDs = {receipt.id};

    const std::string photo = "\xFF\xD8\xFF\xE0" + bytesOfSize(40'000, 'j');
    Receipt companion;
    companion.filename = "IMG_0001.jpg";
    companion.sha256 = digest(photo);
    companion.storedPath = store.storeOriginal(photo, "IMG_0001.jpg", companion.id, "Receipts/Companion");
    companion.merchant = "Officeworks";
    companion.companionRevision = 1;

    const bool added = store.perform("Import 3 transactions", [&](AppData& library) {
        library.transactions.push_back(fuel);
        library.transactions.push_back(paper);
        library.transactions.push_back(rent);
        library.batches.push_back(batch(fuel, augustPath, august_csv));
        library.batches.push_back(batch(paper, augustPath, august_csv));
        library.batches.push_back(batch(rent, septemberPath, september_xlsx));
        library.receipts.push_back(receipt);
        library.receipts.push_back(companion);
    });
    // Throwing here stops a test from going on with a library that lacks its records.
    if (!added) throw std::runtime_error("the test library was refused: " + store.error().value_or(""));
}

std::map<std::string, std::string> fileDigests(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    // A missing folder gives an empty map, so two missing folders compare as equal; tests that
    // compare maps also check a size.
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // is_regular_file() follows links, so a link to a file would pass without the second test.
        // Linked folders are not entered by the iterator's default options.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        out[std::filesystem::relative(entry.path(), folder).string()] = digest(readFile(entry.path()));
    }
    return out;
}

std::string thrown(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "accepted";
}

// Files and hidden entries count as well, so a work folder left beside a backup makes the result
// empty. A folder that cannot be opened also gives the empty path instead of throwing.
std::filesystem::path onlyFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path());
    return found.size() == 1 ? found.front() : std::filesystem::path();
}

// A missing folder and an empty one both give an empty list. Sorting is needed because directory
// iteration has no fixed order.
std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace wexlet::testing
