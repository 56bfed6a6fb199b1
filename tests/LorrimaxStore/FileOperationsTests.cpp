// The file layer of backups and restores: copies, removals, renames and reads that never
// follow a symbolic link, never replace anything and never hold a file whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BackupTestSupport.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "LorrimaxStore/FileOperations.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

// Reads the mode with lstat, so a link would report its own bits and not its target's. The mask
// drops the file type and keeps the permission, setuid, setgid and sticky bits. If lstat fails,
// the zeroed struct gives 0, which matches none of the modes expected below.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// GoogleTest builds a new fixture for each test, so each gets its own folder member and no test
// sees another's files.
class FileOperationsTest : public ::testing::Test {
protected:
    // Lets a test write *this / "Name" for a path in its folder; further slashes are then the path
    // type's own operator.
    fs::path operator/(const std::string& name) const { return folder / name; }
    TemporaryFolder folder;
};

TEST_F(FileOperationsTest, ATreeIsCopiedWithFoldersAndFilesOnly) {
    const fs::path from = *this / "From";
    writeFile(from / "a.csv", "alpha");
    writeFile(from / "2024-08" / "b.pdf", std::string(3'000'000, 'b'));
    writeFile(from / "2024-08" / ".hidden", "h");
    fs::create_directories(from / "Empty");
    writeFile(*this / "Outside" / "secret.txt", "secret");
    fs::create_symlink(*this / "Outside" / "secret.txt", from / "link.txt");
    fs::create_directory_symlink(*this / "Outside", from / "2024-08" / "LinkedFolder");
    // Nobody writes to this pipe, so a copy that opened it with a plain blocking read would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo((from / "pipe").c_str(), 0600), 0);

    ProgressMeter meter;
    // The plan counts regular files only: 5 bytes of "alpha", 3,000,000 of b.pdf and 1 of .hidden
    // make 3,000,006 in 3 files. Links, the pipe and the empty folder add nothing.
    meter.plan(3'000'006, 3);
    ASSERT_TRUE(FileOperations::copyTree(from, *this / "To", meter));
    EXPECT_EQ(fileDigests(*this / "To"), (std::map<std::string, std::string>{
                                             {"a.csv", digest("alpha")},
                                             {"2024-08/b.pdf", digest(std::string(3'000'000, 'b'))},
                                             {"2024-08/.hidden", digest("h")},
                                         }));
    EXPECT_TRUE(fs::is_directory(*this / "To" / "Empty"));
    // symlink_status looks at the item itself; a plain exists would follow a copied link and miss
    // one whose target is gone.
    for (const char* item : {"link.txt", "pipe", "2024-08/LinkedFolder"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(*this / "To" / item))) << item;
    // The modes are compared exactly: copied folders and files give no access to group or others.
    EXPECT_EQ(modeOf(*this / "To"), 0700u);
    EXPECT_EQ(modeOf(*this / "To" / "2024-08"), 0700u);
    EXPECT_EQ(modeOf(*this / "To" / "a.csv"), 0600u);
    EXPECT_EQ(meter.progress(), (FileProgress{3'000'006, 3'000'006, 3, 3}));

    // The listing agrees with the copy.
    std::vector<std::string> listed;
    for (const auto& file : FileOperations::regularFiles(from)) listed.push_back(file.relative);
    // Folder order is unspecified, so the list is sorted before comparing; "2" sorts before "a",
    // and "." before "b".
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"2024-08/.hidden", "2024-08/b.pdf", "a.csv"}));

    // A source that is not a folder of its own is not copied, and nothing is created.
    fs::create_directory_symlink(from, *this / "LinkToFrom");
    // A source that is a link or missing is reported by a false result, while a destination that
    // already exists, checked last, throws.
    EXPECT_FALSE(FileOperations::copyTree(*this / "LinkToFrom", *this / "To2", meter));
    EXPECT_FALSE(FileOperations::copyTree(*this / "Missing", *this / "To2", meter));
    EXPECT_FALSE(fs::exists(*this / "To2"));
    EXPECT_TRUE(FileOperations::regularFiles(*this / "LinkToFrom").empty());
    // An existing destination is never merged into.
    EXPECT_EQ(thrown([&] { FileOperations::copyTree(from, *this / "To", meter); }),
              "Could not create the folder “" + (*this / "To").string() + "”: File exists.");
}

