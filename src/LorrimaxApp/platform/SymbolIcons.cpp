#include "platform/SymbolIcons.hpp"
#include "platform/SymbolStandIns.hpp"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <initializer_list>
#include <map>

namespace wexlet {

namespace {

// Symbol name -> freedesktop icon name (Adwaita has each of these).
const std::map<std::string, std::string>& themeNames() {
    // Symbols may share an icon, as doc and doc.text.image do. Of two entries with the same key
    // the map keeps the first and drops the other without a word.
    static const std::map<std::string, std::string> names{
        {"tray.and.arrow.down", "folder-download-symbolic"},
        {"list.bullet.rectangle", "view-list-bullet-symbolic"},
        {"doc.text.image", "x-office-document-symbolic"},
        {"folder", "folder-symbolic"},
        {"calendar", "x-office-calendar-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"internaldrive", "drive-harddisk-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"calendar.badge.checkmark", "task-due-symbolic"},
        {"doc.text", "text-x-generic-symbolic"},
        {"person", "avatar-default-symbolic"},
        {"magnifyingglass", "edit-find-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"plus", "list-add-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        // The screens' symbols.
        {"doc.text.magnifyingglass", "edit-find-replace-symbolic"},
        {"exclamationmark.circle", "emblem-important-symbolic"},
        {"square.and.pencil", "document-edit-symbolic"},
        {"checkmark.circle.fill", "emblem-default-symbolic"},
        {"house", "user-home-symbolic"},
        {"laptopcomputer", "computer-symbolic"},
        {"iphone", "phone-apple-iphone-symbolic"},
        {"iphone.and.arrow.forward", "send-to-symbolic"},
        {"airplane", "airplane-mode-symbolic"},
        {"person.text.rectangle", "x-office-address-book-symbolic"},
        {"heart", "emblem-favorite-symbolic"},
        {"star", "starred-symbolic"},
        {"pin.fill", "view-pin-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"chevron.down", "go-down-symbolic"},
        {"sidebar.right", "sidebar-show-right-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"paperclip", "mail-attachment-symbolic"},
        {"list.bullet.clipboard", "edit-paste-symbolic"},
        {"lock.shield", "security-high-symbolic"},
        {"minus.circle", "list-remove-symbolic"},
        {"doc", "x-office-document-symbolic"},
    };
    return names;
}

using Drawing = std::function<void(QPainter&, double)>;

// A line through the points, closed into a shape when asked.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    for (const QPointF& point : points) {
        // Only the first point finds the path empty and sets the start; each later one adds a
        // line. An empty list gives an empty path.
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Closing joins the last point to the first with a proper corner, where a repeated first point
    // would leave two line ends meeting.
    if (closed) path.closeSubpath();
    return path;
}

// Our own drawings, on a 24-unit square, for the symbols the theme lacks.
const std::map<std::string, Drawing>& ownDrawings() {
    // Each drawing starts with the caller's coloured pen and no brush, so its shapes are outlines
    // unless it sets a brush itself. It may change the painter freely, because the painter serves
    // one symbol and is then discarded.
    static const std::map<std::string, Drawing> drawings{
        {"checklist",
         [](QPainter& p, double) {
             for (int row = 0; row < 3; ++row) {
                 // The three rows lie at 6, 12 and 18, evenly around the middle of the square.
                 const double y = 6 + row * 6;
                 QPainterPath tick;
                 tick.moveTo(3, y);
                 tick.lineTo(5, y + 2);
                 tick.lineTo(8.5, y - 2);
                 p.drawPath(tick);
                 p.drawLine(QPointF(11, y), QPointF(21, y));
             }
         }},
        {"building.columns",
         [](QPainter& p, double) {
             QPainterPath roof;
             roof.moveTo(2.5, 8.5);
             roof.lineTo(12, 3);
             roof.lineTo(21.5, 8.5);
             roof.closeSubpath();
             p.drawPath(roof);
             // The pillars mirror each other around x = 12: 5.5 with 18.5, and 10 with 14.
             for (const double x : {5.5, 10.0, 14.0, 18.5}) p.drawLine(QPointF(x, 10.5), QPointF(x, 17.5));
             p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
         }},
        {"chart.bar.xaxis",
         [](QPainter& p, double) {
             p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
             const double heights[] = {6, 12, 9};
             for (int i = 0; i < 3; ++i) {
                 const double x = 5 + i * 5.5;
                 // y grows downwards, so a bar starts at 18 minus its height: the one of 12 runs
                 // from 6 to 18. All end at 18, clear of the axis at 20.5.
                 p.drawRoundedRect(QRectF(x, 18 - heights[i], 3.5, heights[i]), 1, 1);
             }
         }},
        {"questionmark.circle",
         [](QPainter& p, double) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             QPainterPath mark;
             mark.moveTo(9.5, 9.5);
             mark.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
             mark.cubicTo(14.5, 11.5, 12, 11.5, 12, 14);
             p.drawPath(mark);
             // A point takes the pen's width and its round cap, so this shows as a dot 1.8 units
             // across.
             p.drawPoint(QPointF(12, 17));
         }},
        {"questionmark.circle.fill",
         [](QPainter& p, double) {
             const QPen pen = p.pen();
             p.setBrush(pen.color());
             p.drawEllipse(QRectF(3, 3, 18, 18));
             // From here strokes erase instead of painting, so the mark becomes a hole in the disc
             // that shows whatever lies behind the icon. The disc must therefore be painted before
             // this line.
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             QPainterPath mark;
             mark.moveTo(9.5, 9.5);
             mark.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
             mark.cubicTo(14.5, 11.5, 12, 11.5, 12, 14);
             // With the disc's brush still set, drawPath would also fill the area inside the hook
             // and clear it along with the stroke.
             p.setBrush(Qt::NoBrush);
             p.drawPath(mark);
             p.drawPoint(QPointF(12, 17));
         }},
        {"tag",
         [](QPainter& p, double) {
             QPainterPath tag;
             tag.moveTo(3, 4);
             tag.lineTo(11, 4);
             tag.lineTo(21, 14);
             tag.lineTo(13, 22);
             tag.lineTo(3, 12);
             tag.closeSubpath();
             p.drawPath(tag);
             // This overload takes a centre and two radii, unlike the one with a rectangle: the
             // hole spans 6.1 to 8.9 across.
             p.drawEllipse(QPointF(7.5, 8.5), 1.4, 1.4);
         }},
        {"line.3.horizontal.decrease",
         [](QPainter& p, double) {
             p.drawLine(QPointF(4, 7), QPointF(20, 7));
             p.drawLine(QPointF(7, 12), QPointF(17, 12));
             p.drawLine(QPointF(10, 17), QPointF(14, 17));
         }},
        {"building.2.crop.circle.fill",
         [](QPainter& p, double) {
             const QPen pen = p.pen();
             p.setBrush(pen.color());
             p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             // Without a brush only the outlines of the two buildings are cut out and their
             // insides stay filled.
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(7.5, 8, 4, 9));
             p.drawRect(QRectF(12.5, 11, 4, 6));
         }},
        {"building.2.crop.circle",
         [](QPainter& p, double) {
             p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
             // Both buildings stand on y = 17 (8 + 9 and 11 + 6). The filled variant above uses
             // the same rectangles, so a change to one belongs in the other.
             p.drawRect(QRectF(7.5, 8, 4, 9));
             p.drawRect(QRectF(12.5, 11, 4, 6));
         }},
        {"return",
         [](QPainter& p, double) {
             p.drawPath(polyline({{19.5, 5}, {19.5, 14.5}, {5, 14.5}}));
             // The arrowhead's tip is the end point of the line above, (5, 14.5); move both
             // together.
             p.drawPath(polyline({{9, 10.5}, {5, 14.5}, {9, 18.5}}));
         }},
        {"creditcard",
         [](QPainter& p, double) {
             p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 2, 2);
             p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
             p.drawLine(QPointF(6, 15), QPointF(10, 15));
         }},
        {"tray",
         [](QPainter& p, double) {
             p.drawPath(polyline({{2.5, 13}, {6, 5}, {18, 5}, {21.5, 13}, {21.5, 19.5}, {2.5, 19.5}}, true));
             // The inner lip starts and ends on the outline's own corners at y = 13, so no gap
             // shows at the sides.
             p.drawPath(polyline({{2.5, 13}, {8, 13}, {9.5, 15.5}, {14.5, 15.5}, {16, 13}, {21.5, 13}}));
         }},
        {"circle.dashed",
         [](QPainter& p, double) {
             QPen pen = p.pen();
             // Round caps would lengthen each dash by half the pen's width at both ends and narrow
             // the gaps.
             pen.setCapStyle(Qt::FlatCap);
             // Dash lengths count in pen widths: 2.2 times 1.8 gives dashes and gaps of about 4
             // units.
             pen.setDashPattern({2.2, 2.2});
             p.setPen(pen);
             p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
         }},
        {"plus.circle",
         [](QPainter& p, double) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
             p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
         }},
        {"car",
         [](QPainter& p, double) {
             p.drawPath(polyline({{3, 17}, {3, 12.5}, {6, 7}, {18, 7}, {21, 12.5}, {21, 17}}, true));
             p.drawLine(QPointF(3.5, 12.5), QPointF(20.5, 12.5));
             // The wheels reach up to 16.7 and so just overlap the body's lower edge at 17.
             p.drawEllipse(QPointF(7.5, 18.5), 1.8, 1.8);
             p.drawEllipse(QPointF(16.5, 18.5), 1.8, 1.8);
         }},
        {"graduationcap",
         [](QPainter& p, double) {
             p.drawPath(polyline({{1.5, 9.5}, {12, 4.5}, {22.5, 9.5}, {12, 14.5}}, true));
             QPainterPath cap;
             // This path stays open, so no line is drawn across the top, where the board already
             // is.
             cap.moveTo(6, 12);
             cap.lineTo(6, 17);
             cap.cubicTo(9, 20, 15, 20, 18, 17);
             cap.lineTo(18, 12);
             p.drawPath(cap);
             p.drawLine(QPointF(21, 10.5), QPointF(21, 16));
         }},
        {"tshirt",
         [](QPainter& p, double) {
             QPainterPath shirt;
             shirt.moveTo(9, 3.5);
             shirt.cubicTo(10, 6, 14, 6, 15, 3.5);
             shirt.lineTo(21.5, 7);
             shirt.lineTo(19, 11.5);
             shirt.lineTo(17, 10.5);
             shirt.lineTo(17, 20.5);
             shirt.lineTo(7, 20.5);
             shirt.lineTo(7, 10.5);
             shirt.lineTo(5, 11.5);
             shirt.lineTo(2.5, 7);
             // Closing draws the left shoulder, from the sleeve at (2.5, 7) back to the collar at
             // (9, 3.5).
             shirt.closeSubpath();
             p.drawPath(shirt);
         }},
        {"briefcase",
         [](QPainter& p, double) {
             p.drawRoundedRect(QRectF(2.5, 7.5, 19, 12.5), 2, 2);
             // The handle's lower edge is the case's upper one: 4 + 3.5 = 7.5.
             p.drawRoundedRect(QRectF(8.5, 4, 7, 3.5), 1, 1);
             p.drawLine(QPointF(2.5, 12.5), QPointF(21.5, 12.5));
         }},
        {"info.circle",
         [](QPainter& p, double) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
             p.drawPoint(QPointF(12, 7.8));
         }},
        {"checkmark.circle",
         [](QPainter& p, double) {
             p.drawEllipse(QRectF(3, 3, 18, 18));
             p.drawPath(polyline({{8, 12.5}, {11, 15.5}, {16.5, 9}}));
         }},
        {"link",
         [](QPainter& p, double) {
             // Two rounded links of a chain, crossing at a slant.
             p.translate(12, 12);
             // The origin has to be at the centre before this turn, or the links would swing
             // around the corner of the square. In these coordinates they overlap from -1.5 to
             // 1.5, and a radius of half their height makes the ends fully round.
             p.rotate(-45);
             p.drawRoundedRect(QRectF(-9.5, -3.5, 11, 7), 3.5, 3.5);
             p.drawRoundedRect(QRectF(-1.5, -3.5, 11, 7), 3.5, 3.5);
         }},
        {"wrench.and.screwdriver",
         [](QPainter& p, double) {
             // A screwdriver from top left, a wrench from top right, crossing.
             p.drawLine(QPointF(5, 5), QPointF(16.5, 16.5));
             p.drawRoundedRect(QRectF(15.5, 15.5, 5, 5), 1.5, 1.5);
             p.drawLine(QPointF(18, 6), QPointF(5.5, 18.5));
             QPainterPath jaw;
             jaw.moveTo(16, 3.5);
             jaw.cubicTo(19.5, 2.5, 22, 5.5, 20.5, 8.5);
             jaw.lineTo(18, 6);
             // The jaw closes at (18, 6), where the wrench's shaft begins, which keeps the two
             // joined.
             jaw.closeSubpath();
             p.drawPath(jaw);
             p.drawEllipse(QPointF(4.5, 19.5), 1.6, 1.6);
         }},
        {"rectangle.on.rectangle",
         [](QPainter& p, double) {
             p.drawRoundedRect(QRectF(7.5, 3.5, 13, 10), 2, 2);
             QPainterPath front;
             front.addRoundedRect(QRectF(3.5, 9.5, 13, 10), 2, 2);
             p.drawPath(front);
         }},
        {"arrow.right",
         [](QPainter& p, double) {
             p.drawLine(QPointF(4, 12), QPointF(19.5, 12));
             p.drawPath(polyline({{13.5, 6}, {19.5, 12}, {13.5, 18}}));
         }},
        {"tablecells",
         [](QPainter& p, double) {
             p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
             // The lines divide the frame evenly: rows 5 units high from 4.5 to 19.5, columns 6
             // units wide from 3 to 21.
             p.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
             p.drawLine(QPointF(3, 14.5), QPointF(21, 14.5));
             p.drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
             p.drawLine(QPointF(15, 4.5), QPointF(15, 19.5));
         }},
        {"cart",
         [](QPainter& p, double) {
             p.drawPath(polyline({{2, 4}, {5, 4}, {7.5, 15.5}, {18.5, 15.5}, {21, 7.5}, {6, 7.5}}));
             p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
             p.drawEllipse(QPointF(17, 19.5), 1.5, 1.5);
         }},
    };
    return drawings;
}

