#pragma once
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "platform/DesktopServices.hpp"
#include "LorrimaxStore/Executor.hpp"
#include "LorrimaxStore/Panels.hpp"

class QMessageBox;
class QWidget;

namespace wexlet {

// The operations' panels and alerts as the toolkit's modal file dialogs and message boxes,
// over the window that is active when one is asked for. An alert's buttons keep its order,
// Escape and the close button answer its cancel button and Return its default one (never a
// button that merely comes first); reveal and open go through the desktop's file manager.
class QtPanels final : public Panels {
public:
    explicit QtPanels(DesktopServices& desktop) : desktop_(desktop) {}

    std::vector<std::filesystem::path> chooseFiles(const FilePanel& panel) override;
    std::optional<std::filesystem::path> chooseFolder(const FolderPanel& panel) override;
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string& suggestedName) override;
    std::optional<std::size_t> alert(const Alert& alert) override;
    void reveal(const std::filesystem::path& item) override;
    void openFolder(const std::filesystem::path& folder) override;

    // The name filter a file panel shows for its kinds ("" for every file).
    static QString nameFilter(const std::vector<ContentType>& types);
    // Widens a message box so that each line of its texts up to about 460 pixels stays one
    // line; longer ones wrap at that width instead of into a narrow column.
    static void fitWidth(QMessageBox& box);

private:
    DesktopServices& desktop_;
};

// Background work on the global thread pool; each completion is queued back to the thread
// user-interface thread, and is dropped once the executor itself is gone.
class ThreadPoolExecutor final : public Executor {
public:
    ThreadPoolExecutor();
    ~ThreadPoolExecutor() override;
    using Executor::run;
    void run(Task work, Task done) override;

private:
    std::shared_ptr<int> alive_;
};

}  // namespace wexlet
