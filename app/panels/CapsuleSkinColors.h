#pragma once

#include <QColor>
#include <QPointF>

#include "app/panels/ResolvedCapsuleSkin.h"

namespace glimmet {

// Two colour stops; each use says its direction.
struct CapsuleGradient {
    QColor start;
    QColor end;
    bool operator==(const CapsuleGradient&) const = default;
};

struct CapsuleShadow {
    QColor color;
    double radius = 0;
    QPointF offset;
    bool operator==(const CapsuleShadow&) const = default;
};

// The material the macOS capsule blurs behind its body. X11 offers no blur behind a window, so
// the body draws only the covering colours; the material says how translucent the skin means to be.
enum class CapsuleBodyMaterial { opaque, thin, ultraThin };

struct CapsuleAIMarkColors {
    QColor glyph;          // the sparkle and the "AI" text
    CapsuleGradient pill;  // top-leading to bottom-trailing
    QColor border;         // 0.85 pt inside the pill's edge
};

// Every colour a concrete skin paints in one system appearance.
struct CapsuleSkinColors {
    static constexpr double borderWidth = 1;
    static constexpr double innerHighlightInset = 0.75;
    static constexpr double arrowOutlineWidth = 1;
    static constexpr double aiMarkBorderWidth = 0.85;

    ResolvedCapsuleSkin skin = ResolvedCapsuleSkin::deepNavy;
    bool darkToned = true;
    CapsuleBodyMaterial material = CapsuleBodyMaterial::opaque;
    // Top to bottom, except liquid glass: top-leading to bottom-trailing (bodyFillIsDiagonal).
    CapsuleGradient bodyFill;
    bool bodyFillIsDiagonal = false;
    // A 1 pt stroke inset by 0.75, white at this opacity at the top fading to none at the centre.
    double innerHighlightOpacity = 0;
    // A 1 pt stroke inside the edge, top to bottom.
    CapsuleGradient border;
    CapsuleShadow shadow;  // of the capsule and the arrow
    QColor arrowOutline;
    QColor label;      // titles, symbols, the overflow glyph
    QColor divider;    // the label colour at 0.16
    QColor askAITint;  // the title of an idle, non-primary ask-AI button in text-only mode
    QColor hoverFill;  // a hovered non-primary button and the overflow button

    // The arrow's fill; for deep navy the end of the body gradient the arrow touches.
    QColor arrowFill(bool pointsUp) const;
    // The appearance the loading spinner is drawn for.
    SystemColorScheme spinnerAppearance(bool onPrimaryButton) const;
    CapsuleAIMarkColors aiMark(bool onPrimaryButton, bool hovered) const;

    static CapsuleSkinColors of(ResolvedCapsuleSkin skin, SystemColorScheme colorScheme);

  private:
    QColor arrowFillUp_;
    QColor arrowFillDown_;
};

// The capsule's accents, the same in every skin.
namespace CapsuleAccents {

QColor primaryTeal(bool hovered);     // a primary button's fill
QColor confirmingFill(bool hovered);  // a button waiting for confirmation
QColor failedFill();                  // a failed button
QColor failureRed();                  // the failure mark and a failed button's title
QColor successMark(bool onPrimaryButton);
QColor onPrimary();  // the confirming mark and title, titles and marks on primary buttons
QColor tooltipFill();
QColor tooltipBorder();  // 0.8 pt inside the edge
inline constexpr double tooltipBorderWidth = 0.8;
CapsuleShadow tooltipShadow();
QColor tooltipText();
QColor modifierChipText();
QColor modifierChipFill();
QColor swatchRing(bool onPrimaryButton);  // 1.2 pt
inline constexpr double swatchRingWidth = 1.2;
CapsuleShadow swatchShadow();

}  // namespace CapsuleAccents

}  // namespace glimmet
