/*
 * Pure decisions behind the import wizard: functions that take previews, workflow data or library
 * rows and return what to show, enable or store, with no state beyond constant lookup tables. A
 * new file first gets its presets, then owner and source choices adjust it, and a rebuild converts
 * its rows against those already known. The ready, completion and totals functions read the
 * resulting previews to decide whether the tag review may open. Functions taking a preview or list
 * by non-const reference edit it in place, so the caller must still rebuild or redraw afterwards.
 */
#include "imports/ImportWizardModel.hpp"

#include <algorithm>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"

namespace wexlet::ImportWizardModel {

namespace {

// Tests only that both ids are set, not that they still name an entry in the workflow; hasOwner
// and hasSource answer that.
bool hasOwnerAndSource(const ImportPreview& preview) {
    return preview.ownerID.has_value() && preview.financialSourceID.has_value();
}

// The result points into workflow.sources, so it holds only while that vector is unchanged.
// Archived sources are found too, which keeps a file's existing choice resolvable; null means no
// id or no match.
const FinancialSource* findSource(const WorkflowData& workflow, const std::optional<UUID>& id) {
    if (!id) return nullptr;
    for (const FinancialSource& source : workflow.sources)
        if (source.id == *id) return &source;
    return nullptr;
}

// An empty name counts as blank, because all_of is true for an empty range. Only spaces and tabs
// are treated as blank.
bool blankForOwner(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

bool ready(const ImportPreview& preview) { return !preview.transactions.empty() && hasOwnerAndSource(preview); }

// The empty check matters: all_of is true for an empty list, so without it the review would be
// enabled with no files as soon as the box was ticked.
bool reviewEnabled(const std::vector<ImportPreview>& previews, bool acknowledged, bool loading) {
    return acknowledged && !loading && !previews.empty() && std::all_of(previews.begin(), previews.end(), ready);
}

// Step 1 asks for less than reviewEnabled: a file with owner and source but no converted rows
// still completes the step, while the review stays disabled.
std::set<int> completion(const std::vector<ImportPreview>& previews, bool acknowledged) {
    std::set<int> done;
    if (!previews.empty()) done.insert(0);
    if (acknowledged && !previews.empty() && std::all_of(previews.begin(), previews.end(), hasOwnerAndSource))
        done.insert(1);
    return done;
}

// `rows` must be the selection made from these same previews, since skipped is a plain difference.
// With files of 40 and 25 rows and 62 rows selected, imported is 62 and skipped is 3. Kept is a
// part of imported, not a third group, so the three numbers do not add up to the file rows.
Totals totals(const std::vector<ImportPreview>& previews, const RecordList<Transaction>& rows) {
    std::int64_t all = 0;
    for (const ImportPreview& preview : previews) all += static_cast<std::int64_t>(preview.transactions.size());
    Totals result;
    result.imported = static_cast<std::int64_t>(rows.size());
    result.skipped = all - result.imported;
    result.kept = static_cast<std::int64_t>(
        std::count_if(rows.begin(), rows.end(), [](const Transaction& t) { return t.duplicateOf.has_value(); }));
    return result;
}

std::string totalsLine(const Totals& totals) {
    return std::to_string(totals.imported) + " will be imported · " + std::to_string(totals.skipped) +
           " exact matches skipped · " + std::to_string(totals.kept) + " possible duplicates kept for review";
}

std::string validLine(const ImportPreview& preview) {
    return std::to_string(preview.transactions.size()) + " valid transactions";
}

std::string duplicatesLine(const ImportPreview& preview) {
    return std::to_string(preview.duplicateCount) + " possible duplicates";
}

// Scans every row because the order of the statement is not relied on. A file without rows gives
// two empty strings, and the early return also protects the call to front().
std::pair<std::string, std::string> dateRange(const ImportPreview& preview) {
    if (preview.transactions.empty()) return {};
    Date first = preview.transactions.front().source.date;
    Date last = first;
    for (const Transaction& t : preview.transactions) {
        first = std::min(first, t.source.date);
        last = std::max(last, t.source.date);
    }
    const DatePattern& format = Day::formatter("yyyy-MM-dd");
    return {format.format(first), format.format(last)};
}

std::string footerCaption(bool includeDuplicates) {
    return includeDuplicates ? "Exact matches will be imported again and flagged. This can double your records."
                             : "Exact matches are skipped by default. Similar purchases are kept for review.";
}

// The order of the tests sets the priority. Nothing happens for a missing request, another page or
// during a load; step 0 works without files; every other step first needs one. By the last test
// loading is excluded and the list is not empty, so it matches the condition of reviewEnabled.
GuideAction guideAction(const std::optional<GuideRequest>& request, bool loading,
                        const std::vector<ImportPreview>& previews, bool acknowledged) {
    GuideAction action;
    if (!request || request->page != guidePage || loading) return action;
    if (request->step == 0) {
        action.chooseFiles = true;
    } else if (previews.empty()) {
        action.message = chooseFirst;
    } else if (request->step == 1) {
        action.expandSourceSetup = true;
        action.message = checkEach;
    } else if (acknowledged && std::all_of(previews.begin(), previews.end(), ready)) {
        action.reviewTags = true;
    } else {
        action.message = checkAll;
    }
    return action;
}

// Batches carry a file and an account but are not asked for a source, so the first pass learns
// each file's source from its rows and the second ranks the batches per source.
ImportedAccounts importedAccounts(const AppData& data) {
    // Which source each imported file's rows came from; a file's rows sit together, so the
    // map grows once per file, not once per row.
    std::map<UUID, UUID> sourceOfFile;
    const UUID* lastFile = nullptr;
    for (const Transaction& t : data.transactions) {
        // lastFile moves only on rows that have a source, so sourceless rows at the start of a
        // file do not hide the later ones that have it.
        if (!t.financialSourceID || (lastFile && *lastFile == t.source.fileID)) continue;
        lastFile = &t.source.fileID;
        // try_emplace keeps the first source seen for a file; later rows naming another source do
        // not change it.
        sourceOfFile.try_emplace(t.source.fileID, *t.financialSourceID);
    }
    ImportedAccounts accounts;
    std::map<UUID, std::pair<Date, std::int64_t>> newest;
    for (const ImportBatch& batch : data.batches) {
        // Recorded before the source lookup, so an account whose file has no known source still
        // counts as known in presetAccount.
        accounts.all.insert(batch.account);
        const auto source = sourceOfFile.find(batch.fileID);
        if (source == sourceOfFile.end()) continue;
        // The latest import; of one file's account parts, the one with the most rows.
        const std::pair<Date, std::int64_t> rank{batch.importedAt, batch.count};
        // Pairs compare by date first, then by count. If one file's parts share an import time and
        // hold 12 and 80 rows, the 80-row part wins; a full tie keeps the batch met first.
        const auto [entry, fresh] = newest.try_emplace(source->second, rank);
        // `fresh` is needed because try_emplace has already stored this rank, so the comparison
        // alone would be false for a source's first batch and its account would never be recorded.
        if (fresh || entry->second < rank) {
            entry->second = rank;
            accounts.latest[source->second] = batch.account;
        }
    }
    return accounts;
}

// Replaces the account only when it is the default text or one known from earlier imports. Any
// other text, such as one specific to this file, is left alone.
void presetAccount(ImportPreview& preview, const ImportedAccounts& accounts) {
    if (!preview.financialSourceID) return;
    const std::string readerName = ImportPreview{}.account;
    if (preview.account != readerName && !accounts.all.contains(preview.account)) return;
    const auto found = accounts.latest.find(*preview.financialSourceID);
    // A source without earlier imports falls back to the default, so changing source does not
    // leave the previous source's account behind.
    preview.account = found == accounts.latest.end() ? readerName : found->second;
}

// Later steps override earlier ones: the setup currency is replaced by that of a sole source, and
// a saved template replaces the detected mapping. With no source or several, owner and source stay
// as they were for the user to choose.
void presetPreview(ImportPreview& preview, const UserSetup& setup, const std::vector<FinancialSource>& sources,
                   const std::map<std::string, ColumnMapping>& templates, const ImportedAccounts& accounts) {
    preview.currency = setup.currency;
    if (setup.country == Country::us) preview.dateFormat = "MM/dd/yyyy";
    if (sources.size() == 1) {
        preview.financialSourceID = sources.front().id;
        preview.ownerID = sources.front().ownerID;
        preview.currency = sources.front().currency;
        // Must follow the assignment of financialSourceID, since presetAccount returns at once
        // without it.
        presetAccount(preview, accounts);
    }
    if (!templates.empty()) {
        const auto found = templates.find(preview.templateKey());
        if (found != templates.end()) {
            // A template saved before a role existed has not decided it: the detected column stays.
            ColumnMapping saved = found->second;
            // Absent is tested, not -1: a template that saved -1 has decided "not mapped" and
            // keeps it.
            if (!saved.direction) saved.direction = preview.mapping.direction;
            if (!saved.currency) saved.currency = preview.mapping.currency;
            preview.mapping = saved;
        }
    }
}

std::vector<FinancialSource> activeSources(const AppData& data) {
    std::vector<FinancialSource> active;
    for (const FinancialSource& source : data.workflowOrDefault().sources)
        if (!source.archived) active.push_back(source);
    return active;
}

// An empty text means there is nothing to report.
std::string loadMessage(const ImportPreview& preview) { return preview.transactions.empty() ? checkMapping : ""; }

std::string readFailure(const std::filesystem::path& url, const std::string& sentence) {
    return url.filename().string() + ": " + sentence;
}

// Collects what one file is compared with: the rows of the other previews, then the library.
// `except` is the index of the file being rebuilt, which would otherwise meet its own rows as
// duplicates.
RecordList<Transaction> existingRows(const std::vector<ImportPreview>& previews, std::optional<std::size_t> except,
                                     const RecordList<Transaction>& library) {
    RecordList<Transaction> rows;
    for (std::size_t i = 0; i < previews.size(); ++i) {
        if (except && *except == i) continue;
        const RecordList<Transaction>& own = previews[i].transactions;
        for (std::size_t k = 0; k < own.size(); ++k) rows.push_back(own.pointer(k));
    }
    if (rows.empty()) return library;
    for (std::size_t k = 0; k < library.size(); ++k) rows.push_back(library.pointer(k));
    return rows;
}

// Each file is compared with the library and the files before it, so the order matters. With 100
// library rows and files of 10 and 20, the first sees 100 rows and the second 110. existingRows
// differs here: it also includes later files.
std::vector<ImportPreview> rebuiltAll(std::vector<ImportPreview> previews, const RecordList<Transaction>& library) {
    RecordList<Transaction> existing = library;
    for (ImportPreview& preview : previews) {
        try {
            preview.rebuild(existing);
        } catch (const AppError&) {
            // The file stays as the conversion left it; the wizard keeps it out of the import.
        }
        // Runs after the rebuild so that the next file meets the new rows, not the ones from
        // before it.
        for (std::size_t k = 0; k < preview.transactions.size(); ++k) existing.push_back(preview.transactions.pointer(k));
    }
    return previews;
}

// Header rows count from zero: 12 rows give 11, and 30 or more give 29. The zero case avoids a
// maximum of -1 for an empty table.
std::int64_t headerStepperMax(std::size_t rowCount) {
    if (rowCount == 0) return 0;
    return rowCount > 29 ? 29 : static_cast<std::int64_t>(rowCount) - 1;
}

std::string headerLabel(std::int64_t headerRow) {
    return headerRow < 0 ? "No header row" : "Header row " + std::to_string(headerRow + 1);
}

// Labels count columns from one while values count from zero: a first cell "Date" becomes "1:
// Date" with value 0. Without a header row the first row supplies the labels. A header row past
// the end leaves just "Not mapped", and columns beyond the label row's width are not offered.
std::vector<RoleOption> roleOptions(const Table& rows, std::int64_t headerRow) {
    std::vector<RoleOption> options{{"Not mapped", -1}};
    const auto labelRow = static_cast<std::size_t>(std::max<std::int64_t>(headerRow, 0));
    if (labelRow >= rows.size()) return options;
    const auto& cells = rows[labelRow];
    for (std::size_t column = 0; column < cells.size(); ++column)
        options.push_back({std::to_string(column + 1) + ": " + cells[column], static_cast<std::int64_t>(column)});
    return options;
}

std::string detectedRole(const ColumnMapping& detected, std::int64_t column) {
    // Unmapped roles hold -1, so without this check a negative column would match the first
    // unmapped role.
    if (column < 0) return {};
    for (const MappingRole& role : mappingRoles())
        if (role.column(detected) == column) return role.title;
    return {};
}

// The order of entries decides which title detectedRole returns when two roles share a column.
// Direction and Currency read through accessors that yield a plain column, while their setters
// store the choice itself, so picking "Not mapped" is stored as a decided -1.
const std::vector<MappingRole>& mappingRoles() {
    using M = ColumnMapping;
    using Column = std::int64_t;
    // The two later roles keep "not decided" (absent) apart from "not mapped" (-1).
    static const std::vector<MappingRole> roles{
        {"Date", [](const M& m) { return m.date; }, [](M& m, Column c) { m.date = c; }, 0},
        {"Description", [](const M& m) { return m.description; }, [](M& m, Column c) { m.description = c; }, 0},
        {"Amount", [](const M& m) { return m.amount; }, [](M& m, Column c) { m.amount = c; }, 0},
        {"Debit", [](const M& m) { return m.debit; }, [](M& m, Column c) { m.debit = c; }, 0},
        {"Credit", [](const M& m) { return m.credit; }, [](M& m, Column c) { m.credit = c; }, 0},
        {"Account", [](const M& m) { return m.account; }, [](M& m, Column c) { m.account = c; }, 1},
        {"Balance", [](const M& m) { return m.balance; }, [](M& m, Column c) { m.balance = c; }, 1},
        {"Posting", [](const M& m) { return m.postingDate; }, [](M& m, Column c) { m.postingDate = c; }, 1},
        {"Direction", [](const M& m) { return m.directionColumn(); }, [](M& m, Column c) { m.direction = c; }, 2},
        {"Currency", [](const M& m) { return m.currencyColumn(); }, [](M& m, Column c) { m.currency = c; }, 2},
    };
    return roles;
}

std::string warningsText(const ImportPreview& preview) {
    std::string text;
    for (const std::string& warning : preview.fileWarnings) text += warning + "\n";
    for (const std::string& warning : preview.warnings) text += warning + "\n";
    return text;
}

// Matches the whole warning text, so the warning must be added from this same constant to be
// recognised.
bool dateFormatToConfirm(const ImportPreview& preview) {
    return std::find(preview.fileWarnings.begin(), preview.fileWarnings.end(), ImportPreview::datesReadBothWays) !=
           preview.fileWarnings.end();
}

const std::vector<std::pair<std::string, std::string>>& dateFormats() {
    static const std::vector<std::pair<std::string, std::string>> formats{{"Detect", ""},
                                                                          {"Day / month / year", "dd/MM/yyyy"},
                                                                          {"Month / day / year", "MM/dd/yyyy"},
                                                                          {"Year-month-day", "yyyy-MM-dd"}};
    return formats;
}

std::vector<ChoiceOption> ownerOptions(const WorkflowData& workflow) {
    std::vector<ChoiceOption> options{{std::nullopt, "Choose owner"}};
    for (const OwnerEntity& owner : workflow.owners)
        if (!owner.archived) options.push_back({owner.id, owner.name});
    return options;
}

// Without an owner only the placeholder is returned, so a source cannot be picked before its owner
// from this list.
std::vector<ChoiceOption> sourceOptions(const WorkflowData& workflow, const std::optional<UUID>& owner) {
    std::vector<ChoiceOption> options{{std::nullopt, "Choose source"}};
    if (!owner) return options;
    for (const FinancialSource& source : workflow.sources)
        if (!source.archived && source.ownerID == *owner) options.push_back({source.id, source.name + " · " + source.type});
    return options;
}

// The source decides: its owner and currency overwrite the file's. With no source, or one not
// found, both stay as they are.
void afterSourceChoice(ImportPreview& preview, const WorkflowData& workflow) {
    if (const FinancialSource* source = findSource(workflow, preview.financialSourceID)) {
        preview.ownerID = source->ownerID;
        preview.currency = source->currency;
    }
}

// The reverse of afterSourceChoice: a source belonging to another owner, or left with no owner
// chosen, is cleared. The currency taken from it stays.
void afterOwnerChoice(ImportPreview& preview, const WorkflowData& workflow) {
    const FinancialSource* source = findSource(workflow, preview.financialSourceID);
    if (source && (!preview.ownerID || source->ownerID != *preview.ownerID)) preview.financialSourceID.reset();
}

// Account and column mapping are not passed on; they remain each file's own. `model` may be an
// element of `previews`, and the copy keeps the values fixed while the loop writes.
void useForAll(std::vector<ImportPreview>& previews, const ImportPreview& model) {
    const ImportPreview copy = model;
    for (ImportPreview& preview : previews) {
        preview.ownerID = copy.ownerID;
        preview.financialSourceID = copy.financialSourceID;
        preview.currency = copy.currency;
        preview.dateFormat = copy.dateFormat;
        preview.dateFormatConfirmed = copy.dateFormatConfirmed;
    }
}

bool canAddOwner(const std::string& ownerName) { return !blankForOwner(ownerName); }

// The owner is required because newSource takes an owner id, not an optional one.
bool canAddSource(const std::string& sourceName, const ImportPreview& preview) {
    return !sourceName.empty() && preview.ownerID.has_value();
}

OwnerEntity newOwner(const std::string& ownerName) {
    OwnerEntity owner;
    owner.name = ownerName;
    owner.kind = "Person";
    owner.archived = false;
    return owner;
}

// The currency starts as the setup's; afterSourceChoice later passes it to a file that selects
// this source.
FinancialSource newSource(const std::string& sourceName, const std::string& sourceType, const UUID& owner,
                          const std::string& setupCurrency) {
    FinancialSource source;
    source.ownerID = owner;
    source.name = sourceName;
    source.type = sourceType;
    source.currency = setupCurrency;
    source.archived = false;
    source.color = "blue";
    source.icon = "creditcard";
    return source;
}

bool needsNotice(const ImportPreview& preview) { return !hasOwnerAndSource(preview); }

bool hasOwner(const WorkflowData& workflow, const UUID& id) {
    return std::any_of(workflow.owners.begin(), workflow.owners.end(), [&](const OwnerEntity& o) { return o.id == id; });
}

bool hasSource(const WorkflowData& workflow, const UUID& id) { return findSource(workflow, id) != nullptr; }

}  // namespace wexlet::ImportWizardModel
