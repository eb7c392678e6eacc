#pragma once

#include <QString>
#include <optional>

#include "app/platform/AccessibilityPort.h"

namespace glimmet {

// The box of a text range, where asking for the range's own extents is too dear. ATK works those
// out from every character in the range when the toolkit does not, and the GTK 3 bridge measures
// each character with a round trip to the X server: 2,000 characters keep the program busy for
// longer than a read waits (70 ms on an idle machine), 20,000 for most of a second, and a busy
// machine stretches each trip. The range's first and last characters cost two trips, whatever its
// length.
struct AtspiRangeEnds {
    // Whether programs of this toolkit (an application's "ToolkitName") measure a range character
    // by character: GTK 3's bridge says "gtk" and GTK 2's "GAIL"; GTK 4 says "GTK" and, like the
    // other toolkits, measures the range at once.
    static bool measuresEachCharacter(const QString& toolkitName);

    // The range's box from the boxes of its first and last characters, either of which may be
    // missing (a box without height is none): the two together where they share a line. A range
    // over several lines runs across the lines between, so its box also spans the width of the
    // element that holds the text, where that is known.
    static std::optional<AtSpiRect> box(const std::optional<AtSpiRect>& first,
                                        const std::optional<AtSpiRect>& last,
                                        const std::optional<AtSpiRect>& element);
};

}  // namespace glimmet
