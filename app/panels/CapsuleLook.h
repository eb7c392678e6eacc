/*
 * Gathers what painting code needs for one combination of size, skin and appearance. The
 * constructor resolves everything, and the accessors read from the chosen colours or make a brush
 * from them. Layout code that needs only sizes can call the static metrics without building a
 * look, and the shared accents need no instance either.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QRectF>

#include "app/panels/CapsuleSizeMetrics.h"
#include "app/panels/CapsuleSkinColors.h"
#include "app/panels/ResolvedCapsuleSkin.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// The capsule's sizes and colours for one size, skin and system appearance, as its views paint
// them: the shared capsule tables turned into brushes. Nothing comes from the main window's theme.
struct CapsuleLook {
    // One density's layout constants with its AI mark's.
    struct Metrics : CapsuleSizeMetrics {
        // These four are copied from CapsuleAIMarkMetrics; the zeros hold only until the table is
        // filled.
        double pillPadding = 0;
        double sparkleSize = 0;
        double aiTextSize = 0;
        double pillHeight = 0;
    };

    struct Shadow {
        QColor color;
        double radius;
        double y;
    };

    using Frame = CapsuleFrameMetrics;

    // The reference points into a table that lives as long as the program, so callers may keep it.
    static const Metrics& metrics(CapsuleSize size);

    CapsuleLook(CapsuleSize size, CapsuleSkin skin, bool darkAppearance);

    // Being a reference, it makes a look copyable but not assignable: build a new one when the
    // inputs change.
    const Metrics& m;
    // Must stay declared before colors. Members are initialised in declaration order, and the
    // constructor reads scheme to choose the colours.
    SystemColorScheme scheme;
    CapsuleSkinColors colors;

    bool darkToned() const { return colors.darkToned; }

    // For this and the other brush methods, pass the rectangle that will be painted, in the
    // painter's coordinates, since the gradient runs between its corners or edges.
    QBrush bodyFill(const QRectF& rect) const;
    QBrush innerHighlight(const QRectF& rect) const;
    QBrush border(const QRectF& rect) const;
    // Carries only the vertical part of the table's offset.
    Shadow shadow() const;
    QColor arrowFill(bool pointsUp) const { return colors.arrowFill(pointsUp); }
    QColor arrowOutline() const { return colors.arrowOutline; }
    QColor label() const { return colors.label; }
    QColor divider() const { return colors.divider; }
    QColor askAITint() const { return colors.askAITint; }
    QColor hoverFill() const { return colors.hoverFill; }
    bool darkSpinner(bool primary) const {
        return colors.spinnerAppearance(primary) == SystemColorScheme::dark;
    }
    // Asks for the mark as not hovered, so the glyph keeps its colour while the pill and its
    // border can change under the pointer.
    QColor aiGlyph(bool primary) const { return colors.aiMark(primary, false).glyph; }
    QBrush aiPill(const QRectF& rect, bool primary, bool hovered) const;
    QColor aiPillBorder(bool primary, bool hovered) const { return colors.aiMark(primary, hovered).border; }

    // Accents shared by every skin.
    static QColor primaryTeal(bool hovered) { return CapsuleAccents::primaryTeal(hovered); }
    static QColor confirmingFill(bool hovered) { return CapsuleAccents::confirmingFill(hovered); }
    static QColor failedFill() { return CapsuleAccents::failedFill(); }
    static QColor failureRed() { return CapsuleAccents::failureRed(); }
    static QColor successMark(bool primary) { return CapsuleAccents::successMark(primary); }
    static QColor tooltipFill() { return CapsuleAccents::tooltipFill(); }
    static QColor tooltipBorder() { return CapsuleAccents::tooltipBorder(); }
    static QColor tooltipText() { return CapsuleAccents::tooltipText(); }
    static QColor chipText() { return CapsuleAccents::modifierChipText(); }
    static QColor chipFill() { return CapsuleAccents::modifierChipFill(); }
    static QColor swatchRing(bool primary) { return CapsuleAccents::swatchRing(primary); }
};

}  // namespace glimmet
