#pragma once
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <string>

#include "platform/LibraryEnvironment.hpp"
#include "transactions/TransactionInspector.hpp"

class QLabel;
class QPushButton;

namespace wexlet {


// Where the review window goes, in the toolkit's top-left screen coordinates.
struct ReviewPlacement {
    static constexpr int width = 430;
    static constexpr int gap = 8;

    bool sheet = false;
    // Sheet mode: the window's content size.
    QSize sheetSize;
    // Side mode: the library window's new frame when it must move or narrow, and the review's.
    std::optional<QRect> parent;
    QRect review;

    // `available` is the screen without panels; `parentFrame` the library window's frame.
    static ReviewPlacement place(const QRect& available, const QRect& parentFrame, int parentMinimumWidth);
};

namespace ReviewTexts {
inline constexpr const char* title = "Transaction review";
inline constexpr const char* question = "Discard unsaved transaction edits?";
inline constexpr const char* informative = "Keep editing to save your changes before moving on.";
inline constexpr const char* keep = "Keep editing";
inline constexpr const char* discard = "Discard edits";
}  // namespace ReviewTexts

// The content of the review window: "Transaction review" with "Collapse" above the editor of
// one transaction, or "Transaction no longer available" once it has left the library.
class DetachedTransactionReview : public QWidget {
    Q_OBJECT
public:
    DetachedTransactionReview(LibraryEnvironment& environment, const UUID& id, std::function<void()> next,
                              std::function<void()> close, std::function<void(bool)> dirtyChanged,
                              std::function<void()> escape, QWidget* parent = nullptr);
    // The editor while the transaction exists.
    TransactionInspector* inspector() const { return inspector_; }
    QPushButton* collapseButton() const { return collapse_; }

private:
    // Shows the editor while the transaction is in the library, else "Transaction no longer
    // available"; the editor comes back when an undo brings the transaction back.
    void follow();
    LibraryEnvironment& environment_;
    UUID id_;
    InspectorHost host_;
    TransactionInspector* inspector_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QPushButton* collapse_ = nullptr;
};

// The controller of a library window's one transaction review window: it shows one
// transaction beside the library window (or as its sheet where the screen is narrow or the
// window system does not let clients place windows), reuses the same window for every later
// transaction, and asks "Discard unsaved transaction edits?" before leaving unsaved edits.
class TransactionReviewWindow : public QObject {
    Q_OBJECT
public:
    // `library` is the library window the review is placed beside.
    TransactionReviewWindow(LibraryEnvironment& environment, QWidget* library, QObject* parent = nullptr);
    ~TransactionReviewWindow() override;

    // True when the window shows that transaction afterwards; false when the user kept the
    // unsaved edits of the one shown before (then nothing changed).
    // `activate`: the review becomes the active window; a list it follows passes false, so
    // its arrow keys stay in the list.
    bool show(const UUID& id, std::function<void()> next, bool activate = true);
    // Moves the keyboard into the review's editor (the list's Return or double-click).
    void focusEditor();
    // What Escape in the review window does instead of closing it: the list that moved the
    // keys into the review takes them back. Empty: Escape closes it as the editor's "Done".
    void setReturnFocus(std::function<void()> returnFocus);
    // True when the review is closed afterwards (also when it was not open).
    bool close();

    bool visible() const { return visible_; }
    const std::optional<UUID>& selectedID() const { return selectedID_; }
    bool dirty() const { return dirty_; }
    // The platform window, once made (tests and the screenshot).
    QDialog* window() const { return window_; }
    DetachedTransactionReview* content() const { return content_; }
    bool sheetMode() const { return sheet_; }
    // Whether the window system lets the review be placed beside the library window.
    static bool placementAllowed();

    // The window's close button.
    bool closeRequested();
    // Escape in the window: back to the list (setReturnFocus), else as the close button.
    void escapeRequested();

    // The free area of the library window's screen (its available geometry); tests give
    // screens of their own.
    std::function<QRect(const QWidget& library)> availableArea;

signals:
    void visibleChanged(bool visible);

private:
    bool mayDiscard();
    void finishClosing();
    void place();

    LibraryEnvironment& environment_;
    QPointer<QWidget> library_;
    QPointer<QDialog> window_;
    std::function<void()> returnFocus_;
    QPointer<DetachedTransactionReview> content_;
    bool visible_ = false;
    std::optional<UUID> selectedID_;
    bool dirty_ = false;
    bool sheet_ = false;
    std::optional<QRect> parentFrame_;
};

}  // namespace wexlet
