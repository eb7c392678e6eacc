/*
 * Gives each bubble kind a fixed text spelling; the returned view points at a string literal, so
 * callers may keep it.
 */
#include "app/executors/BubbleContentKind.h"

namespace glimmet {

std::string_view rawValue(BubbleContentKind kind) {
    switch (kind) {
        case BubbleContentKind::translation:
            return "translation";
        case BubbleContentKind::polish:
            return "polish";
        case BubbleContentKind::aiAnswer:
            return "aiAnswer";
        case BubbleContentKind::dictionary:
            return "dictionary";
        case BubbleContentKind::colorSwatch:
            return "colorSwatch";
        case BubbleContentKind::qrCode:
            return "qrCode";
        case BubbleContentKind::textTransform:
            return "textTransform";
        case BubbleContentKind::info:
            return "info";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, since each listed
    // kind returns above.
    return "info";
}

}  // namespace glimmet
