#pragma once
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wexlet {

// Kinds of file an open panel offers (and a drop accepts).
enum class ContentType {
    image,  // every image format the platform reads
    pdf,
    json,
    statement,  // bank statements: CSV, TSV, text and spreadsheet files
};

// A standard open panel for files.
struct FilePanel {
    std::vector<ContentType> types;  // empty: every file
    bool multiple = false;
};

// A standard open panel for one folder.
struct FolderPanel {
    std::string prompt;   // the confirming button's title; empty: the platform's own
    std::string message;  // a line shown above the browser; empty: none
    bool canCreateFolders = false;
};

// A modal alert. Its buttons keep their order; two of them may carry a role, by index:
// `cancel` is what Escape and the window's close button answer, `defaultButton` what Return
// presses. A confirmation of a destructive action ("Delete…", "Discard", "Reset", "Import")
// never makes that action the Return default unless its screen says so; the safe answer is.
// Without a `defaultButton`, Return presses the cancel button, and without either Return
// presses nothing.
struct Alert {
    std::string title;        // the message text
    std::string informative;  // the informative text under it; may be empty
    std::vector<std::string> buttons;
    std::optional<std::size_t> cancel;
    std::optional<std::size_t> defaultButton;

    // The answer Escape and the close button give (none: they do nothing). Without a
    // `cancel` role it is the one button, else a button titled "Cancel" or "Keep editing".
    std::optional<std::size_t> escapeAnswer() const {
        if (cancel && *cancel < std::max<std::size_t>(buttons.size(), 1)) return cancel;
        if (buttons.size() <= 1) return std::size_t{0};
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == "Cancel" || buttons[i] == "Keep editing") return i;
        return std::nullopt;
    }
    // The answer Return gives while no button has the focus (none: it does nothing).
    std::optional<std::size_t> returnAnswer() const {
        if (defaultButton && *defaultButton < std::max<std::size_t>(buttons.size(), 1)) return defaultButton;
        return escapeAnswer();
    }
};

// The standard panels and modal alerts that library operations open themselves. Every call
// is modal: it returns only when the user has answered, on the calling (user-interface)
// thread. The application implements it with its toolkit; tests give scripted answers.
class Panels {
public:
    virtual ~Panels() = default;

    // The chosen files in the panel's order; empty when the user cancels.
    virtual std::vector<std::filesystem::path> chooseFiles(const FilePanel& panel) = 0;
    // The chosen folder; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> chooseFolder(const FolderPanel& panel) = 0;
    // A save panel with its name field preset; the chosen file, or nothing when cancelled.
    virtual std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName) = 0;
    // The index of the button that ended the alert; nothing when it ended otherwise.
    virtual std::optional<std::size_t> alert(const Alert& alert) = 0;
    // Shows a file or folder selected in the file viewer.
    virtual void reveal(const std::filesystem::path& item) = 0;
    // Opens a folder in the file viewer.
    virtual void openFolder(const std::filesystem::path& folder) = 0;
};

// Panels for a process without a user interface: every panel and alert is cancelled and
// nothing is shown. A Store uses it until it is given the application's panels.
class NoPanels final : public Panels {
public:
    std::vector<std::filesystem::path> chooseFiles(const FilePanel&) override { return {}; }
    std::optional<std::filesystem::path> chooseFolder(const FolderPanel&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string&) override { return std::nullopt; }
    std::optional<std::size_t> alert(const Alert&) override { return std::nullopt; }
    void reveal(const std::filesystem::path&) override {}
    void openFolder(const std::filesystem::path&) override {}
};

}  // namespace wexlet
