#pragma once
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/WindowContent.hpp"
#include "platform/LibraryEnvironment.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

class QCheckBox;
class QLabel;
class QPushButton;

namespace wexlet {

class AccentTabs;
class ImportHistoryList;
class Panel;
class WorkspaceScopePicker;

// The export page's scope, columns and texts, as plain functions.
namespace ExportPageModel {

// The window's rows for this page: its search and filters in the main list's order, tagged
// records included (the hide-tagged step is the Transactions page's alone).
RecordList<Transaction> pageRows(const AppData& data, const ContentState& state);
// The rows an export takes: the page's rows, or the active saved workspace's tagged rows
// (none without an open workspace).
RecordList<Transaction> exportRows(bool useSavedScope, const RecordList<Transaction>& pageRows, const AppData& data,
                                   const std::optional<WorkspaceDefinition>& active);
// The ticked columns in the canonical order of the export columns.
std::vector<std::string> columns(const std::set<std::string>& selected);
std::string subtitle(std::size_t rows, bool useSavedScope);
// The active workspace's summary, or "Create a workspace first.".
std::string scopeLine(const std::optional<WorkspaceDefinition>& active);

}  // namespace ExportPageModel

// The main window's "Import / Export" page: transactions written as CSV or XLSX with the
// ticked columns, from the window's filters or the active saved workspace, and the import
// history with its deletion.
class ExportView : public QWidget {
    Q_OBJECT
public:
    // `state` is the window's, read at each drawing; `importing` asks for the import wizard.
    ExportView(LibraryEnvironment& environment, const ContentState& state, std::function<void()> importing,
               QWidget* parent = nullptr);

    bool useSavedScope() const { return useSavedScope_; }
    void setUseSavedScope(bool saved);
    const std::set<std::string>& selected() const { return selected_; }
    const RecordList<Transaction>& rows() const { return rows_; }
    // "csv" or "xlsx", as the buttons run it.
    void exportAs(const std::string& format);

    AccentTabs* scopeTabs() const { return tabs_; }
    const std::vector<QCheckBox*>& columnToggles() const { return toggles_; }
    QPushButton* csvButton() const { return csv_; }
    QPushButton* excelButton() const { return excel_; }
    QPushButton* importMoreButton() const { return more_; }
    ImportHistoryList* history() const { return history_; }
    std::string subtitleText() const;
    std::string scopeLineText() const;
    bool scopeLineShown() const;

private:
    void render();

    LibraryEnvironment& environment_;
    const ContentState& state_;
    std::function<void()> importing_;
    bool useSavedScope_ = false;
    std::set<std::string> selected_;
    RecordList<Transaction> rows_;

    AccentTabs* tabs_ = nullptr;
    WorkspaceScopePicker* picker_ = nullptr;
    QLabel* scopeLine_ = nullptr;
    Panel* panel_ = nullptr;
    std::vector<QCheckBox*> toggles_;
    QPushButton* csv_ = nullptr;
    QPushButton* excel_ = nullptr;
    QPushButton* more_ = nullptr;
    ImportHistoryList* history_ = nullptr;
};

}  // namespace wexlet
