/*
 * Supplies the scope editor's texts, choices and periods, and decides when a draft is worth
 * writing. The ScopeEditor functions compute from the draft and library facts passed in and keep
 * nothing. ScopeDraft holds the draft beside the workspace as last loaded, and the difference
 * between the two is what the user has edited. Loading sets both, while rebase merges an outside
 * change into the draft before moving the base. The two write tests rely on the same period
 * validation that gives the editor its error sentence.
 */
#include "workspaces/ScopeEditorModel.hpp"

#include <algorithm>
#include <tuple>

#include "kit/Kit.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/CurrencyTotals.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace ScopeEditor {

WorkspaceDefinition defaultDraft(Date today) {
    WorkspaceDefinition draft;
    // The value is used as the year in which the financial year starts: 2024 gives 2024-07-01 to
    // 2025-06-30.
    const int year = Day::fy(today);
    draft.from = std::to_string(year) + "-07-01";
    draft.to = std::to_string(year + 1) + "-06-30";
    draft.includeTaxTools = false;
    return draft;
}

std::vector<int> availableYears(Country country, int year, Date today, const LibraryFacts& library) {
    // The range starts from the shown year and today's, so both can be picked even in an empty
    // library. With 2024 shown, 2025 today and imports from 2021 to 2023, the list runs from 2019
    // to 2027.
    const LocalJurisdiction local(country);
    int low = std::min<int>(year, int(local.year(today)));
    int high = std::max<int>(year, int(local.year(today)));
    // The financial year only grows with the date: the earliest and latest days bound them all.
    if (library.importedPeriod) {
        low = std::min<int>(low, int(local.year(library.importedPeriod->start)));
        high = std::max<int>(high, int(local.year(library.importedPeriod->end)));
    }
    std::vector<int> years;
    for (int y = low - 2; y <= high + 2; ++y) years.push_back(y);
    return years;
}

std::string yearLabel(Country country, int year) { return LocalYears::yearLabel(country, year); }

std::pair<std::string, std::string> period(Country country, int year, std::optional<int> quarter) {
    const DayRange range = LocalYears::period(country, year, quarter);
    // The range's end lies outside the period, so To is taken from lastDay instead.
    return {Day::text(range.start), Day::text(LocalYears::lastDay(range))};
}

bool applyYearPick(WorkspaceDefinition& draft, Country country, int year) {
    // Keeping the dates when From is already in the year preserves a narrower period, such as a
    // quarter. A From that does not parse is replaced by the whole year.
    if (const auto from = Day::parse(draft.from); from && LocalJurisdiction(country).year(*from) == year) return false;
    std::tie(draft.from, draft.to) = period(country, year, std::nullopt);
    return true;
}

int loadedYear(Country country, const std::string& from, Date today) {
    const auto day = Day::parse(from);
    return int(LocalJurisdiction(country).year(day.value_or(today)));
}

