/*
 * Gives an item view keyboard access to its rows through an event filter, passing row numbers to
 * the caller's primary and menu actions. It also makes sure there is a row to act on: the first
 * one when focus arrives, and the same position again after a model reset.
 */
#include "kit/RowKeys.hpp"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace wexlet {

// The view owns the returned object, so the caller need not keep or delete it.
RowKeys* RowKeys::install(QAbstractItemView* view, Actions actions) { return new RowKeys(view, std::move(actions)); }

RowKeys::RowKeys(QAbstractItemView* view, Actions actions) : QObject(view), view_(view), actions_(std::move(actions)) {
    view_->setFocusPolicy(Qt::StrongFocus);
    // The current row shows as selected, so a user moving with the arrows sees where they are.
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->installEventFilter(this);
    // A row's action usually changes the library, and the list is rebuilt: the keys stay on
    // the same row rather than starting again from nowhere.
    if (QAbstractItemModel* model = view_->model()) {
        // Only the model present now is watched, so install after the view has been given its
        // model. The row is noted before the reset because the view loses its current index during
        // it.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (view_->currentIndex().isValid()) keptRow_ = view_->currentIndex().row();
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            const int rows = view_->model()->rowCount();
            // If row 7 was current and 5 rows remain, min(7, 4) selects the last one.
            if (keptRow_ >= 0 && rows > 0) view_->setCurrentIndex(view_->model()->index(std::min(keptRow_, rows - 1), 0));
            keptRow_ = -1;
        });
    }
}

bool RowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn && !view_->currentIndex().isValid() && view_->model() &&
        view_->model()->rowCount() > 0)
        view_->setCurrentIndex(view_->model()->index(0, 0));
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries this modifier and would otherwise not count as a plain key.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const int row = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
        if (modifiers == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            if (row >= 0 && actions_.primary) actions_.primary(row);
            // Consumed even without a current row or an action, so the view does not react to the
            // key itself.
            return true;
        }
        if ((modifiers == Qt::NoModifier && key->key() == Qt::Key_Menu) ||
            (modifiers == Qt::ShiftModifier && key->key() == Qt::Key_F10)) {
            openMenu();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // The key that opened the menu above can also produce a context menu event; within 300 ms
        // of an opening it is taken as that same key press.
        if (!opened_.isValid() || opened_.elapsed() > 300) openMenu();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void RowKeys::openMenu() {
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || !actions_.menu) return;
    if (menu_) menu_->close();
    menu_ = actions_.menu(current.row(), view_);
    if (!menu_) return;
    // The menu deletes itself when closed, so the menu action must build a new one for each call.
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    const QRect cell = view_->visualRect(current);
    // visualRect is in viewport coordinates, so the viewport does the mapping, not the view with
    // its frame and headers.
    menu_->popup(view_->viewport()->mapToGlobal(QPoint(cell.left() + 8, cell.bottom())));
    opened_.start();
}

}  // namespace wexlet
