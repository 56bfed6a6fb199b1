#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

class Store;

// The tab strip, sections and actions of the workspace page, as plain functions of the
// library and the page's state.
namespace WorkspaceTabs {

inline constexpr const char* placeholderTitle = "Choose a workspace";
inline constexpr const char* placeholderDescription =
    "Reopen a closed workspace using +. Its transactions remain in the library.";
inline constexpr const char* deleteTitle = "Delete this workspace?";
inline constexpr const char* deleteMessage =
    "Only this saved view is deleted. Transactions, tags and receipts are kept. Undo and Recovery are available.";
inline constexpr const char* closeTitle = "Close this workspace view?";
inline constexpr const char* closeMessage =
    "Only this view closes. Transactions and documents are not deleted. Reopen it from +.";

// The open workspaces in tab order: pinned first, then `order` (absent is 0), then the name
// by plain code-point comparison; equal ones keep their library order.
std::vector<WorkspaceDefinition> tabOrder(const AppData& data);
// The sections a workspace offers.
const std::vector<std::string>& sections(bool taxScope);

enum class Content { summary, transactions, tags, rules, income, assets, receipts, handoff };
// What a section title shows (any title not listed shows the accountant handoff).
Content contentOf(const std::string& tab);
// The guide step of a section title ("Tags" 1, "Transactions" 2, "Export" 3, else 0), and
// the section of a guide step (nothing outside 0 to 3).
int guideStep(const std::string& tab);
std::optional<std::string> sectionOfStep(int step);

// The currency code of the page's amounts: the workspace's own, else its first row's, else
// the local profile's.
std::string moneyCurrency(const std::optional<WorkspaceDefinition>& active, const RecordList<Transaction>& rows,
                          const std::string& profileCurrency);

// "Pin" or "Unpin".
std::string pinTitle(const WorkspaceDefinition& workspace);
// The closed workspaces in library order (the "Reopen" submenu).
std::vector<WorkspaceDefinition> closedWorkspaces(const AppData& data);

// A workspace of "New workspace": the name as typed ("New workspace" when empty), the local
// financial year containing `today` for the country, the profile's currency, kind "General",
// ordered after every workspace the library holds (closed ones included).
WorkspaceDefinition newWorkspace(const std::string& typedName, const UserSetup& setup, Date today,
                                 std::size_t workspaceCount);
// The tab ids in shown order with the workspace moved one place left (-1) or right (+1);
// nothing when it is not a tab or would leave the strip.
std::optional<std::vector<UUID>> moved(const std::vector<WorkspaceDefinition>& tabs, const UUID& id, int direction);
// "Reorder workspaces": each listed workspace's order becomes its position in the list.
void applyOrder(AppData& library, const std::vector<UUID>& ids);
// The first tab of the library, if any.
std::optional<UUID> firstTab(const AppData& data);
// A rename is made only with an active workspace and a name that is not empty as typed.
bool renameAllowed(const std::optional<WorkspaceDefinition>& active, const std::string& name);

}  // namespace WorkspaceTabs

// The figures of the workspace summary, as plain functions of the workspace's rows.
namespace WorkspaceSummary {

inline constexpr const char* mixedNotice = "Multiple currencies: choose one in Tags before comparing amounts.";
inline constexpr const char* chartCaption =
    "Choose a tag to open its transactions. A transaction can have multiple tags; tag totals can overlap.";
inline constexpr const char* nextLine = "Next: resolve the remaining checks, then export the workbook and evidence together.";

// P + "% preparation checks complete", P cut toward zero (0 without rows).
std::string percentText(std::size_t complete, std::size_t total);
// What a row is worth: its potential claim in a tax scope, its money out otherwise.
std::int64_t rowValue(const Transaction& row, bool taxScope);
// The money-out rows' values summed per tag (a row counts under each of its tags), largest
// first; equal totals keep the order their tags first appeared in. Throws AppError
// (Cents::outOfRange) when a total does not fit.
std::vector<std::pair<std::string, std::int64_t>> tagTotals(const RecordList<Transaction>& rows, bool taxScope);
// The headline total: every row once. Throws AppError (Cents::outOfRange) when it does not fit.
std::int64_t headline(const RecordList<Transaction>& rows, bool taxScope);
// "Potential work-related spend  " or "Money out  " (two spaces), then the amount.
std::string totalLine(bool taxScope, const std::string& amount);
// "Fix next" while any check is open, else "Continue to export".
std::string nextButton(std::size_t issues);
// The tag button's label: the tag, " · " and the amount.
std::string tagButton(const std::string& tag, const std::string& amount);

}  // namespace WorkspaceSummary

// The workspace actions, each one Store step; true when the step was accepted. The page
// moves the active workspace after them as each says.
namespace WorkspaceActions {

bool togglePin(Store& store, const WorkspaceDefinition& workspace);
// Nothing is recorded for a move off either end of the strip (false).
bool move(Store& store, const UUID& id, int direction);
// Reopens it and makes it the active workspace (whether or not the step was accepted).
bool reopen(Store& store, const UUID& id);
bool rename(Store& store, const UUID& id, const std::string& name);
// Closes it and makes the first remaining tab the active workspace.
bool close(Store& store, const UUID& id);
// Deletes it (a recovery point comes first); when accepted the first remaining tab becomes
// the active workspace, otherwise the selection stays.
bool remove(Store& store, const UUID& id);
// Saves the new workspace and selects it when saved.
bool create(Store& store, const std::string& typedName, Date today);

}  // namespace WorkspaceActions

}  // namespace wexlet
