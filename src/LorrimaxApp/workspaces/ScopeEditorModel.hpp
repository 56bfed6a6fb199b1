#pragma once
#include <QColor>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspaces/ScopeFigures.hpp"
#include "LorrimaxCore/model/ClassificationRecords.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

// The plain part of the workspace scope editor: texts, periods, chips and totals as
// functions of the draft and the library.
namespace ScopeEditor {

inline constexpr const char* saved = "Scope saved";
inline constexpr const char* saving = "Saving valid changes…";
inline constexpr const char* pendingHint = "Changes update Tax Summary and exports automatically.";
inline constexpr const char* closingNote =
    "The saved scope is shared with Tax Summary and workspace exports. BAS uses its explicit business tag and quarter, "
    "independently of personal tax scope.";

// The draft before a workspace is loaded: a new id, no name or tags, the Australian financial
// year of today, everything else off or absent.
WorkspaceDefinition defaultDraft(Date today);

// Every year from the smallest of `year`, today's and the library's financial years less 2 to
// the largest plus 2, ascending.
std::vector<int> availableYears(Country country, int year, Date today, const LibraryFacts& library);
std::string yearLabel(Country country, int year);
// The financial year or its quarter 1 to 4 as From and To day texts (To = the last day inside).
std::pair<std::string, std::string> period(Country country, int year, std::optional<int> quarter);
// The tax-year rule of a year the user picked: the period becomes the whole year unless From
// already lies in it. True when the draft changed.
bool applyYearPick(WorkspaceDefinition& draft, Country country, int year);
// The year a loaded workspace shows: that of its From day, else of today. Setting it changes
// nothing in the draft.
int loadedYear(Country country, const std::string& from, Date today);
// The date check's sentence; nothing for a valid (or open) period.
std::optional<std::string> validation(const WorkspaceDefinition& draft);

// "Date range · " From " → " To, and "Tags and accounts · " N " tags selected".
std::string periodLabel(const WorkspaceDefinition& draft);
std::string tagsLabel(const WorkspaceDefinition& draft);

// The palette position of a name without a Tag record: the sum of its UTF-8 bytes, each read
// as an unsigned value, modulo 7 (blue, green, orange, purple, teal, pink, indigo).
std::size_t paletteIndex(std::string_view name);
QColor paletteColor(std::size_t index);
// The Tag record's colour when one has the exact name, else the palette's.
QColor tagColor(const std::string& name, const RecordList<Tag>& tags);

struct Chip {
    std::string title;
    std::size_t count = 0;
    bool selected = false;
    QColor color;
};
// One chip per tag name containing the search (case-insensitive; empty keeps all).
std::vector<Chip> tagChips(const TagFacts& facts, const RecordList<Tag>& tags, const WorkspaceDefinition& draft,
                           const std::string& search);
// Removes every equal entry when listed, else appends the name.
std::vector<std::string> toggleTag(std::vector<std::string> tags, const std::string& name);

// "Scope saved" when the active workspace equals the draft field by field, else "Saving valid changes…".
std::string saveState(const std::optional<WorkspaceDefinition>& active, const WorkspaceDefinition& draft);
// N " transactions", then " · Multiple currencies" or " · " and the sum in the draft's
// currency, else the first row's, else the profile's.
std::string totalsText(const RecordList<Transaction>& rows, const std::optional<std::string>& draftCurrency,
                       const std::string& profileCurrency);

// `all` for no entries, else the count and `suffix` (" owners").
std::string menuTitle(std::size_t count, const std::string& all, const std::string& suffix);
// The list (absent counting as empty) without the id, and with it appended when switched on.
std::vector<UUID> toggleID(const std::optional<std::vector<UUID>>& ids, const UUID& id, bool on);
// The value the "Preparation type" choice shows: the stored kind, else "Tax" or "General".
std::string preparationTypeShown(const WorkspaceDefinition& draft);
// (value, label) of the choices.
std::vector<std::pair<std::string, std::string>> preparationTypes();
// (value, label) of "Currency"; the empty value leaves the currency absent.
std::vector<std::pair<std::string, std::string>> currencies();

// The hint over an empty matching-rows table.
std::string emptyHint(const WorkspaceDefinition& draft);
// "Select " merchant, a space and the day.
std::string checkboxLabel(const Transaction& transaction);

}  // namespace ScopeEditor

// The draft of the scope editor and when it is written (the lifecycle of the autosave).
// `base` is the workspace as last loaded; the fields where the draft differs from it are the
// user's edits since that load.
class ScopeDraft {
public:
    explicit ScopeDraft(WorkspaceDefinition initial) : draft_(initial), base_(std::move(initial)) {}

    const WorkspaceDefinition& draft() const { return draft_; }
    const WorkspaceDefinition& base() const { return base_; }
    WorkspaceDefinition& edit() { return draft_; }
    // True when the user changed a field since the last load.
    bool edited() const { return !(draft_ == base_); }

    // Takes a workspace into the draft; none keeps the draft.
    void load(const std::optional<WorkspaceDefinition>& active);
    // An outside change of the stored workspace: every field the user changed since the last
    // load keeps the user's value, every other field takes the stored one.
    void rebase(const WorkspaceDefinition& stored);
    static WorkspaceDefinition rebased(const WorkspaceDefinition& base, const WorkspaceDefinition& stored,
                                       const WorkspaceDefinition& draft);

    // The flush writes when the draft's workspace is stored, differs, has a valid period and a
    // name (spaces only count as a name here).
    static bool flushWanted(const std::optional<WorkspaceDefinition>& stored, const WorkspaceDefinition& draft);
    // The autosave writes when the draft differs from the active workspace, has a valid period
    // and a name that is not blank (spaces and tabs).
    static bool autosaveWanted(const std::optional<WorkspaceDefinition>& active, const WorkspaceDefinition& draft);

private:
    WorkspaceDefinition draft_;
    WorkspaceDefinition base_;
};

}  // namespace wexlet
