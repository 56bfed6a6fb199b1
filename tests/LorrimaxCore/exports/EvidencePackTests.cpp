/*
 * Checks the export that copies receipt originals into an Evidence folder and lists them in a CSV
 * manifest. Each test builds a temporary library on disk with matching records, runs
 * EvidencePack::write into another temporary folder, then reads back what was written. Receipts
 * are gathered from the given transactions plus a list of extra ids, and each original is compared
 * with its recorded digest. A missing original or record becomes a manifest row, whereas a changed
 * original or a disallowed path stops the export before the manifest is written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/exports/EvidencePack.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::readFile;
using exports_test::row;
using exports_test::TempFolder;
using exports_test::writeFile;

namespace fs = std::filesystem;

namespace {

// The tests below index these columns by position: 2 is the export path and 3 the digest.
const Json header = Json::array({"Receipt ID", "Original filename", "Export path", "SHA256", "Transaction IDs", "Status"});

// Keeps the files and the records that describe them together. The temporary folder belongs to
// this object, so the library must outlive the write call that reads from it.
struct Library {
    TempFolder root;
    AppData data;

    // A receipt whose original is stored under the library folder with its digest.
    Receipt& add(const std::string& storedPath, const std::string& bytes, const std::string& filename,
                 const char* id = nullptr) {
        Receipt r;
        // The parse result is dereferenced unchecked, so a fixed id has to be a well-formed UUID.
        if (id) r.id = *UUID::parse(id);
        r.filename = filename;
        r.storedPath = storedPath;
        r.sha256 = digest(bytes);
        writeFile(root / storedPath, bytes);
        data.receipts.push_back(r);
        // Refers to the element inside the list, so the tests take a copy before adding another
        // receipt.
        return data.receipts.edit(data.receipts.size() - 1);
    }
};

// Turns an expected exception into its message so it can be compared directly. A call that returns
// normally gives no message, and the comparison then fails.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(EvidencePack, CopiesVerifiedOriginalsAndListsEveryReceipt) {
    Library lib;
    // The leading equals sign would make a spreadsheet treat the name as a formula, so the
    // manifest is expected to put an apostrophe before it. The copy itself is named by receipt id
    // plus the stored extension.
    const Receipt a = lib.add("Receipts/2024-08/invoice.pdf", "%PDF-1.4 invoice", "=invoice.pdf",
                              "0000000A-0000-4000-8000-000000000000");
    // Without an extension the copy is named by the bare id, with no trailing dot.
    const Receipt b = lib.add("Receipts/2024-08/scan", "no extension", "scan", "0000000B-0000-4000-8000-000000000000");
    Receipt missing = lib.add("Receipts/2024-08/gone.jpg", "", "gone.jpg", "0000000C-0000-4000-8000-000000000000");
    // The record and its digest remain while the file is gone, which gives a row with an empty
    // export path and its own status.
    fs::remove(lib.root / missing.storedPath);
    const UUID noRecord = *UUID::parse("0000000D-0000-4000-8000-000000000000");
    // No transaction refers to this receipt; it is exported solely because its id is passed as an
    // extra, and its transaction column stays empty.
    const Receipt extra = lib.add("Receipts/tools/power.png", "png bytes", "power bill.png",
                                  "0000000E-0000-4000-8000-000000000000");

    // Receipt a is used by all three transactions and is also passed as an extra, yet must be
    // copied and listed once.
    Transaction one = row(-100, day(2024, 8, 1));
    one.receiptIDs = {a.id, noRecord};
    Transaction two = row(-200, day(2024, 8, 2));
    two.receiptIDs = {a.id, b.id};
    Transaction three = row(-300, day(2024, 8, 3));
    three.receiptIDs = {missing.id, a.id};
    const RecordList<Transaction> rows{one, two, three};

    TempFolder out;
    EvidencePack::write(lib.data, rows, lib.root.path(), out.path(), {extra.id, a.id});

    const Json manifest = exports_test::csvRows(out / "Evidence-manifest.csv");
    const std::string linkedA = one.id.text() + "; " + two.id.text() + "; " + three.id.text();
    // Rows follow ascending receipt id here, not first use, which would put noRecord second. That
    // is why the ids are fixed. Within a row, the transaction ids keep the order of the
    // transactions.
    const Json expected = Json::array({
        header,
        Json::array({a.id.text(), "'=invoice.pdf", "Evidence/" + a.id.text() + ".pdf", a.sha256, linkedA, "Copied"}),
        Json::array({b.id.text(), "scan", "Evidence/" + b.id.text(), b.sha256, two.id.text(), "Copied"}),
        Json::array({missing.id.text(), "gone.jpg", "", missing.sha256, three.id.text(), "Missing original file"}),
        Json::array({noRecord.text(), "", "", "", one.id.text(), "Missing receipt record"}),
        Json::array({extra.id.text(), "power bill.png", "Evidence/" + extra.id.text() + ".png", extra.sha256, "", "Copied"}),
    });
    EXPECT_EQ(manifest, expected);

    // Every copied file is the original, byte for byte, and matches the digest listed.
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(out / "Evidence")) {
        ++copies;
        const std::string bytes = readFile(entry.path());
        bool listed = false;
        // Starts at 1 to skip the header row.
        for (std::size_t i = 1; i < manifest.size(); ++i)
            if (manifest[i][2] == "Evidence/" + entry.path().filename().string()) {
                listed = true;
                EXPECT_EQ(digest(bytes), manifest[i][3].get<std::string>());
            }
        EXPECT_TRUE(listed) << entry.path();
    }
    // Receipts a, b and extra; the missing original and the missing record leave no file behind.
    EXPECT_EQ(copies, 3u);
    EXPECT_EQ(readFile(out / "Evidence" / (a.id.text() + ".pdf")), "%PDF-1.4 invoice");
}

TEST(EvidencePack, NothingWantedGivesAnEmptyFolderAndHeaderOnlyManifest) {
    Library lib;
    TempFolder out;
    // Neither level of the target folder exists yet, so the export has to create the whole path.
    EvidencePack::write(lib.data, {}, lib.root.path(), out / "nested/pack");
    EXPECT_TRUE(fs::is_directory(out / "nested/pack/Evidence"));
    EXPECT_TRUE(fs::is_empty(out / "nested/pack/Evidence"));
    EXPECT_EQ(exports_test::csvRows(out / "nested/pack/Evidence-manifest.csv"), Json::array({header}));
}

TEST(EvidencePack, ChangedOriginalStopsTheExportWithoutManifest) {
    Library lib;
    const Receipt r = lib.add("Receipts/a.pdf", "original", "Till receipt.pdf");
    // Rewrites the file after its digest was recorded, so the two no longer agree.
    writeFile(lib.root / "Receipts/a.pdf", "altered after attaching");
    Transaction t = row(-100, day(2024, 8, 1));
    t.receiptIDs = {r.id};
    TempFolder out;
    EXPECT_EQ(errorOf([&] { EvidencePack::write(lib.data, RecordList<Transaction>{t}, lib.root.path(), out.path()); }),
              "Receipt integrity check failed: Till receipt.pdf");
    EXPECT_FALSE(fs::exists(out / "Evidence-manifest.csv"));
    // The Evidence folder must exist by now, since is_empty throws for a path that does not; it is
    // created before the first original is checked, but nothing is copied into it.
    EXPECT_TRUE(fs::is_empty(out / "Evidence"));
}

TEST(EvidencePack, UnsafeStoredPathsStopTheExport) {
    struct Case {
        const char* name;
        std::string storedPath;
        std::string message;
    };
    // The first two paths can be refused from their text alone. The third looks like an ordinary
    // path under the library, and just the file system shows that one of its folders is a link.
    const Case cases[] = {
        {"escaping path", "Receipts/../../outside.pdf", "Backup contains an unsafe original-file path."},
        {"absolute path", "/etc/passwd", "Backup contains an unsafe original-file path."},
        {"linked folder", "Receipts/linked/a.pdf", "Original-file paths must not contain symbolic links."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        TempFolder elsewhere;
        writeFile(elsewhere / "a.pdf", "outside the library");
        fs::create_directories(lib.root / "Receipts");
        fs::create_symlink(elsewhere.path(), lib.root / "Receipts/linked");
        Receipt r;
        r.storedPath = c.storedPath;
        // Matches the file behind the link, so a digest mismatch cannot be what stops that case.
        r.sha256 = digest("outside the library");
        lib.data.receipts.push_back(r);
        Transaction t = row(-100, day(2024, 8, 1));
        t.receiptIDs = {r.id};
        TempFolder out;
        EXPECT_EQ(errorOf([&] { EvidencePack::write(lib.data, RecordList<Transaction>{t}, lib.root.path(), out.path()); }),
                  c.message);
        EXPECT_FALSE(fs::exists(out / "Evidence-manifest.csv"));
    }
}

TEST(EvidencePack, WritingTwiceNeverReplacesACopy) {
    Library lib;
    const Receipt r = lib.add("Receipts/a.pdf", "original", "a.pdf");
    Transaction t = row(-100, day(2024, 8, 1));
    t.receiptIDs = {r.id};
    TempFolder out;
    EvidencePack::write(lib.data, RecordList<Transaction>{t}, lib.root.path(), out.path());
    // Altering the first copy makes a silent overwrite visible: the second export must throw
    // because the file already exists, and the edited text must survive.
    writeFile(out / "Evidence" / (r.id.text() + ".pdf"), "edited by the accountant");
    EXPECT_THROW(EvidencePack::write(lib.data, RecordList<Transaction>{t}, lib.root.path(), out.path()),
                 fs::filesystem_error);
    EXPECT_EQ(readFile(out / "Evidence" / (r.id.text() + ".pdf")), "edited by the accountant");
}
