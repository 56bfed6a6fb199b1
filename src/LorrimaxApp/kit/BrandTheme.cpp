/*
 * Supplies the kit's colours, widget palette and fonts, and switches the application between light
 * and dark. One process-wide scheme decides which half of each colour pair the short colour
 * functions return. Appearance::apply turns a preference text into a scheme, stores it, installs
 * the matching palette and asks all widgets to repaint. Code that fetches its colours while
 * painting then picks up the new scheme by itself.
 */
#include "kit/BrandTheme.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace wexlet {

namespace {

// Shared by the whole process without a lock, and light until setScheme is called.
ColorScheme drawnScheme = ColorScheme::light;

// Takes channels from 0 to 1, while bytes below takes them from 0 to 255.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }
QColor bytes(int r, int g, int b) { return QColor(r, g, b); }

}  // namespace

namespace BrandTheme {

ColorScheme scheme() { return drawnScheme; }
// Changes the stored scheme alone. The application palette and what is already on screen stay as
// they are until apply() renews them.
void setScheme(ColorScheme scheme) { drawnScheme = scheme; }

// Like the other pairs, it is built on the first call and lives until the process ends, so the
// reference can be kept.
const BrandColor& backgroundPair() {
    static const BrandColor c{rgb(0.98, 0.973, 0.954), rgb(0.10, 0.13, 0.125)};
    return c;
}
const BrandColor& surfacePair() {
    static const BrandColor c{rgb(0.963, 0.951, 0.922), rgb(0.14, 0.18, 0.17)};
    return c;
}
const BrandColor& accentPair() {
    static const BrandColor c{bytes(24, 99, 75), bytes(146, 210, 179)};
    return c;
}
const BrandColor& sagePair() {
    static const BrandColor c{rgb(0.25, 0.43, 0.30), rgb(0.65, 0.80, 0.65)};
    return c;
}
const BrandColor& forestPair() {
    static const BrandColor c{rgb(0.15, 0.34, 0.28), rgb(0.55, 0.77, 0.67)};
    return c;
}

// These functions resolve at the moment of the call. A colour kept from an earlier call doesn't
// follow a later change of scheme.
QColor background() { return backgroundPair().resolve(drawnScheme); }
QColor surface() { return surfacePair().resolve(drawnScheme); }
QColor accent() { return accentPair().resolve(drawnScheme); }
QColor sage() { return sagePair().resolve(drawnScheme); }
QColor forest() { return forestPair().resolve(drawnScheme); }
QColor sidebar() { return rgb(0.075, 0.17, 0.145); }
QColor sidebarMarker() { return rgb(0.67, 0.88, 0.74); }
QColor warning() { return rgb(0.847, 0.608, 0.263); }
QColor critical() { return rgb(0.784, 0.357, 0.357); }

QColor withOpacity(QColor color, double opacity) {
    // Replaces the alpha of the copy and doesn't multiply it, so an already translucent colour
    // loses its former opacity.
    color.setAlphaF(float(opacity));
    return color;
}

// Works from the scheme passed in, not the stored one, so a palette can be built for either scheme
// without switching.
QPalette palette(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = backgroundPair().resolve(scheme);
    const QColor raised = surfacePair().resolve(scheme);
    const QColor accentColor = accentPair().resolve(scheme);
    const QColor text = dark ? rgb(0.93, 0.95, 0.94) : rgb(0.11, 0.13, 0.12);
    const QColor secondary = dark ? rgb(0.64, 0.69, 0.67) : rgb(0.40, 0.43, 0.42);
    const QColor base = dark ? rgb(0.12, 0.155, 0.148) : rgb(1.0, 1.0, 0.995);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, text);
    // Also the colour of secondary labels: makeSecondary gives them this role as their foreground.
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, dark ? rgb(1, 0.6, 0.6) : rgb(0.7, 0.1, 0.1));
    // The factors are percentages of brightness: lighter(140) multiplies it by 1.4 and darker(125)
    // divides it by 1.25.
    p.setColor(QPalette::Light, dark ? raised.lighter(140) : rgb(1, 1, 1));
    p.setColor(QPalette::Midlight, dark ? raised.lighter(120) : raised.lighter(104));
    p.setColor(QPalette::Mid, dark ? raised.darker(130) : raised.darker(125));
    p.setColor(QPalette::Dark, dark ? raised.darker(160) : raised.darker(160));
    p.setColor(QPalette::Shadow, rgb(0, 0, 0));
    p.setColor(QPalette::Highlight, accentColor);
    p.setColor(QPalette::HighlightedText, dark ? rgb(0.05, 0.1, 0.08) : rgb(1, 1, 1));
    p.setColor(QPalette::Link, accentColor);
    p.setColor(QPalette::LinkVisited, accentColor.darker(115));
    // Setting a role without a group fills all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, secondary);
    p.setColor(QPalette::Disabled, QPalette::WindowText, secondary);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, secondary);
    return p;
}

}  // namespace BrandTheme

