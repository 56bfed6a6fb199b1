#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// The names of the library folder and of everything in it, in one place. Paths stored in
// records are relative to the library folder ("Sources/<UUID>.csv").
namespace LibraryPaths {

inline constexpr std::string_view database = "Lorrimax.store";
// SQLite's companion files of the database (write-ahead log and its index).
inline constexpr std::string_view databaseLog = "Lorrimax.store-wal";
inline constexpr std::string_view databaseIndex = "Lorrimax.store-shm";
// The empty file whose advisory lock marks the library as open in a program (LibraryLock);
// not a name SQLite uses for its own files.
inline constexpr std::string_view lockFile = "Lorrimax.store-lock";

inline constexpr std::string_view sources = "Sources";
inline constexpr std::string_view receipts = "Receipts";
inline constexpr std::string_view companionReceipts = "Receipts/Companion";
inline constexpr std::string_view backups = "Backups";
inline constexpr std::string_view recovery = "Recovery";
// How the name of a recovery point ends: the library's JSON document, gzip-compressed.
inline constexpr std::string_view recoveryPointExtension = ".json.gz";

// Folder names of the libraries under the application-data folder.
inline constexpr std::string_view libraryFolder = "Lorrimax";
inline constexpr std::string_view demoFolder = "Lorrimax-Demo";
inline constexpr std::string_view recoveredFolderPrefix = "Lorrimax-Recovered-";

// "Receipts/" followed by the year and month of a receipt's date ("Receipts/2025-04").
std::string receiptFolder(Date date);

// Where Store::storeOriginal puts an original of that id and file name in a folder: folder +
// "/" + the id's upper-case text + "." + the name's lower-cased extension (1 to 16 ASCII
// letters or digits after the last dot of its last component; otherwise none).
std::string originalPath(std::string_view folder, const UUID& id, std::string_view filename);

// True for the folders that originals may be stored in: "Sources", "Receipts",
// "Receipts/Companion" and a receipt month folder "Receipts/<letters, digits, '-'>".
bool isOriginalsFolder(std::string_view folder);

// The per-user application-data folder ($XDG_DATA_HOME, else ~/.local/share); throws
// AppError when the environment names neither.
std::filesystem::path applicationSupport();

// The default library folder: "Lorrimax", or "Lorrimax-Demo" for the demo library.
std::filesystem::path defaultRoot(bool demo);

}  // namespace LibraryPaths

// File helpers for everything written into a library folder: folders are owner-only
// (0700) and files owner-only (0600), since the library is a person's financial records.
namespace LibraryFiles {

// Creates a folder and its missing parents, each new one owner-only; an existing folder is
// fine. Throws AppError naming the folder.
void createFolders(const std::filesystem::path& folder);

// Writes a complete file under its final name or nothing: written beside it under a hidden
// temporary name, synced and renamed into place. Replaces an existing file. Throws AppError.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);
// The same for a file written as pieces one after another.
void writeAtomically(const std::filesystem::path& file, const std::vector<std::string_view>& pieces);

// Reads a whole file; throws AppError.
std::string read(const std::filesystem::path& file);

}  // namespace LibraryFiles

}  // namespace wexlet
