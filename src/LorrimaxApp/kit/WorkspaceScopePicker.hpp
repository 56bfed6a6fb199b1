#pragma once
#include <QComboBox>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/LibraryEnvironment.hpp"

namespace wexlet {

// The plain part of the saved-workspace picker.
namespace WorkspacePicker {

struct Option {
    UUID id;
    std::string name;
};

// Every saved workspace in stored order, closed ones too.
std::vector<Option> options(const AppData& data);
// The position of the shown selection among the options: the active workspace's; nothing
// without one.
std::optional<std::size_t> selected(const std::vector<Option>& options, const std::optional<WorkspaceDefinition>& active);

}  // namespace WorkspacePicker

// The one control that chooses the active saved workspace. It shows the Store's active
// workspace and sets the Store's activeWorkspaceID; nothing else changes.
class WorkspaceScopePicker : public QComboBox {
    Q_OBJECT
public:
    explicit WorkspaceScopePicker(LibraryEnvironment& environment, QWidget* parent = nullptr);

private:
    void render();

    LibraryEnvironment& environment_;
    std::vector<WorkspacePicker::Option> options_;
};

}  // namespace wexlet
