#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>
#include <string>

namespace wexlet {

enum class ColorScheme { light, dark };

// A colour with a light and a dark form; resolved each time it is drawn.
struct BrandColor {
    QColor light;
    QColor dark;
    QColor resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
};

// The palette of the shared kit. The pairs resolve against the scheme the application draws
// in at the moment (set by the appearance), so a change of appearance applies on the next paint.
namespace BrandTheme {

ColorScheme scheme();
void setScheme(ColorScheme scheme);

const BrandColor& backgroundPair();
const BrandColor& surfacePair();
const BrandColor& accentPair();
const BrandColor& sagePair();
const BrandColor& forestPair();

QColor background();
QColor surface();
QColor accent();
QColor sage();
QColor forest();
// Fixed colours, the same in both schemes.
QColor sidebar();
QColor sidebarMarker();
QColor warning();
QColor critical();

// The widget palette of our own for a scheme (window, text, controls, highlight).
QPalette palette(ColorScheme scheme);

// A colour with an opacity (0-1).
QColor withOpacity(QColor color, double opacity);

}  // namespace BrandTheme

// The platform text styles of the screens, as pixel sizes of the system font.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };
QFont styledFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

// Appearance preference values "System", "Light" and "Dark".
namespace Appearance {

// The scheme an appearance asks for: none for "System" (follow the desktop), dark for
// exactly "Dark", light for anything else.
std::optional<ColorScheme> colorScheme(const std::string& appearance);

// The scheme drawn for an appearance, given the desktop's own scheme.
ColorScheme effectiveScheme(const std::string& appearance, ColorScheme desktop);

// The desktop's scheme, judged from the platform's own palette.
ColorScheme desktopScheme();

// Applies an appearance to the whole application at once: the kit's scheme, our palette,
// and a repaint of every window.
void apply(const std::string& appearance);

// The desktop's high-contrast setting, as far as it can be read.
bool increasedContrast();

}  // namespace Appearance

}  // namespace wexlet
