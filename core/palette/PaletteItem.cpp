/*
 * Gives each palette category its lowercase name, with an empty view for values outside the
 * enumeration; the same names stand in EnumCases in PaletteItem.h, so both places must change
 * together.
 */
#include "core/palette/PaletteItem.h"

namespace glimmet {

std::string_view rawValue(PaletteItem::Category category) {
    switch (category) {
        case PaletteItem::Category::instant:
            return "instant";
        case PaletteItem::Category::contextual:
            return "contextual";
        case PaletteItem::Category::action:
            return "action";
        case PaletteItem::Category::ai:
            return "ai";
        case PaletteItem::Category::transform:
            return "transform";
        case PaletteItem::Category::search:
            return "search";
        case PaletteItem::Category::custom:
            return "custom";
    }
    return {};
}

}  // namespace glimmet
