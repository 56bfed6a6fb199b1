#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "WexletCompanion/CompanionHandoff.hpp"
#include "WexletCompanion/MobileLibrary.hpp"

namespace wexlet {

// The phone-side library in one folder: "Library.json", the captured originals under
// "Originals" and the editor's draft files. Operations run one at a time. Every
// operation that reads or writes the folder's library refuses until open() has read
// (or created) it, so an unopened vault can never write its fresh, empty library over
// an existing one or restore over newer records.
//
// Refusals are CompanionError sentences; file-system and JSON errors pass through.
class CompanionVault {
public:
    explicit CompanionVault(std::filesystem::path root);

    // Reads "Library.json", or creates it with a new library; creates "Originals".
    MobileLibrary open();
    // The library in memory (a new, unsaved one until open() has run).
    MobileLibrary current() const;
    bool opened() const;
    const std::filesystem::path& root() const { return root_; }
    // root/"Originals"/fileKey of the receipt.
    std::filesystem::path originalURL(const MobileReceipt& receipt) const;

    // Stores a captured file as a new draft receipt and returns its id; the same bytes
    // captured again return the first receipt's id and change nothing.
    UUID capture(std::string_view bytes, const std::string& filename);
    // Replaces the stored receipt with the edited one (refused when it changed since it
    // was read); `checked` marks it checked after validating it, otherwise it is a draft.
    void save(const MobileReceipt& receipt, bool checked);
    // Stores text-recognition results once per receipt.
    void extraction(const UUID& id, const std::string& merchant, const std::optional<std::string>& day,
                    std::optional<std::int64_t> amount, std::optional<std::int64_t> gst, const std::string& abn,
                    const std::string& text, const std::optional<std::string>& issue);
    // Takes a Mac library snapshot (never an older one, never of another Mac library).
    void connect(const CompanionHandoff& handoff);
    // Writes a receipts handoff of the selected receipts and records them as exported.
    void prepareHandoff(const std::set<UUID>& ids, const std::filesystem::path& file);
    void renameTag(const std::string& oldName, const std::string& newName);
    void addTag(const std::string& name);
    void profile(const std::string& country, const std::string& currency);

    // The whole library in one file; the folder and the library stay as they are.
    void backup(const std::filesystem::path& file) const;
    // Brings a backup into an empty library, after checking all of it.
    void restore(const std::filesystem::path& file);

private:
    void requireOpen() const;
    // Writes the library atomically, then makes it current.
    void commit(MobileLibrary library);
    std::filesystem::path libraryFile() const;
    std::filesystem::path originalsFolder() const;
    std::filesystem::path draftFile(const UUID& id) const;

    std::filesystem::path root_;
    MobileLibrary library_;
    bool opened_ = false;
    mutable std::mutex serial_;
};

}  // namespace wexlet
