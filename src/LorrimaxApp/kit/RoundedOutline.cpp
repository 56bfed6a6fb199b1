/*
 * Lays a transparent child widget over the framed one and paints the rounded edge there, so the
 * framed widget's own painting stays untouched. An event filter on the framed widget keeps the
 * overlay at its full size and on top of its siblings.
 */
#include "kit/RoundedOutline.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "kit/BrandTheme.hpp"

namespace wexlet {

namespace {

class Outline : public QWidget {
public:
    Outline(QWidget* framed, double radius) : QWidget(framed), radius_(radius) {
        setObjectName(QStringLiteral("roundedOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        framed->installEventFilter(this);
        setGeometry(framed->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
            // A child added later must not cover the outline.
            if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show) raise();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The one-pixel pen is centred on the path, so half a pixel of inset keeps it inside: at
        // width 100 the path runs from 0.5 to 99.5 and the stroke from 0 to 100.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(shape, radius_, radius_);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        // The corners beyond the curve take the background the widget stands on.
        const QWidget* below = parentWidget()->parentWidget() ? parentWidget()->parentWidget() : parentWidget();
        // Only the area outside the curve is filled; filling the whole rectangle would hide the
        // content underneath.
        painter.fillPath(outside.subtracted(rounded), below->palette().color(QPalette::Window));
        painter.setPen(QPen(BrandTheme::withOpacity(palette().color(QPalette::WindowText), 0.15), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
    }

private:
    double radius_;
};

}  // namespace

// The framed widget owns the outline and deletes it. It must not be null, and each call adds
// another outline.
void addRoundedOutline(QWidget* widget, double radius) { new Outline(widget, radius); }

}  // namespace wexlet
