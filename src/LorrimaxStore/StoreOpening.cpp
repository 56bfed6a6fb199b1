// Opening a library folder: the database, seeding a new library, upgrading older ones and
// choosing the active workspace.
#include <map>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxStore/DemoLibrary.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

RecordList<Tag> seedTags() {
    RecordList<Tag> tags;
    std::int64_t order = 0;
    for (const char* name : {"Personal", "Business", "Tax"}) {
        Tag tag;
        tag.name = name;
        tag.color = "blue";
        tag.icon = "tag";
        tag.pinned = true;
        tag.order = order++;
        tags.push_back(std::move(tag));
    }
    return tags;
}

// The preference "workspaceIncludedTags": tag name -> the tags of its first workspace. Text
// that is not such an object counts as an empty one.
std::map<std::string, std::vector<std::string>> includedTags(const Preferences& preferences) {
    const std::string text = preferences.text("workspaceIncludedTags").value_or("{}");
    try {
        return decodeJson<std::map<std::string, std::vector<std::string>>>(std::string_view(text));
    } catch (const DecodingError&) {
        return {};
    }
}

RecordList<WorkspaceDefinition> firstWorkspaces(const AppData& library, const Preferences& preferences, bool demo) {
    const auto included = includedTags(preferences);
    const std::int64_t year = demo ? 2024 : Day::fy(Date::now());
    RecordList<WorkspaceDefinition> workspaces;
    for (const Tag& tag : library.tags) {
        WorkspaceDefinition workspace;
        workspace.name = tag.name;
        const auto it = included.find(tag.name);
        workspace.tags = it != included.end() ? it->second : std::vector<std::string>{tag.name};
        workspace.from = std::to_string(year) + "-07-01";
        workspace.to = std::to_string(year + 1) + "-06-30";
        workspace.includeTaxTools = false;
        workspaces.push_back(std::move(workspace));
    }
    return workspaces;
}

bool allValid(const RecordList<Transaction>& transactions) {
    for (const Transaction& transaction : transactions) {
        try {
            transaction.validate();
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

}  // namespace

Store::Store(bool demo, std::optional<std::filesystem::path> testingRoot, std::optional<AppData> prepared,
             std::shared_ptr<Preferences> preferences)
    : preferences_(preferences ? std::move(preferences) : std::make_shared<MemoryPreferences>()) {
    root_ = testingRoot ? std::move(*testingRoot) : LibraryPaths::defaultRoot(demo);
    openLibrary(demo, std::move(prepared));
}

void Store::openLibrary(bool demo, std::optional<AppData> prepared) {
    LibraryFiles::createFolders(root_);
    lock_ = std::make_unique<LibraryLock>(root_);
    container_ = std::make_unique<LibraryDatabase>(root_ / LibraryPaths::database, LibraryDatabase::Mode::readWrite);

    if (prepared) {
        // Decoded already on a background task: only the keys are read here.
        reloadRecords();
        data_ = std::move(*prepared);
    } else {
        const std::vector<LibraryPayload> rows = container_->fetchAll();
        for (const auto& row : rows) records_.emplace(row.key, StoredRow{row.kind, row.rowid});
        data_ = decodeRecords(rows);
    }

    if (records_.empty()) {
        data_.tags = seedTags();
        if (demo) {
            data_ = WorkflowDemo::make();
            prepareDemoLibrary();
        }
        persist(nullptr);
    }

    if (!data_.workspaces) {
        data_.workspaces = firstWorkspaces(data_, *preferences_, demo);
        persist(nullptr);
    }

    // Older names of the review filter; the stored rows keep them until the filter next changes.
    data_.filters.modify_if(
        [](const SavedFilter& f) { return f.filter.review == "Reviewed" || f.filter.review == "Unreviewed"; },
        [](SavedFilter& f) { f.filter.review = f.filter.review == "Reviewed" ? "Tagged" : "Untagged"; });

    if (!data_.workflow) {
        data_.workflow = WorkflowData();
        persist(nullptr);
    }

    const auto& workspaces = *data_.workspaces;
    if (const auto* tax = workspaces.find_if([](const WorkspaceDefinition& w) { return w.name == "Tax"; }))
        activeWorkspaceID_ = tax->id;
    else if (!workspaces.empty())
        activeWorkspaceID_ = workspaces.front().id;

    publishedTransactionsValid_ = allValid(data_.transactions);
}

std::optional<AppData> Store::prepareOpen(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / LibraryPaths::database;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    LibraryDatabase database(file, LibraryDatabase::Mode::readOnly);
    // The search index is built by warmUp() on the executor once the window shows, not here:
    // opening waits for the decode only.
    return decodeRecords(database.fetchAll());
}

}  // namespace wexlet
