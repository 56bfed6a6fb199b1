#include "kit/Sheet.hpp"

#include <QEvent>

namespace wexlet {

namespace {

// Cuts a sheet asked for more room than its window has to the window's size as it is shown
// (960 × 650 at the smallest); a window not shown yet has no size to keep to.
class FitsItsWindow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) fit(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    static void fit(QWidget* sheet) {
        const QWidget* owner = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible()) return;
        const QSize room = owner->size();
        if (sheet->width() > room.width() || sheet->height() > room.height()) sheet->resize(sheet->size().boundedTo(room));
    }
};

}  // namespace

Sheet::Sheet(QWidget* window, const QString& name) : QDialog(window) {
    setObjectName(name);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("wexlet"));
    installEventFilter(new FitsItsWindow(this));
}

}  // namespace wexlet
