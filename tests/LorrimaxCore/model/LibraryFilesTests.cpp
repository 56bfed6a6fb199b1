/*
 * Runs stored original-file paths through two resolvers, one yielding a path and the other an open
 * handle, and expects both to refuse the same paths with the same message. Each test builds real
 * files, folders, links or pipes in temporary folders first, so a refusal is about the path or the
 * item and not a missing file. Separate messages tell apart a malformed path, a link below the
 * library root and a final item of the wrong kind. The last test covers file creation that must
 * not overwrite.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"

using namespace wexlet;
using exports_test::readFile;
using exports_test::TempFolder;
using exports_test::writeFile;

namespace fs = std::filesystem;

namespace {

const std::string unsafe = "Backup contains an unsafe original-file path.";
const std::string linkRefused = "Original-file paths must not contain symbolic links.";
const std::string notRegular = "Original-file paths must name a regular file.";

// The refusal message of both resolvers, or "" when they accept the path.
std::pair<std::string, std::string> refusals(const std::string& relative, const fs::path& root) {
    // Each resolver gets its own try block, so a refusal by the first does not stop the second
    // from running. An exception other than AppError passes through and fails the test.
    std::pair<std::string, std::string> out;
    try {
        LibraryValidation::original(relative, root);
    } catch (const AppError& e) {
        out.first = e.what();
    }
    try {
        LibraryValidation::openOriginal(relative, root);
    } catch (const AppError& e) {
        out.second = e.what();
    }
    return out;
}

}  // namespace

TEST(LibraryValidation, RefusesUnsafeStoredPaths) {
    TempFolder root;
    // Both files really exist, so the dotted, doubled-slash and lower-case spellings are refused
    // for their form, even where the file system would find the file.
    writeFile(root / "Receipts/2024-08/a.pdf", "a");
    writeFile(root / "receipts/a.pdf", "a");
    struct Case {
        const char* name;
        std::string path;
    };
    // The length 27 in the last case keeps the NUL and the ".txt" after it. Built from the literal
    // alone, the string would end after 22 characters and become an acceptable path.
    const Case cases[] = {
        {"absolute", "/Receipts/a.pdf"},
        {"bare file name", "a.pdf"},
        {"empty", ""},
        {"dot-dot that stays inside", "Receipts/2024-08/../2024-08/a.pdf"},
        {"dot-dot that escapes", "Receipts/../../etc/passwd"},
        {"dot piece", "Receipts/./2024-08/a.pdf"},
        {"doubled slash", "Receipts//2024-08/a.pdf"},
        {"trailing slash", "Receipts/2024-08/"},
        {"lower-case first folder", "receipts/a.pdf"},
        {"another first folder", "Backups/a.pdf"},
        {"NUL inside a piece", std::string("Receipts/2024-08/a.pdf\0.txt", 27)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusals(c.path, root.path()), std::make_pair(unsafe, unsafe));
    }
}

TEST(LibraryValidation, RefusesSymbolicLinksAnywhereOnThePath) {
    TempFolder root;
    TempFolder elsewhere;
    writeFile(root / "Inside/2024-08/a.pdf", "inside");
    writeFile(elsewhere / "b.pdf", "outside");
    fs::create_symlink(root / "Inside", root / "Receipts");  // points inside the library
    fs::create_directories(root / "Sources");
    fs::create_symlink(elsewhere / "b.pdf", root / "Sources/b.pdf");
    // Nothing exists at this link's target, so a check that follows links would see a missing
    // file. The link itself must be noticed and refused.
    fs::create_symlink(root / "Sources/missing.pdf", root / "Sources/dangling.pdf");

    for (const char* path : {"Receipts/2024-08/a.pdf", "Sources/b.pdf", "Sources/dangling.pdf"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(refusals(path, root.path()), std::make_pair(linkRefused, linkRefused));
    }
}

TEST(LibraryValidation, AcceptsSafePathsAndLinkedLibraryFolders) {
    TempFolder place;
    writeFile(place / "Library/Receipts/2024-08/a.pdf", "receipt bytes");
    fs::create_symlink(place / "Library", place / "LinkToLibrary");  // the folder itself may be reached by a link
    // Results are expected under the canonical folder, because the resolvers resolve links in the
    // root while refusing those below it.
    const fs::path resolved = fs::canonical(place / "Library");

    EXPECT_EQ(LibraryValidation::original("Receipts/2024-08/a.pdf", place / "LinkToLibrary"),
              resolved / "Receipts/2024-08/a.pdf");
    EXPECT_EQ(LibraryValidation::original("Sources/not-yet.csv", place / "LinkToLibrary"), resolved / "Sources/not-yet.csv")
        << "a missing file passes the resolver";

    const auto opened = LibraryValidation::openOriginal("Receipts/2024-08/a.pdf", place / "LinkToLibrary");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->readAll(), "receipt bytes");
    EXPECT_EQ(opened->path(), resolved / "Receipts/2024-08/a.pdf");
    // A missing file gives an empty result here rather than an exception, so callers can tell
    // absence from refusal.
    EXPECT_FALSE(LibraryValidation::openOriginal("Sources/not-yet.csv", place / "Library"));
    EXPECT_FALSE(LibraryValidation::openOriginal("Receipts/2024-08/a.pdf/inner", place / "Library"))
        << "a file where a folder belongs means nothing is there";
}

TEST(LibraryValidation, FinalItemMustBeARegularFile) {
    TempFolder root;
    fs::create_directories(root / "Receipts/folder.pdf");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((root / "Receipts/pipe.pdf").c_str(), 0600), 0);
    for (const char* path : {"Receipts/folder.pdf", "Receipts/pipe.pdf"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(refusals(path, root.path()), std::make_pair(notRegular, notRegular));
    }
}

TEST(LibraryValidation, ReadsGoThroughTheHandleOpenedAtTheCheck) {
    TempFolder root;
    TempFolder elsewhere;
    writeFile(root / "Receipts/a.pdf", "vetted");
    writeFile(elsewhere / "secret.txt", "not for export");
    const auto opened = LibraryValidation::openOriginal("Receipts/a.pdf", root.path());
    ASSERT_TRUE(opened);
    // Swap the checked file for a link to a file outside the library after the check.
    fs::remove(root / "Receipts/a.pdf");
    fs::create_symlink(elsewhere / "secret.txt", root / "Receipts/a.pdf");
    // The handle still refers to the removed file's contents, since POSIX keeps them while a
    // descriptor is open. Reopening by path would read the other folder's text.
    EXPECT_EQ(opened->readAll(), "vetted");
    EXPECT_EQ(refusals("Receipts/a.pdf", root.path()), std::make_pair(linkRefused, linkRefused));
}

TEST(FileWrite, NewFileNeverReplaces) {
    TempFolder folder;
    TempFolder elsewhere;
    FileWrite::newFile(folder / "a.pdf", "one");
    EXPECT_THROW(FileWrite::newFile(folder / "a.pdf", "two"), fs::filesystem_error);
    EXPECT_EQ(readFile(folder / "a.pdf"), "one");
    // The link's target does not exist, so an existence test that follows links would find the
    // name free, and a plain create would then make the target in the other folder.
    fs::create_symlink(elsewhere / "target", folder / "link.pdf");
    EXPECT_THROW(FileWrite::newFile(folder / "link.pdf", "x"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(elsewhere / "target")) << "a link is never written through";
}