TEST_F(FileOperationsTest, RemovalsTakeLinksThemselvesAndNothingOutside) {
    writeFile(*this / "Outside" / "keep.txt", "keep");
    const fs::path tree = *this / "Tree";
    writeFile(tree / "a" / "b" / "c.txt", "c");
    // Both links lead to Outside, so a removal that followed either one would destroy keep.txt or
    // its folder.
    fs::create_directory_symlink(*this / "Outside", tree / "a" / "Linked");
    fs::create_symlink(*this / "Outside" / "keep.txt", tree / "file-link");
    FileOperations::removeTree(tree);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(readFile(*this / "Outside" / "keep.txt"), "keep");
    EXPECT_NO_THROW(FileOperations::removeTree(tree));  // already gone

    // A link given itself is removed as a link.
    fs::create_directory_symlink(*this / "Outside", *this / "TopLink");
    FileOperations::removeTree(*this / "TopLink");
    // Checked without following, since a link left behind with its target deleted would look
    // absent to a plain exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(*this / "TopLink")));
    EXPECT_TRUE(fs::exists(*this / "Outside" / "keep.txt"));

    const fs::path library = *this / "Library";
    for (const char* name : {"Lorrimax.store", "Lorrimax.store-wal", ".DS_Store", "Sources/x.csv", "Backups/b/Data.json"})
        writeFile(library / name, "x");
    fs::create_directory_symlink(*this / "Outside", library / "Recovery");
    // The -shm name matches nothing in the folder: a name to keep need not exist.
    const std::vector<std::string> keep{"Lorrimax.store", "Lorrimax.store-wal", "Lorrimax.store-shm"};
    // A folder without the marker file is left whole.
    EXPECT_EQ(thrown([&] { FileOperations::removeContents(library, keep, "Other.store", "not a library"); }),
              "not a library");
    // Six entries at the top level: the store, its -wal, .DS_Store, Sources, Backups and the
    // Recovery link.
    EXPECT_EQ(names(library).size(), 6u);
    FileOperations::removeContents(library, keep, "Lorrimax.store", "not a library");
    EXPECT_EQ(names(library), (std::vector<std::string>{"Lorrimax.store", "Lorrimax.store-wal"}));
    EXPECT_TRUE(fs::exists(*this / "Outside" / "keep.txt"));
}

TEST_F(FileOperationsTest, RenamesNeverReplace) {
    fs::create_directories(*this / "Work" / "inside");
    fs::create_directories(*this / "Taken");  // even an empty folder is kept
    // Taken is empty on purpose: a plain POSIX rename would silently replace an empty folder with
    // Work, so this shows that the refusal covers that case too.
    EXPECT_EQ(thrown([&] { FileOperations::renameNew(*this / "Work", *this / "Taken"); }),
              "Could not rename “" + (*this / "Work").string() + "”: File exists.");
    EXPECT_TRUE(fs::exists(*this / "Work" / "inside"));
    FileOperations::renameNew(*this / "Work", *this / "Final");
    EXPECT_TRUE(fs::exists(*this / "Final" / "inside"));
}

