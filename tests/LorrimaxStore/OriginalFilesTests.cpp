// The checked way to open and read stored originals: only regular files of stored types,
// reached inside the library folder without following a link.
#include <sys/stat.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/OriginalFiles.hpp"
#include "StoreTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

// Lays out a library folder with two real originals and a second folder outside it, then asks
// OriginalFiles for stored paths that are good, misleading or missing. Each path goes through both
// ways in: `show`, which returns a refusal or calls the opener, and `open`, which throws the
// refusal or gives a readable file. Both must agree on the sentence. The remaining tests settle
// which file types count as stored originals and the narrower set that counts as receipts.
const char* const notStoredType =
    "Only receipt and statement files open from the library (PDF, PNG, JPEG, HEIC, HEIF, TIFF, CSV, TSV, TXT, XLSX "
    "and XLS).";

class StoredOriginalAccess : public LibraryTest {
protected:
    TemporaryFolder outside;

    void SetUp() override {
        fs::create_directories(root() / "Receipts" / "2025-03");
        testfiles::writeFile(root() / "Receipts" / "2025-03" / "A.pdf", "%PDF receipt");
        // The capital extension shows that the type is matched without regard to case.
        testfiles::writeFile(root() / "Sources" / "S.CSV", "Date,Amount\n");
        testfiles::writeFile(outside / "elsewhere.pdf", "%PDF not the library's");
        // A regular file in itself; the link to its folder is what must get it refused.
        testfiles::writeFile(outside / "folder" / "B.pdf", "%PDF not the library's");
    }
};

TEST_F(StoredOriginalAccess, OnlyPlainFilesOfStoredTypesInsideTheLibraryReachTheOpener) {
    // Two places for a link: as the file itself, and as a folder in the middle of the path. A
    // check of the last component alone would miss the second.
    fs::create_symlink(outside / "elsewhere.pdf", root() / "Receipts" / "2025-03" / "link.pdf");
    fs::create_symlink(outside / "folder", root() / "Receipts" / "linked");
    testfiles::writeFile(root() / "Receipts" / "2025-03" / "run.desktop", "[Desktop Entry]\nExec=sh\n");
    // This folder and the pipe after it are named .pdf, so they get past the type check and must
    // fail as not being regular files. Opening a pipe for reading normally waits for a writer, so
    // a careless open could hang here.
    fs::create_directories(root() / "Receipts" / "2025-03" / "folder.pdf");
    ::mkfifo((root() / "Receipts" / "2025-03" / "pipe.pdf").c_str(), 0600);

    const std::string unsafe = " is not a plain file inside the library folder. It was not opened.";
    struct Case {
        std::string storedPath;
        std::optional<std::string> sentence;  // nothing: opened
        // Read for accepted rows only, so the refused ones leave it out.
        std::string bytes = {};
    };
    // The type is judged first: A.pdf.desktop does not exist, yet it gets the type sentence. The
    // absolute path is listed because joining it to the root with `/` would drop the root
    // altogether. Documents is never created here, but its row expects the "not a plain file"
    // sentence and not the one for a missing original.
    const Case cases[] = {
        {"Receipts/2025-03/A.pdf", std::nullopt, "%PDF receipt"},
        {"Sources/S.CSV", std::nullopt, "Date,Amount\n"},
        {"../" + outside.path().filename().string() + "/elsewhere.pdf", "The original “../" +
             outside.path().filename().string() + "/elsewhere.pdf”" + unsafe},
        {"Receipts/../../" + outside.path().filename().string() + "/elsewhere.pdf",
         "The original “Receipts/../../" + outside.path().filename().string() + "/elsewhere.pdf”" + unsafe},
        {(outside / "elsewhere.pdf").string(), "The original “" + (outside / "elsewhere.pdf").string() + "”" + unsafe},
        {"Receipts/2025-03/link.pdf", "The original “Receipts/2025-03/link.pdf”" + unsafe},
        {"Receipts/linked/B.pdf", "The original “Receipts/linked/B.pdf”" + unsafe},
        {"Receipts/2025-03/folder.pdf", "The original “Receipts/2025-03/folder.pdf”" + unsafe},
        {"Receipts/2025-03/pipe.pdf", "The original “Receipts/2025-03/pipe.pdf”" + unsafe},
        {"Receipts/2025-03/run.desktop", notStoredType},
        {"Receipts/2025-03/A.pdf.desktop", notStoredType},
        {"Receipts/2025-03/A.", notStoredType},
        {"Receipts/2025-03/.pdf", notStoredType},
        {"Receipts/2025-03/missing.png", "The original “Receipts/2025-03/missing.png” is no longer in the library folder."},
        {"Documents/A.pdf", "The original “Documents/A.pdf”" + unsafe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedPath);
        std::vector<fs::path> opened;
        const auto refusal =
            OriginalFiles::show(root(), c.storedPath, [&](const fs::path& file) { opened.push_back(file); });
        EXPECT_EQ(refusal, c.sentence);
        if (c.sentence) {
            EXPECT_TRUE(opened.empty());
            try {
                // Reaching the next line means nothing was thrown. ADD_FAILURE records that and
                // lets the remaining rows run.
                OriginalFiles::open(root(), c.storedPath);
                ADD_FAILURE() << "opened";
            } catch (const AppError& error) {
                EXPECT_EQ(error.what(), *c.sentence);
            }
            continue;
        }
        // Fatal, because the next line reads the first element.
        ASSERT_EQ(opened.size(), 1u);
        // The opener gets the fully resolved path, which can differ from the joined one when the
        // temporary folder is itself reached through a link.
        EXPECT_EQ(opened[0], fs::canonical(root() / c.storedPath));
        EXPECT_EQ(OriginalFiles::open(root(), c.storedPath).readAll(), c.bytes);
    }
}

TEST_F(StoredOriginalAccess, TheStoredTypesAreTheReceiptAndStatementTypes) {
    for (const char* type :
         {"pdf", "png", "jpg", "jpeg", "heic", "heif", "tiff", "tif", "csv", "tsv", "txt", "xlsx", "xls", "PDF", "Xlsx", "TIF"})
        EXPECT_TRUE(OriginalFiles::isStoredType(type)) << type;
    // Types come without their dot and are not trimmed: "pdf " with a trailing space is refused.
    for (const char* type : {"", "desktop", "sh", "html", "svg", "gif", "bmp", "webp", "json", "exe", "pdf "})
        EXPECT_FALSE(OriginalFiles::isStoredType(type)) << type;
}

// A receipt is taken only in a type the library can open and thumbnail again; ".tif" is TIFF.
TEST(ReceiptFiles, OnlyReceiptTypesAreTakenAndTheRefusalNamesThem) {
    for (const char* name : {"a.pdf", "b.PNG", "c.jpg", "d.jpeg", "e.HEIC", "f.heif", "g.tiff", "h.tif", "i.TIF"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(OriginalFiles::isReceiptFile(name));
    }
    // statement.csv is a stored type but no receipt. The last extension decides, so
    // archive.pdf.zip is refused, and a bare ".pdf" has no extension to go by.
    for (const char* name : {"launcher.desktop", "statement.csv", "notes", ".pdf", "archive.pdf.zip", "scan.gif",
                             "scan.bmp", "scan.webp", "scan."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(OriginalFiles::isReceiptFile(name));
    }
    EXPECT_EQ(OriginalFiles::notAReceiptFile("launcher.desktop"),
              "“launcher.desktop” is not a receipt file. Add PDF, PNG, JPEG, HEIC, HEIF or TIFF files.");
}

}  // namespace
