#pragma once
#include <QColor>
#include <QPixmap>

#include <optional>
#include <string>

namespace wexlet {

// The system symbol names of the records and screens (tags, sidebar entries, guide areas),
// drawn with icons of the freedesktop icon theme; where the theme has none, with an icon of
// our own. This is the one place that maps symbol names to theme names.
namespace SymbolIcons {

// The freedesktop icon name used for a symbol; nothing for a symbol we draw ourselves.
std::optional<std::string> themeName(const std::string& symbol);

// True when the symbol has a drawing of our own (used where the theme lacks the icon).
bool hasOwnDrawing(const std::string& symbol);

// The symbol drawn in one colour, square, for the given device pixel ratio.
QPixmap pixmap(const std::string& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Makes the freedesktop theme the fallback of the desktop's own (installed by the setup).
void installThemeFallback();

}  // namespace SymbolIcons

}  // namespace wexlet
