/*
 * Keeps one reusable dialog that edits a single transaction next to the library window. The
 * controller's show() settles unsaved edits first, builds the dialog on first use, puts in fresh
 * content for the requested id, then places and shows it. The content listens to the store and
 * swaps between the editor and an unavailable notice, while its callbacks carry edits, closing and
 * Escape back to the controller. Closing goes through finishClosing(), which drops the content,
 * hides the dialog for later use and restores the library window's geometry if placement had
 * changed it.
 */
#include "transactions/TransactionReviewWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionInspector.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

// The review window: its close button and Escape go through the controller, which only hides it.
class ReviewDialog final : public QDialog {
public:
    // Qt::Window gives the dialog a frame of its own although it has a parent; the parent still
    // owns and deletes it.
    ReviewDialog(TransactionReviewWindow& controller, QWidget* parent) : QDialog(parent, Qt::Window), controller_(controller) {}
    // QDialog turns Escape into reject(). The base version is not called, so the dialog stays up
    // until the controller decides.
    void reject() override { controller_.escapeRequested(); }

protected:
    // Ignoring the event stops Qt from hiding the window itself; the controller hides it once
    // unsaved edits are settled.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        controller_.closeRequested();
    }

private:
    TransactionReviewWindow& controller_;
};

// The frame a window gets as its client geometry, keeping its present decoration margins.
QRect clientFor(const QWidget* window, const QRect& frame) {
    const QRect g = window->geometry(), f = window->frameGeometry();
    // Only differences between the two rectangles are used, so QRect's right() and bottom() being
    // one less than the true edge cancels out. With a 30 pixel title bar and 1 pixel borders, a
    // frame of 500x700 at (0, 0) gives a client area of 498x669 at (1, 30).
    return frame.adjusted(g.left() - f.left(), g.top() - f.top(), -(f.right() - g.right()), -(f.bottom() - g.bottom()));
}

}  // namespace

ReviewPlacement ReviewPlacement::place(const QRect& available, const QRect& parentFrame, int parentMinimumWidth) {
    ReviewPlacement out;
    const int side = width + gap;
    // The 500 floor is applied last, so it wins over the screen limit: 560 available pixels allow
    // 460 at most, which is raised to 500. On a 1366x728 area with a library frame 700 high, the
    // sheet is 520x620.
    out.sheetSize = QSize(std::min(available.width() - 80, 520),
                          std::max(std::min(available.height() - 100, parentFrame.height() - 80), 500));
    // The review needs 438 pixels beside the library window at its minimum width. A minimum of 900
    // therefore needs 1338; one pixel less gives the sheet, and `review` stays empty.
    if (available.width() < parentMinimumWidth + side) {
        out.sheet = true;
        return out;
    }
    QRect parent = parentFrame;
    const int widest = available.width() - side;
    // Either the library window is too wide or its right side leaves no room. On a 1920 wide area,
    // a frame at x 800 and 1200 wide would need 2438, so it moves to x 0, keeps its width, and the
    // review starts at 1208. `parent` stays unset when the window can remain where it is.
    if (parent.width() > widest || parent.x() + parent.width() + side > available.x() + available.width()) {
        parent = QRect(available.x(), parentFrame.y(), std::min(widest, parentFrame.width()), parentFrame.height());
        out.parent = parent;
    }
    // Top-left coordinates: the higher of the two bottom edges is the smaller y.
    const int bottom = std::min(available.y() + available.height(), parent.y() + parent.height());
    // Height is taken upwards from the shared bottom edge. A library frame at y 200 and 900 high
    // on a 1040 high area gives bottom 1040 and height 900, so the review starts at y 140.
    const int height = std::min(available.height(), parent.height());
    out.review = QRect(parent.x() + parent.width() + gap, bottom - height, width, height);
    return out;
}

// ---- DetachedTransactionReview ---------------------------------------------------------

DetachedTransactionReview::DetachedTransactionReview(LibraryEnvironment& environment, const UUID& id, std::function<void()> next,
                                                     std::function<void()> close, std::function<void(bool)> dirtyChanged,
                                                     std::function<void()> escape, QWidget* parent)
    : QWidget(parent), environment_(environment), id_(id) {
    setObjectName(QStringLiteral("detachedTransactionReview"));
    host_.next = std::move(next);
    host_.close = std::move(close);
    host_.dirtyChanged = std::move(dirtyChanged);
    host_.escape = std::move(escape);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(styledLabel(ReviewTexts::title, TextStyle::headline, this));
    header->addStretch(1);
    collapse_ = new QPushButton(QStringLiteral("Collapse"), this);
    // Inside a dialog, push buttons are auto-default, so Return in an editor field could otherwise
    // press Collapse.
    collapse_->setAutoDefault(false);
    connect(collapse_, &QPushButton::clicked, this, [this] {
        if (host_.close) host_.close();
    });
    header->addWidget(collapse_);
    column->addLayout(header);
    // The callbacks and the layout must be in place by now: follow() hands `host_` to the editor
    // and adds widgets to the column.
    follow();
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &DetachedTransactionReview::follow);
}

