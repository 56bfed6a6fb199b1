#pragma once
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/LibraryEnvironment.hpp"
#include "kit/ViewTask.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace wexlet {

struct CompanionHandoff;

// The plain texts of the companion exchange screen.
namespace CompanionTexts {

inline constexpr const char* snapshotName = "wexlet-Mac-library.wexlet";
inline constexpr const char* confirmationTitle = "Import these checked iPhone receipts?";
inline constexpr const char* exported = "Library snapshot saved. Send it to your iPhone and import it in Mac connection.";
inline constexpr const char* imported =
    "Receipt handoff imported. Export a fresh library snapshot to acknowledge delivery on the iPhone.";
// The dialog's message for a handoff of `receipts` receipts.
std::string confirmationMessage(std::size_t receipts);

}  // namespace CompanionTexts

// The desktop side of the file exchange with the companion phone application: export a
// library snapshot, then read a receipts handoff (on the executor: a handoff may be 200 MB),
// confirm it and import its checked receipts with their originals in one store step.
class CompanionView : public QWidget {
    Q_OBJECT
public:
    CompanionView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    void exportSnapshot();
    // Asks for a handoff file and reads and checks it in the background; a handoff that
    // passes is offered for import in the confirmation dialog.
    void chooseHandoff();
    // Applies the handoff to the library as it is now; true when its step was accepted.
    bool importReceipts(const CompanionHandoff& handoff);

    const std::string& message() const { return message_; }
    const std::shared_ptr<const CompanionHandoff>& incoming() const { return incoming_; }
    // True while a chosen handoff is being read and checked.
    bool reading() const { return reading_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* chooseButton() const { return choose_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QProgressBar* progress() const { return progress_; }

private:
    void confirm();
    void setMessage(const std::string& message);
    void finishReading();

    LibraryEnvironment& environment_;
    std::shared_ptr<const CompanionHandoff> incoming_;
    std::string message_;
    bool reading_ = false;
    // 0 reading the file, 1 checking it against the library; written by the background work.
    std::shared_ptr<std::atomic<int>> stage_ = std::make_shared<std::atomic<int>>(0);
    ViewTask<std::shared_ptr<const CompanionHandoff>> task_;

    QPushButton* export_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    int progressTicks_ = 0;
};

}  // namespace wexlet