TEST_F(FileOperationsTest, DocumentsAreSizeCheckedBeforeTheyAreRead) {
    writeFile(*this / "Data.json", std::string(1000, ' '));
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and are refused at 999.
    EXPECT_EQ(FileOperations::readDocument(*this / "Data.json", 1000, "too large").size(), 1000u);
    EXPECT_EQ(thrown([&] { FileOperations::readDocument(*this / "Data.json", 999, "too large"); }), "too large");
    fs::create_directories(*this / "Folder.json");
    EXPECT_EQ(thrown([&] { FileOperations::readDocument(*this / "Folder.json", 1000, "too large"); }),
              "Could not read the file “" + (*this / "Folder.json").string() + "”: Is a directory.");
    // With no writer on the pipe, a blocking open for reading would wait forever, so the error
    // must come without such a wait.
    ASSERT_EQ(::mkfifo((*this / "pipe.json").c_str(), 0600), 0);
    EXPECT_EQ(thrown([&] { FileOperations::readDocument(*this / "pipe.json", 1000, "too large"); }),
              "Could not read the file “" + (*this / "pipe.json").string() + "”: Invalid argument.");
}

TEST_F(FileOperationsTest, StagedCopiesAreNamedOnlyWhenPlacedAndNeverOverAnything) {
    const fs::path library = *this / "Library";
    fs::create_directories(library);
    writeFile(*this / "a.pdf", "receipt bytes");
    writeFile(library / "Sources" / "B.csv", "already here");

    ProgressMeter meter;
    {
        // The inner scope ends the owner's life before the checks on the library, so they see what
        // remains after its cleanup.
        FileOperations::StagedCopies staged(library);
        const fs::path file = *this / "a.pdf";
        const int fd = ::open(file.c_str(), O_RDONLY);
        EXPECT_EQ(staged.stage(fd, "Receipts/2024-08/A.pdf", meter), digest("receipt bytes"));
        // The same descriptor is staged twice and gives the same digest, so the second copy must
        // not depend on the position left by the first.
        EXPECT_EQ(staged.stage(fd, "Sources/B.csv", meter), digest("receipt bytes"));
        ::close(fd);
        // Nothing carries a final name yet.
        EXPECT_FALSE(fs::exists(library / "Receipts" / "2024-08" / "A.pdf"));
        // The one entry is the staged copy under a temporary name, already in its final folder.
        EXPECT_EQ(names(library / "Receipts" / "2024-08").size(), 1u);
        // A taken name does not throw: place returns its path and still places the other copy. The
        // descriptor is closed by now, so placing cannot need the source.
        EXPECT_EQ(staged.place(), std::vector<std::string>{"Sources/B.csv"});
    }
    EXPECT_EQ(readFile(library / "Receipts" / "2024-08" / "A.pdf"), "receipt bytes");
    EXPECT_EQ(readFile(library / "Sources" / "B.csv"), "already here");
    // The refused copy's temporary file is gone as well, leaving only the file that was there
    // before.
    EXPECT_EQ(names(library / "Sources"), std::vector<std::string>{"B.csv"});
    EXPECT_EQ(modeOf(library / "Receipts" / "2024-08" / "A.pdf"), 0600u);
    EXPECT_EQ(modeOf(library / "Receipts" / "2024-08"), 0700u);

    // Copies never placed vanish with their owner.
    {
        FileOperations::StagedCopies staged(library);
        const int fd = ::open((*this / "a.pdf").c_str(), O_RDONLY);
        staged.stage(fd, "Receipts/2024-09/C.pdf", meter);
        ::close(fd);
    }
    EXPECT_EQ(names(library / "Receipts" / "2024-09"), std::vector<std::string>{});

    // A folder on the way that is a link is refused.
    fs::create_directory_symlink(folder.path(), library / "Receipts" / "2024-10");
    FileOperations::StagedCopies staged(library);
    const int fd = ::open((*this / "a.pdf").c_str(), O_RDONLY);
    // The refusal comes while staging, before place is ever called.
    EXPECT_EQ(thrown([&] { staged.stage(fd, "Receipts/2024-10/D.pdf", meter); }),
              "Original-file paths must not contain symbolic links.");
    ::close(fd);
}

}  // namespace