// Acts only when the transaction has appeared or gone since the last call. Other data changes
// match neither branch, so an open editor is not rebuilt and keeps what the user typed. At most
// one of `inspector_` and `unavailable_` is set afterwards.
void DetachedTransactionReview::follow() {
    const Transaction* found = environment_.store.data().transactions.find_if([&](const Transaction& t) { return t.id == id_; });
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (found && !inspector_) {
        // The transaction is (back) in the library, after an undo of its deletion too.
        if (unavailable_) {
            // deleteLater() waits for the event loop, so without hide() the notice and the editor
            // would briefly share the column.
            unavailable_->hide();
            unavailable_->deleteLater();
            unavailable_ = nullptr;
        }
        inspector_ = new TransactionInspector(environment_, *found, host_, this);
        column->addWidget(inspector_, 1);
    } else if (!found && !unavailable_) {
        // Gone from the library: its unsaved edits go with it, and no question is asked about them.
        if (inspector_) {
            // It goes later; meanwhile it follows the library no more, so it reports no edits.
            QObject::disconnect(&environment_.storeSignals, nullptr, inspector_, nullptr);
            inspector_->hide();
            inspector_->deleteLater();
            inspector_ = nullptr;
            // Clears the controller's `dirty_`, which would otherwise still describe the removed
            // editor.
            if (host_.dirtyChanged) host_.dirtyChanged(false);
        }
        unavailable_ = transactionUnavailable(this);
        column->addWidget(unavailable_, 1);
    }
}

// ---- TransactionReviewWindow -----------------------------------------------------------

TransactionReviewWindow::TransactionReviewWindow(LibraryEnvironment& environment, QWidget* library, QObject* parent)
    : QObject(parent), environment_(environment), library_(library) {
    // Relies on the window having a screen; place() checks that before calling.
    availableArea = [](const QWidget& window) { return window.screen()->availableGeometry(); };
}

TransactionReviewWindow::~TransactionReviewWindow() {
    // The library window owns the dialog as its parent and may have deleted it already; the
    // QPointer is then null, which avoids a second delete.
    if (window_) delete window_.data();
}

