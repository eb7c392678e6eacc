/*
 * Converts raw ARGB icon pixels to pixmaps and builds a lookup function that caches them. On a
 * cache load the catalogue supplies the pixels, which are checked and converted; a missing
 * catalogue, icon or usable pixmap yields no icon.
 */
#include "app/ui/ApplicationIconPixmap.h"

#include <QImage>
#include <cmath>

#include "app/models/AppIconCache.h"

namespace glimmet {

QPixmap applicationIconPixmap(const ApplicationIcon& icon) {
    // Widening before multiplying keeps large dimensions from overflowing int; a 28 by 28 icon
    // needs exactly 784 pixels.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height)) {
        return {};
    }
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        std::copy_n(icon.argb.begin() + static_cast<std::ptrdiff_t>(y) * icon.width, icon.width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    }
    return QPixmap::fromImage(image);
}

std::function<std::optional<QPixmap>(const std::optional<std::string>&)> cachedApplicationIcons(
    std::shared_ptr<ApplicationCatalogue> catalogue, double devicePixelRatio) {
    // Rounded up to whole pixels: a ratio of 1.1 gives 30.8, so 31; ratios below 1 count as 1.
    const int pixels = static_cast<int>(std::ceil(28 * std::max(1.0, devicePixelRatio)));
    auto cache = std::make_shared<AppIconCache<QPixmap>>(
        [catalogue, pixels](const std::string& identity) -> std::optional<QPixmap> {
            if (!catalogue) {
                return std::nullopt;
            }
            const auto icon = catalogue->icon(identity, pixels);
            if (!icon) {
                return std::nullopt;
            }
            QPixmap pixmap = applicationIconPixmap(*icon);
            return pixmap.isNull() ? std::nullopt : std::optional<QPixmap>(pixmap);
        },
        [catalogue, pixels](const std::string& identity) {
            return catalogue && catalogue->iconPending(identity, pixels);
        });
    // Copies of the returned function share this one cache and keep it alive.
    return [cache](const std::optional<std::string>& identity) { return cache->icon(identity); };
}

}  // namespace glimmet