std::set<std::string>& standIns() {
    // Held as a set, so a symbol drawn again and again is recorded once.
    static std::set<std::string> names;
    return names;
}

// The stand-in for a symbol without any icon: a plain dot in a ring, never an empty space.
void drawUnknown(QPainter& p) {
    p.drawEllipse(QRectF(4, 4, 16, 16));
    // The brush is set only after the ring; set earlier it would fill the ring and hide the dot.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
}

QPixmap drawn(const std::string& symbol, int size, const QColor& color, qreal ratio) {
    // The pixmap is allocated in device pixels: size 24 at a ratio of 1.5 gives 36 by 36.
    QPixmap pixmap(QSize(size, size) * ratio);
    // Set before the painter opens, so that painting counts in logical units and the scale below
    // need not include the ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined. The transparent fill also gives it the alpha channel
    // that the drawings with erased parts depend on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit square onto the requested size, line widths included: at size 12 the 1.8
    // pen becomes 0.9 wide.
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto& drawings = ownDrawings();
    if (const auto it = drawings.find(symbol); it != drawings.end())
        it->second(painter, size);
    else {
        standIns().insert(symbol);
        drawUnknown(painter);
    }
    return pixmap;
}

}  // namespace

namespace SymbolIcons {

std::optional<std::string> themeName(const std::string& symbol) {
    const auto& names = themeNames();
    if (const auto it = names.find(symbol); it != names.end()) return it->second;
    return std::nullopt;
}

bool hasOwnDrawing(const std::string& symbol) { return ownDrawings().contains(symbol); }

// Returns a copy, so a result already taken does not grow with later drawing.
std::set<std::string> standInsDrawn() { return standIns(); }

QPixmap pixmap(const std::string& symbol, int size, const QColor& color, qreal devicePixelRatio) {
    if (const auto name = themeName(symbol)) {
        const QIcon icon = QIcon::fromTheme(QString::fromStdString(*name));
        if (!icon.isNull()) {
            QPixmap tinted = icon.pixmap(QSize(size, size), devicePixelRatio);
            if (!tinted.isNull()) {
                // Symbolic theme icons are drawn in one grey; they take the caller's colour.
                QPainter painter(&tinted);
                // SourceIn keeps the icon's own alpha and replaces only the colour, so soft edges
                // stay soft.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                // The rectangle is in device pixels while the painter counts logical ones; above a
                // ratio of 1 it reaches past the edges and is clipped, so the icon is still
                // covered.
                painter.fillRect(tinted.rect(), color);
                painter.end();
                return tinted;
            }
        }
    }
    return drawn(symbol, size, color, devicePixelRatio);
}

void installThemeFallback() {
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    const QString current = QIcon::themeName();
    // hicolor is the bare base theme that icon lookups end in, so it counts as having no theme.
    // Any other theme stays in charge, with Adwaita filling its gaps.
    if (current.isEmpty() || current == u"hicolor") QIcon::setThemeName(QStringLiteral("Adwaita"));
}

}  // namespace SymbolIcons

}  // namespace wexlet