// Starts from the application's font, so its family is kept while size and weight are replaced. A
// given weight wins over the style's own: headline alone is 13 pixels in DemiBold, and body
// differs from it only by its normal weight.
QFont styledFont(TextStyle style, std::optional<QFont::Weight> weight) {
    QFont font = QGuiApplication::font();
    int pixels = 13;
    QFont::Weight standard = QFont::Normal;
    switch (style) {
        case TextStyle::largeTitle: pixels = 26; break;
        case TextStyle::title: pixels = 22; break;
        case TextStyle::title2: pixels = 17; break;
        case TextStyle::title3: pixels = 15; break;
        case TextStyle::headline: standard = QFont::DemiBold; break;
        case TextStyle::body: break;
        case TextStyle::callout: pixels = 12; break;
        case TextStyle::subheadline: pixels = 11; break;
        case TextStyle::footnote: pixels = 10; break;
        case TextStyle::caption: pixels = 10; break;
        case TextStyle::caption2: pixels = 10; break;
    }
    font.setPixelSize(pixels);
    font.setWeight(weight.value_or(standard));
    return font;
}

namespace Appearance {

std::optional<ColorScheme> colorScheme(const std::string& appearance) {
    if (appearance == "System") return std::nullopt;
    if (appearance == "Dark") return ColorScheme::dark;
    return ColorScheme::light;
}

// Decides from its arguments alone, whereas desktopScheme() changes the application's palette to
// find its answer.
ColorScheme effectiveScheme(const std::string& appearance, ColorScheme desktop) {
    return colorScheme(appearance).value_or(desktop);
}

// Without the reset, a dark palette set by apply() would be read back as the desktop's. The kit's
// palette is gone afterwards, so the caller must install one again, as apply() does.
ColorScheme desktopScheme() {
    // The platform theme's palette is the application palette before one of our own is set.
    QApplication::setPalette(QPalette());
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // The kit's own dark window colour has a lightness of 0.115 and its light one 0.967, both far
    // from the limit.
    return window.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

void apply(const std::string& appearance) {
    // The desktop is consulted only for "System". This has to happen before the palette is set
    // below, because desktopScheme() clears it.
    const ColorScheme scheme = colorScheme(appearance) ? *colorScheme(appearance) : desktopScheme();
    BrandTheme::setScheme(scheme);
    QApplication::setPalette(BrandTheme::palette(scheme));
    // Widgets that paint with the kit's colours directly need this request, as those colours are
    // not part of the palette.
    for (QWidget* widget : QApplication::allWidgets()) widget->update();
}

bool increasedContrast() {
    // An unset variable gives an empty array and so false. The match is case-sensitive and finds
    // the word anywhere in the theme's name, so "HighContrastInverse" counts too.
    const QByteArray theme = qgetenv("GTK_THEME");
    return theme.contains("HighContrast");
}

}  // namespace Appearance

}  // namespace wexlet
