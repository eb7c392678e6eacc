#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/support/Enumeration.h"

namespace glimmet {

// The stroke weight a symbol is drawn in; names ending in ".fill" always take the filled shape.
enum class SymbolWeight { regular, medium, semibold, bold };

template <>
struct EnumCases<SymbolWeight> {
    static constexpr std::array values{SymbolWeight::regular, SymbolWeight::medium, SymbolWeight::semibold,
                                       SymbolWeight::bold};
    static constexpr std::array<std::string_view, values.size()> names{"regular", "medium", "semibold",
                                                                       "bold"};
};

constexpr std::string_view rawValue(SymbolWeight value) {
    return EnumCases<SymbolWeight>::names[static_cast<std::size_t>(value)];
}

// The symbol names the program and its settings use ("doc.on.doc", "sparkles", "xmark.circle.fill")
// and the freedesktop icon names offered for custom actions ("system-run", "edit-copy"), drawn from
// the icon set compiled into the program; another icon name is drawn from the desktop's icon
// theme when it has one. Main thread only (the SVG sources are cached).
namespace SymbolIcons {

// The compiled-in SVG for a name and weight; none for a name the set does not cover.
std::optional<QString> resourcePath(std::string_view name, SymbolWeight weight = SymbolWeight::regular);
// The neutral icon shown for a name the set does not cover (a symbol a user typed).
QString fallbackResourcePath(SymbolWeight weight = SymbolWeight::regular);
bool isKnown(std::string_view name);
// Every name the set covers.
std::vector<std::string_view> knownNames();

// The symbol drawn in `color`, `size` points square, at `devicePixelRatio`; never empty.
QPixmap pixmap(std::string_view name, SymbolWeight weight, double size, const QColor& color,
               double devicePixelRatio = 1.0);
// The same as an icon (one and two device pixels per point).
QIcon icon(std::string_view name, SymbolWeight weight, double size, const QColor& color);

}  // namespace SymbolIcons

}  // namespace glimmet