std::optional<std::string> validation(const WorkspaceDefinition& draft) {
    try {
        // The object is built only for its check, which throws when the dates are refused.
        // Exceptions other than AppError pass through to the caller.
        ValidatedDateRange(draft.from, draft.to);
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::string periodLabel(const WorkspaceDefinition& draft) { return "Date range · " + draft.from + " → " + draft.to; }

std::string tagsLabel(const WorkspaceDefinition& draft) {
    return "Tags and accounts · " + std::to_string(draft.tags.size()) + " tags selected";
}

std::size_t paletteIndex(std::string_view name) {
    std::size_t sum = 0;
    // Where char is signed, bytes above 127 would be negative and shift the result, so accented
    // names would get another colour. For "ab" the sum is 97 + 98 = 195, which leaves 6, indigo;
    // an empty name gives 0, blue.
    for (const char byte : name) sum += static_cast<unsigned char>(byte);
    return sum % 7;
}

QColor paletteColor(std::size_t index) {
    static const char* const names[7] = {"blue", "green", "orange", "purple", "teal", "pink", "indigo"};
    return tagTint(names[index % 7]);
}

QColor tagColor(const std::string& name, const RecordList<Tag>& tags) {
    for (const Tag& tag : tags)
        if (tag.name == name) return tagTint(tag.color);
    return paletteColor(paletteIndex(name));
}

std::vector<Chip> tagChips(const TagFacts& facts, const RecordList<Tag>& tags, const WorkspaceDefinition& draft,
                           const std::string& search) {
    std::vector<Chip> chips;
    for (const std::string& name : facts.names) {
        if (!search.empty() && !Text::localizedContains(name, search)) continue;
        // A name without a count still gets a chip, showing 0. A tag in the draft that is absent
        // from `facts.names` gets none.
        const auto counted = facts.counts.find(name);
        chips.push_back({name, counted == facts.counts.end() ? 0 : counted->second,
                         std::find(draft.tags.begin(), draft.tags.end(), name) != draft.tags.end(), tagColor(name, tags)});
    }
    return chips;
}

std::vector<std::string> toggleTag(std::vector<std::string> tags, const std::string& name) {
    // The list is a copy, so `name` may refer to an entry of the caller's list and stays valid
    // during the erase. Toggling "a" in a, b, a leaves only b.
    if (std::find(tags.begin(), tags.end(), name) != tags.end()) std::erase(tags, name);
    else tags.push_back(name);
    return tags;
}

std::string saveState(const std::optional<WorkspaceDefinition>& active, const WorkspaceDefinition& draft) {
    // With no active workspace there is nothing saved to match, so the text is the saving one.
    return active && *active == draft ? saved : saving;
}

std::string totalsText(const RecordList<Transaction>& rows, const std::optional<std::string>& draftCurrency,
                       const std::string& profileCurrency) {
    const std::string count = std::to_string(rows.size()) + " transactions";
    // One code serves both the grouping and the formatted sum, so it is settled first.
    const std::string code = draftCurrency                                   ? *draftCurrency
                             : !rows.empty() && !rows[0].currency.empty() ? rows[0].currency.str()
                                                                          : profileCurrency;
    try {
        const auto totals = CurrencyTotals::byCurrency(rows, code);
        // Sums in different currencies cannot be added, so the text names the mixture instead. No
        // totals at all show as zero in the chosen currency.
        if (totals.size() > 1) return count + " · Multiple currencies";
        return count + " · " + Money::currency(totals.empty() ? 0 : totals.front().net, code);
    } catch (const AppError& error) {
        return count + " · " + error.what();
    }
}

std::string menuTitle(std::size_t count, const std::string& all, const std::string& suffix) {
    return count == 0 ? all : std::to_string(count) + suffix;
}

std::vector<UUID> toggleID(const std::optional<std::vector<UUID>>& ids, const UUID& id, bool on) {
    std::vector<UUID> out = ids.value_or(std::vector<UUID>{});
    // Erasing first prevents duplicates: switching on an id already listed moves it to the end, so
    // a, b becomes b, a. Switching off in an absent list returns an empty list, not an absent one.
    std::erase(out, id);
    if (on) out.push_back(id);
    return out;
}

std::string preparationTypeShown(const WorkspaceDefinition& draft) {
    // A stored kind is shown as it is, even if it is not among the offered choices.
    if (draft.kind) return *draft.kind;
    return draft.isTaxScope() ? "Tax" : "General";
}

std::vector<std::pair<std::string, std::string>> preparationTypes() {
    return {{"General", "General organisation"}, {"Tax", "Personal tax"}, {"Business", "Business preparation"}};
}

std::vector<std::pair<std::string, std::string>> currencies() {
    return {{"", "All (export separately)"}, {"AUD", "AUD"}, {"CAD", "CAD"}, {"GBP", "GBP"}, {"USD", "USD"}};
}

std::string emptyHint(const WorkspaceDefinition& draft) {
    return draft.tags.empty() ? "Select tags above to show transactions." : "No transactions match these tags and filters.";
}

std::string checkboxLabel(const Transaction& transaction) {
    return "Select " + transaction.merchant + " " + Day::text(transaction.source.date);
}

}  // namespace ScopeEditor

void ScopeDraft::load(const std::optional<WorkspaceDefinition>& active) {
    // Both copies are set together so that a fresh load counts as unedited; with no workspace,
    // earlier edits survive.
    if (!active) return;
    draft_ = *active;
    base_ = *active;
}

void ScopeDraft::rebase(const WorkspaceDefinition& stored) {
    // The merge needs the old base. If the base moved first, fields changed outside would look
    // like the user's edits and the draft's old values would overwrite them.
    draft_ = rebased(base_, stored, draft_);
    base_ = stored;
}

WorkspaceDefinition ScopeDraft::rebased(const WorkspaceDefinition& base, const WorkspaceDefinition& stored,
                                        const WorkspaceDefinition& draft) {
    WorkspaceDefinition out = stored;
    // Each listed member is compared on its own, so only fields in that list can carry an edit
    // over. If base and stored are named A and the draft B, B stays while a new stored From is
    // taken. When both sides changed one field, the draft wins.
    std::apply(
        [&](const auto&... fields) {
            ((void)(draft.*(fields.member) == base.*(fields.member) ? 0 : (out.*(fields.member) = draft.*(fields.member), 0)),
             ...);
        },
        Fields<WorkspaceDefinition>::list);
    return out;
}

bool ScopeDraft::flushWanted(const std::optional<WorkspaceDefinition>& stored, const WorkspaceDefinition& draft) {
    // A workspace that is not in the store is not written, so a late flush does not bring back one
    // that was removed.
    if (!stored || *stored == draft) return false;
    if (ScopeEditor::validation(draft)) return false;
    return !draft.name.empty();
}

bool ScopeDraft::autosaveWanted(const std::optional<WorkspaceDefinition>& active, const WorkspaceDefinition& draft) {
    // Unlike the flush, a missing active workspace does not stop the write, so a first draft can
    // be saved.
    if (active && *active == draft) return false;
    if (ScopeEditor::validation(draft)) return false;
    return draft.name.find_first_not_of(" \t") != std::string::npos;
}

}  // namespace wexlet
