#pragma once

#include <QColor>
#include <QRectF>
#include <optional>
#include <string>

#include "core/palette/PaletteItem.h"

class QPainter;

namespace glimmet {

// One palette entry drawn as a row: icon tile or colour swatch, title and subtitle, an optional
// badge and, for the first nine rows, the quick-jump chord. A value built for each paint of the
// rows in view; the list reports clicks and hovers.
struct PaletteRowView {
    const PaletteItem& item;
    int index = 0;
    bool isSelected = false;
    bool isDark = false;
    QColor inkStrong;
    QColor mutedInk;
    QColor tealAccent;
    // A dangerous entry waiting for its second Enter or click: this text replaces its subtitle.
    std::optional<std::string> confirmationPrompt;

    // What the row shows, resolved from its fields (the painting follows it).
    struct Look {
        QColor background;  // transparent when not selected
        QColor tileFill;
        bool showsSwatch = false;
        QColor swatchFill;
        QColor symbolColor;
        QColor titleColor;
        bool titleSemibold = false;
        bool showsSubtitle = false;
        std::string subtitle;
        bool subtitleMonospaced = false;
        QColor subtitleColor;
        bool showsBadge = false;
        QColor badgeText;
        QColor badgeFill;
        std::optional<std::string> shortcutHint;
        QColor shortcutColor;
    };

    Look look() const;
    void paint(QPainter& painter, const QRectF& rect) const;

    // An entry the capsule would confirm says so in its subtitle, in the warning colour.
    static bool needsConfirmation(const PaletteItem& item);
    // "Ctrl+1" to "Ctrl+9" for the first nine rows, none after.
    static std::optional<std::string> shortcutHint(int index);
    // A row with a subtitle is taller.
    static double height(const PaletteItem& item);
};

}  // namespace glimmet
