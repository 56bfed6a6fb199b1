#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/GuideNavigation.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/formats/ImportPreview.hpp"
#include "LorrimaxCore/workflow/Workflow.hpp"

namespace wexlet {

// The texts, conditions and steps of the statement import wizard, as plain functions of its
// state. The wizard's widgets render these; tests call them without a display.
namespace ImportWizardModel {

inline constexpr const char* guidePage = "Import wizard";
// Asked when the wizard is closed with statements loaded.
inline constexpr const char* discardQuestion = "Discard the loaded statements?";
inline constexpr const char* discardDetail =
    "The files and the owner, source, account and column mapping chosen for them are not kept.";
inline constexpr const char* discardButton = "Discard statements";
inline constexpr const char* dropHint =
    "Drop CSV, XLS or XLSX files here. Bank amounts are totals including any GST. GST treatment is reviewed "
    "separately. Originals are preserved.";
inline constexpr const char* checkMapping = "Check column mapping, then refresh preview.";
inline constexpr const char* chooseFirst = "Choose statements first, then check the preview.";
inline constexpr const char* checkEach = "Check owner, account, mapping and totals for each file.";
inline constexpr const char* checkAll = "Check all files and confirm the review checkbox before continuing.";
inline constexpr const char* ownerNotice = "Choose or create an owner and account above to continue importing.";

// A file is ready when it has transactions, an owner and a financial source.
bool ready(const ImportPreview& preview);
// "Review tags & import…" is enabled: acknowledged, files loaded, every one ready, nothing running.
bool reviewEnabled(const std::vector<ImportPreview>& previews, bool acknowledged, bool loading);
// The step guide's ticks: 0 with a file, 1 when acknowledged and every file has owner and source.
std::set<int> completion(const std::vector<ImportPreview>& previews, bool acknowledged);

struct Totals {
    std::int64_t imported = 0;
    std::int64_t skipped = 0;
    std::int64_t kept = 0;
};
// The totals of the rows the import would add (ImportReview::rows of every file).
Totals totals(const std::vector<ImportPreview>& previews, const RecordList<Transaction>& rows);
// "N will be imported · S exact matches skipped · K possible duplicates kept for review".
std::string totalsLine(const Totals& totals);
// "N valid transactions" of the selected file.
std::string validLine(const ImportPreview& preview);
// "N possible duplicates" of the selected file.
std::string duplicatesLine(const ImportPreview& preview);
// The first and last transaction date, "yyyy-MM-dd" each (empty without transactions).
std::pair<std::string, std::string> dateRange(const ImportPreview& preview);
std::string footerCaption(bool includeDuplicates);

// What the wizard does for a guide request.
struct GuideAction {
    bool chooseFiles = false;
    bool expandSourceSetup = false;
    bool reviewTags = false;
    std::optional<std::string> message;
};
GuideAction guideAction(const std::optional<GuideRequest>& request, bool loading,
                        const std::vector<ImportPreview>& previews, bool acknowledged);

// The account names of the library's imports: each financial source's latest, and every one.
struct ImportedAccounts {
    std::map<UUID, std::string> latest;
    std::set<std::string> all;
};
ImportedAccounts importedAccounts(const AppData& data);
// A file with a financial source starts at the account name of that source's latest import (the
// reader's name before its first), so a statement imported again is compared with the rows it
// gave then: exact and similar duplicates compare the account. A name the user typed stays.
void presetAccount(ImportPreview& preview, const ImportedAccounts& accounts);

// Sets what a freshly read file starts from: the setup's currency, US dates, the only active
// source with its owner, currency and account name, the template saved for its layout.
void presetPreview(ImportPreview& preview, const UserSetup& setup, const std::vector<FinancialSource>& activeSources,
                   const std::map<std::string, ColumnMapping>& templates, const ImportedAccounts& accounts);
std::vector<FinancialSource> activeSources(const AppData& data);
// The message after a file was read: the mapping hint without transactions, else nothing.
std::string loadMessage(const ImportPreview& preview);
// The message for a file that could not be read: its name, ": " and the reader's sentence.
std::string readFailure(const std::filesystem::path& url, const std::string& sentence);

// Rows a file is compared with: every other loaded file (all of them for a new file), then
// the library. `except` is the index of the file being rebuilt.
RecordList<Transaction> existingRows(const std::vector<ImportPreview>& previews, std::optional<std::size_t> except,
                                     const RecordList<Transaction>& library);
// Converts every file in order, each against the library and the files before it; a file that
// does not convert is left without transactions.
std::vector<ImportPreview> rebuiltAll(std::vector<ImportPreview> previews, const RecordList<Transaction>& library);

// ---- Column mapping ---------------------------------------------------------------------

// The header stepper's upper bound: 29 from 30 rows on, else rows - 1, 0 without rows.
std::int64_t headerStepperMax(std::size_t rowCount);
std::string headerLabel(std::int64_t headerRow);
struct RoleOption {
    std::string label;
    std::int64_t column;
};
// "Not mapped" (-1), then "n: cell" per cell of the label row (row max(headerRow, 0)); only
// "Not mapped" when that row does not exist.
std::vector<RoleOption> roleOptions(const Table& rows, std::int64_t headerRow);
// The role the detected mapping gives a column ("Date", "Amount", ...), empty for none.
std::string detectedRole(const ColumnMapping& detected, std::int64_t column);
// One role picker: its title, the mapping's column it shows and sets (-1: not mapped), and
// the row of pickers it stands in (0, 1 or 2).
struct MappingRole {
    const char* title;
    std::int64_t (*column)(const ColumnMapping&);
    void (*choose)(ColumnMapping&, std::int64_t);
    int row;
};
// The role pickers in display order: Date, Description, Amount, Debit, Credit on the first
// row; Account, Balance, Posting (then the date format) on the second; Direction (the
// debit/credit indicator of unsigned amounts) and Currency on the third.
const std::vector<MappingRole>& mappingRoles();
// The file's warnings as the wizard lists them: the sentences about the whole file, then one
// line per rejected row.
std::string warningsText(const ImportPreview& preview);
// The dates read both ways and the user has not chosen their format: the picker asks for it.
bool dateFormatToConfirm(const ImportPreview& preview);
// The date format options: title and stored value.
const std::vector<std::pair<std::string, std::string>>& dateFormats();

// ---- Owner and source -------------------------------------------------------------------

struct ChoiceOption {
    std::optional<UUID> id;
    std::string label;
};
// "Choose owner", then every owner that is not archived.
std::vector<ChoiceOption> ownerOptions(const WorkflowData& workflow);
// "Choose source", then the owner's sources that are not archived, as "name · type".
std::vector<ChoiceOption> sourceOptions(const WorkflowData& workflow, const std::optional<UUID>& owner);
// A source chosen: the file takes its owner and currency when it exists.
void afterSourceChoice(ImportPreview& preview, const WorkflowData& workflow);
// An owner chosen: a source of another owner is dropped.
void afterOwnerChoice(ImportPreview& preview, const WorkflowData& workflow);
// Copies owner, source, currency and date format of `model` to every file.
void useForAll(std::vector<ImportPreview>& previews, const ImportPreview& model);
bool canAddOwner(const std::string& ownerName);
bool canAddSource(const std::string& sourceName, const ImportPreview& preview);
OwnerEntity newOwner(const std::string& ownerName);
FinancialSource newSource(const std::string& sourceName, const std::string& sourceType, const UUID& owner,
                          const std::string& setupCurrency);
bool needsNotice(const ImportPreview& preview);
// True when the workflow section holds an owner (or source) of that id.
bool hasOwner(const WorkflowData& workflow, const UUID& id);
bool hasSource(const WorkflowData& workflow, const UUID& id);

}  // namespace ImportWizardModel

}  // namespace wexlet
