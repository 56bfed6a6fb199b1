/*
 * Shows the saved workspaces in a combo box and keeps it in step with the Store. The Store holds
 * the choice: picking an entry writes its id there, and render then rebuilds the entries and the
 * selection from what the Store reports. `options_` matches the entries position by position,
 * which is how a picked index finds its id.
 */
#include "kit/WorkspaceScopePicker.hpp"

#include "kit/Kit.hpp"
#include "kit/WrappingLabel.hpp"

namespace wexlet {

namespace WorkspacePicker {

std::vector<Option> options(const AppData& data) {
    std::vector<Option> listed;
    if (data.workspaces)
        for (const WorkspaceDefinition& workspace : *data.workspaces) listed.push_back({workspace.id, workspace.name});
    return listed;
}

std::optional<std::size_t> selected(const std::vector<Option>& options, const std::optional<WorkspaceDefinition>& active) {
    if (!active) return std::nullopt;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].id == active->id) return i;
    return std::nullopt;
}

}  // namespace WorkspacePicker

WorkspaceScopePicker::WorkspaceScopePicker(LibraryEnvironment& environment, QWidget* parent)
    : QComboBox(parent), environment_(environment) {
    setAccessibleName(QStringLiteral("Saved workspace"));
    setMaximumWidth(300);
    // Workspace names are the user's: a long one never widens the row the picker stands in.
    fitNamePicker(this);
    // `activated` comes from the user's choice and not from setCurrentIndex, so render cannot set
    // the workspace again.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= options_.size()) return;
        environment_.store.setActiveWorkspaceID(options_[std::size_t(index)].id);
        // The shown selection is the resolved active workspace, which may be another one.
        render();
    });
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &WorkspaceScopePicker::render);
    connect(&environment_.storeSignals, &StoreSignals::activeWorkspaceIDChanged, this, &WorkspaceScopePicker::render);
    render();
}

void WorkspaceScopePicker::render() {
    // Clearing and refilling would otherwise announce index changes nobody chose.
    const QSignalBlocker quiet(this);
    options_ = WorkspacePicker::options(environment_.store.data());
    clear();
    for (const auto& option : options_) addItem(qs(option.name), qs(option.id.text()));
    const auto shown = WorkspacePicker::selected(options_, environment_.store.activeWorkspace());
    // The first entry added to an empty box becomes current by itself; -1 undoes that when no
    // listed workspace is active.
    setCurrentIndex(shown ? int(*shown) : -1);
}

}  // namespace wexlet
