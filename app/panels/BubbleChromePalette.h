/*
 * Picks one of two fixed sets of six colours from the scheme flag.
 */
#pragma once

#include <QColor>

#include "app/panels/BubbleBodyStyle.h"

namespace glimmet {

// The colours the bubble's header and footer share, per colour scheme.
struct BubbleChromePalette {
    QColor titleTint;
    QColor muted;
    QColor hairline;
    QColor tagBackground;
    QColor quietButtonBackground;
    QColor quietButtonForeground;

    static BubbleChromePalette forScheme(bool isDark) {
        using BubbleBodyStyle::rgb;
        if (isDark) {
            // Values go by position, in the order the fields are declared: reordering the QColor
            // fields would swap colours without a compile error. The hairline alone is
            // translucent.
            return {rgb(92, 240, 224), rgb(147, 168, 176), rgb(200, 232, 236, 0.12),
                    rgb(19, 45, 50),   rgb(28, 46, 55),    rgb(216, 232, 236)};
        }
        return {rgb(11, 92, 86),    rgb(92, 114, 120),  rgb(18, 55, 71, 0.10),
                rgb(231, 246, 243), rgb(238, 245, 243), rgb(18, 55, 71)};
    }
};

}  // namespace glimmet
