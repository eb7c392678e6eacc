#pragma once

#include "app/ui/GlimmetTheme.h"

class QMenu;

namespace glimmet {

// A menu of the program's own windows in their theme: the card's surface, a hairline border,
// rows in the body font with the accent's tint under the pointer, rather than the desktop
// style's plain menu (pale over a dark window). The sheet is the menu's own, so it reaches
// nothing else.
void styleGlimmetMenu(QMenu& menu, const GlimmetTheme& theme);

}  // namespace glimmet