bool TransactionReviewWindow::placementAllowed() {
    // Wayland clients cannot position their windows; the review then opens as the sheet.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// Only answer 1, the position of `discard` in the button list, gives the edits up. `dirty_` is
// left alone here; the callers reset it when they go on.
bool TransactionReviewWindow::mayDiscard() {
    if (!dirty_) return true;
    const auto answer = environment_.store.panels().alert(
        Alert{ReviewTexts::question, ReviewTexts::informative, {ReviewTexts::keep, ReviewTexts::discard}, 0, 0});
    return answer == std::size_t(1);
}

bool TransactionReviewWindow::show(const UUID& id, std::function<void()> next, bool activate) {
    // Asking again for the transaction already shown keeps its editor and edits. The `next` passed
    // in is dropped, and the earlier one stays in use.
    if (visible_ && selectedID_ == id) {
        if (window_) {
            window_->raise();
            if (activate) window_->activateWindow();
        }
        return true;
    }
    // Asked before anything is touched, so a refusal leaves the old transaction, its content and
    // `selectedID_` as they were.
    if (!mayDiscard()) return false;
    if (!window_) {
        QWidget* parent = library_ ? library_->window() : nullptr;
        window_ = new ReviewDialog(*this, parent);
        window_->setObjectName(QStringLiteral("transactionReview"));
        window_->setWindowTitle(QString::fromUtf8(ReviewTexts::title));
        window_->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
        window_->setMinimumSize(400, 500);
        window_->resize(ReviewPlacement::width, 760);
        new QVBoxLayout(window_);
        window_->layout()->setContentsMargins(0, 0, 0, 0);
    }
    selectedID_ = id;
    // Reset before the new content is built, so an edit it reports during construction is not
    // overwritten.
    dirty_ = false;
    if (content_) {
        content_->hide();
        // The call may come from a callback of this very content, so it must outlive the current
        // call stack.
        content_->deleteLater();
    }
    // The callbacks hold a QPointer instead of a bare `this`, so one that fires after the
    // controller is gone does nothing.
    QPointer<TransactionReviewWindow> self(this);
    content_ = new DetachedTransactionReview(
        environment_, id, std::move(next),
        [self] {
            if (self) self->close();
        },
        [self](bool dirty) {
            if (self) self->dirty_ = dirty;
        },
        [self] {
            if (self) self->escapeRequested();
        },
        window_);
    window_->layout()->addWidget(content_);
    place();
    const bool wasVisible = visible_;
    visible_ = true;
    // Following the list's selection, the review never takes the keyboard from the list.
    window_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    window_->show();
    window_->raise();
    if (activate) window_->activateWindow();
    if (!wasVisible) emit visibleChanged(true);
    return true;
}

// Does nothing unless a review is open. When the transaction has left the library there is no
// editor, so Collapse takes the focus.
void TransactionReviewWindow::focusEditor() {
    if (!visible_ || !window_ || !content_) return;
    window_->raise();
    window_->activateWindow();
    if (TransactionInspector* inspector = content_->inspector())
        inspector->tagsField()->requestFocus();
    else
        content_->collapseButton()->setFocus(Qt::OtherFocusReason);
}

void TransactionReviewWindow::setReturnFocus(std::function<void()> returnFocus) { returnFocus_ = std::move(returnFocus); }

void TransactionReviewWindow::escapeRequested() {
    // The list that moved the keys here takes them back; the window, and any edits in it, stay.
    if (returnFocus_)
        returnFocus_();
    else
        closeRequested();
}

void TransactionReviewWindow::place() {
    QWidget* parent = library_ ? library_->window() : nullptr;
    if (!parent || !parent->screen()) return;
    // A review attached as a sheet stays where it is.
    if (sheet_ && window_->isVisible()) return;
    const QRect available = availableArea(*parent);
    const ReviewPlacement placement = ReviewPlacement::place(available, parent->frameGeometry(), parent->minimumWidth());
    // The sheet form is the same window centred over the library window. It stays non-modal so
    // the list keeps taking clicks: choosing another row still goes through the discard question.
    sheet_ = placement.sheet || !placementAllowed();
    if (sheet_) {
        window_->resize(placement.sheetSize);
        const QRect frame = parent->frameGeometry();
        // move() positions the frame. A library frame at x 100 and 1200 wide puts a 520 wide sheet
        // at x 440, 40 pixels below the library window's top.
        window_->move(frame.x() + (frame.width() - placement.sheetSize.width()) / 2, frame.y() + 40);
        return;
    }
    if (placement.parent) {
        // Saved only the first time: on later transactions the library window already stands where
        // an earlier placement put it, and saving again would lose the user's own geometry. It is
        // the client geometry because setGeometry() takes that back.
        if (!parentFrame_) parentFrame_ = parent->geometry();
        parent->setGeometry(clientFor(parent, *placement.parent));
    }
    // Uses the library window's decoration margins, as the review has no known ones before it is
    // first shown.
    window_->setGeometry(clientFor(parent, placement.review));
}

bool TransactionReviewWindow::close() {
    if (dirty_ && !mayDiscard()) return false;
    finishClosing();
    return true;
}

// Returns false in both outcomes: if the edits are given up, finishClosing() has already hidden
// the window and the caller has nothing left to close.
bool TransactionReviewWindow::closeRequested() {
    if (dirty_ && !mayDiscard()) return false;
    finishClosing();
    return false;
}

void TransactionReviewWindow::finishClosing() {
    const bool wasVisible = visible_;
    if (window_) {
        window_->hide();
        if (content_) {
            content_->hide();
            // Deferred because Collapse, which lives inside this content, can be what started the
            // closing.
            content_->deleteLater();
        }
    }
    content_ = nullptr;
    visible_ = false;
    dirty_ = false;
    selectedID_.reset();
    QWidget* parent = library_ ? library_->window() : nullptr;
    if (parentFrame_ && parent) parent->setGeometry(*parentFrame_);
    parentFrame_.reset();
    if (parent) {
        parent->raise();
        parent->activateWindow();
    }
    // Emitted last, so listeners find the selection, the edits flag and the library window's
    // geometry already reset.
    if (wasVisible) emit visibleChanged(false);
}

}  // namespace wexlet
