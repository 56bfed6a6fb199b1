#include "kit/ScrollPage.hpp"

#include <QAbstractItemView>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace wexlet {

namespace {

// Keeps a scrolling part as tall as what it holds (see growWithContent).
class GrowWithContent : public QObject {
public:
    GrowWithContent(QAbstractScrollArea* area, int least)
        : QObject(area), area_(area), viewport_(area->viewport()), least_(least) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->installEventFilter(this);
        if (auto* column = qobject_cast<QScrollArea*>(area)) {
            QWidget* body = column->widget();
            body->installEventFilter(this);
            // The column then sizes wrapped texts by their height for its width alone: their
            // minimum (one word a line) would leave an empty band under the content.
            if (body->hasHeightForWidth()) body->setSizePolicy(body->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        } else if (auto* list = qobject_cast<QAbstractItemView*>(area)) {
            list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &GrowWithContent::later);
            if (QAbstractItemModel* model = list->model()) {
                connect(model, &QAbstractItemModel::modelReset, this, &GrowWithContent::later);
                connect(model, &QAbstractItemModel::rowsInserted, this, &GrowWithContent::later);
                connect(model, &QAbstractItemModel::rowsRemoved, this, &GrowWithContent::later);
                connect(model, &QAbstractItemModel::layoutChanged, this, &GrowWithContent::later);
            }
            // The list no longer scrolls: the page around it brings the current row into view.
            if (QItemSelectionModel* selection = list->selectionModel())
                connect(selection, &QItemSelectionModel::currentChanged, this, [this, list](const QModelIndex& current) {
                    showInPage(list, current);
                });
        }
        later();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The viewport is compared by the pointer kept at the start: events still come while the
        // area is being destroyed, when it is no longer a scroll area to ask.
        if ((watched == viewport_ && event->type() == QEvent::Resize) || event->type() == QEvent::LayoutRequest)
            later();
        return false;
    }

private:
    void later() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            fit();
        });
    }

    void fit() {
        const int frame = 2 * area_->frameWidth() +
                          (area_->horizontalScrollBar()->isVisible() ? area_->horizontalScrollBar()->height() : 0);
        int content = 0;
        if (auto* column = qobject_cast<QScrollArea*>(area_)) {
            QWidget* body = column->widget();
            const int width = area_->viewport()->width();
            content = body->hasHeightForWidth() ? body->heightForWidth(width)
                                                : std::max(body->sizeHint().height(), body->minimumSizeHint().height());
        } else if (auto* list = qobject_cast<QAbstractItemView*>(area_)) {
            const QAbstractItemModel* model = list->model();
            const int rows = model ? model->rowCount(list->rootIndex()) : 0;
            if (auto* table = qobject_cast<QTableView*>(list)) {
                // Every row with its grid line (a cell's rectangle leaves the line out), under
                // the column titles, which sit above the viewport.
                content = table->verticalHeader()->length();
                if (!table->horizontalHeader()->isHidden()) content += table->horizontalHeader()->sizeHint().height();
            } else if (rows > 0) {
                content = list->visualRect(model->index(rows - 1, 0, list->rootIndex())).bottom() + 1 +
                          list->verticalScrollBar()->value();
            }
            if (auto* listView = qobject_cast<QListView*>(list)) content += listView->spacing();
        }
        const int height = std::clamp(std::max(content + frame, least_), 0, QWIDGETSIZE_MAX);
        if (area_->minimumHeight() != height || area_->maximumHeight() != height) area_->setFixedHeight(height);
    }

    static void showInPage(QAbstractItemView* list, const QModelIndex& current) {
        if (!current.isValid()) return;
        for (QWidget* around = list->parentWidget(); around; around = around->parentWidget())
            if (auto* page = qobject_cast<QScrollArea*>(around); page && page->widget()) {
                const QRect row = list->visualRect(current);
                const QPoint centre = list->viewport()->mapTo(page->widget(), row.center());
                page->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 4);
                return;
            }
    }

    QAbstractScrollArea* area_;
    const QObject* viewport_;
    int least_ = 0;
    bool pending_ = false;
};

}  // namespace

QVBoxLayout* scrollingColumn(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(22, 22, 22, 22);
    return stack;
}

void growWithContent(QAbstractScrollArea* area, int least) { new GrowWithContent(area, least); }

void growInsideThePage(QWidget* screen) {
    for (QAbstractScrollArea* area : screen->findChildren<QAbstractScrollArea*>()) {
        // Tab strips scroll sideways only; pop-ups are windows of their own.
        const auto* column = qobject_cast<QScrollArea*>(area);
        if (!(column && column->widgetResizable() && column->widget()) && !qobject_cast<QListView*>(area)) continue;
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) continue;
        bool inner = false;
        for (QWidget* around = area; around && around != screen; around = around->parentWidget())
            if ((around != area && qobject_cast<QAbstractScrollArea*>(around)) || around->isWindow()) inner = true;
        if (!inner) growWithContent(area);
    }
}

}  // namespace wexlet
