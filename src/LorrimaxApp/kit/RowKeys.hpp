#pragma once
#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QWidget;

namespace wexlet {

// Makes the actions a list paints in its rows reachable by keys: Tab moves into the list, the
// arrows move between rows (the current row is drawn selected), Return and Space run the row's
// first action and the menu key or Shift+F10 opens the row's menu of all its actions.
class RowKeys : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // Return and Space on a row.
        std::function<void(int row)> primary;
        // The menu key and Shift+F10: a menu of the row's actions (none: no menu).
        std::function<QMenu*(int row, QWidget* parent)> menu;
    };

    // Kept by the view, which it watches.
    static RowKeys* install(QAbstractItemView* view, Actions actions);

    // The row menu while it shows (tests).
    QMenu* menu() const { return menu_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RowKeys(QAbstractItemView* view, Actions actions);
    void openMenu();

    QAbstractItemView* view_;
    Actions actions_;
    QPointer<QMenu> menu_;
    // A menu key comes as a key press and, on some desktops, as a keyboard context-menu event
    // too: one menu.
    QElapsedTimer opened_;
    int keptRow_ = -1;
};

}  // namespace wexlet
