#pragma once
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/LibraryEnvironment.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace wexlet {

// The plain part of the recovery screen.
namespace RecoveryModel {

inline constexpr const char* introduction =
    "Restore an entire library from before a deletion, or from a backup. Originals remain unchanged. Restoring "
    "replaces subsequent edits; your current state is saved as another recovery point.";
inline constexpr const char* backupsNote =
    "Local backups are kept with this library. Save a copy elsewhere for protection against loss of this computer "
    "or a full app reset.";
inline constexpr const char* pointsNote =
    "Recovery points are retained across launches. No recovery point means no deletion has been recorded since this "
    "feature was installed. Session Undo remains available for recent edits.";

// The folder "Backups" of the library, as a directory path (ending in a separator).
std::string defaultBackupFolder(const std::filesystem::path& root);
// The last backup this Store wrote, wherever it went; else the newest complete local one.
std::optional<std::filesystem::path> latestBackup(const std::optional<std::filesystem::path>& lastBackupURL,
                                                  const std::optional<std::filesystem::path>& latestLocal);
// "Latest backup: " + the folder's path.
std::string latestBackupLine(const std::filesystem::path& folder);

}  // namespace RecoveryModel

// The library's safety net: backups, where they are, and the recovery points from which the
// whole library can be rolled back. Every action is an operation of the Store.
class RecoveryView : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    // What is drawn now.
    QString latestBackupText() const;
    std::vector<QPushButton*> restoreButtons() const { return restoreButtons_; }
    QPushButton* revealButton() const { return reveal_; }

private:
    void renderBackups();
    void renderPoints();

    LibraryEnvironment& environment_;
    QLabel* latest_ = nullptr;
    QWidget* latestActions_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QVBoxLayout* points_ = nullptr;
    std::vector<QPushButton*> restoreButtons_;
    std::optional<std::filesystem::path> shownLatest_;
};

}  // namespace wexlet
