#pragma once

#include <QColor>
#include <QLinearGradient>

#include "core/config/SettingsEnums.h"

namespace glimmet {

// The capsule's own sizes and colours for one size, skin and system appearance, as the views
// read them. It takes nothing from the main window's theme.
struct CapsuleLook {
    enum class Skin { deepNavy, porcelainLight, liquidGlass };

    struct Metrics {
        double fontSize, iconSize, iconOnlyIconSize, buttonHorizontalPadding, iconOnlyHorizontalPadding,
            iconOnlyMinWidth, iconOnlyMinHeight, buttonVerticalPadding, buttonSpacing,
            overflowHorizontalPadding, capsuleHorizontalPadding, capsuleVerticalPadding, dividerHeight,
            arrowWidth;
        // The AI mark's pill.
        double pillPadding, sparkleSize, aiTextSize, pillHeight;
    };

    struct Shadow {
        QColor color;
        double radius;
        double y;
    };

    // Fixed dimensions of the capsule's frame.
    static constexpr double horizontalShadowPadding = 18;
    static constexpr double arrowSidePadding = 12;
    static constexpr double arrowHeight = 6;
    static constexpr double arrowEdgeInset = 24;
    static constexpr double arrowOverlap = 1;
    static constexpr double tooltipSlotHeight = 24;
    static constexpr double tooltipGap = 6;
    static constexpr double tooltipSideOuterPadding = 8;
    static constexpr double minContentWidth = 194;
    static constexpr double minTooltipWidth = 214;

    static const Metrics& metrics(CapsuleSize size);
    static Skin resolve(CapsuleSkin skin, bool darkAppearance);

    CapsuleLook(CapsuleSize size, CapsuleSkin skin, bool darkAppearance);

    CapsuleSize size;
    Skin skin;
    bool dark;
    const Metrics& m;

    // A dark-toned skin: navy, or glass over a dark appearance.
    bool darkToned() const { return skin == Skin::deepNavy || (skin == Skin::liquidGlass && dark); }

    QBrush bodyFill(const QRectF& rect) const;
    QBrush innerHighlight(const QRectF& rect) const;
    QBrush border(const QRectF& rect) const;
    Shadow shadow() const;
    QColor arrowFill(bool pointsUp) const;
    QColor arrowOutline() const;
    QColor label() const;
    QColor divider() const;
    QColor askAITint() const;
    QColor hoverFill() const;
    QColor aiGlyph(bool primary) const;
    QBrush aiPill(const QRectF& rect, bool primary, bool hovered) const;
    QColor aiPillBorder(bool primary, bool hovered) const;

    // Accents shared by every skin.
    static QColor primaryTeal(bool hovered);
    static QColor confirmingFill(bool hovered);
    static QColor failedFill();
    static QColor failureRed();
    static QColor successMark(bool primary);
    static QColor tooltipFill();
    static QColor tooltipBorder();
    static QColor tooltipText();
    static QColor chipText();
    static QColor chipFill();
    static QColor swatchRing(bool primary);
};

}  // namespace glimmet
