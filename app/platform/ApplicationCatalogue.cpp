/*
 * Tests whether a desktop entry lists a category, by exact, case-sensitive comparison.
 */
#include "app/platform/ApplicationCatalogue.h"

#include <algorithm>

namespace glimmet {

bool DesktopEntry::hasCategory(std::string_view category) const {
    return std::ranges::find(categories, category) != categories.end();
}

}  // namespace glimmet
