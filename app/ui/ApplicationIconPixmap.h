#pragma once

#include <QPixmap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// An application icon's pixels as a pixmap; null for an icon without pixels or a size that does not
// match them.
QPixmap applicationIconPixmap(const ApplicationIcon& icon);

// The frontmost application's icon for the tray popover: from the catalogue, 28 points square at
// the screen's scale, remembered by identity (see AppIconCache).
std::function<std::optional<QPixmap>(const std::optional<std::string>&)> cachedApplicationIcons(
    std::shared_ptr<ApplicationCatalogue> catalogue, double devicePixelRatio);

}  // namespace glimmet
