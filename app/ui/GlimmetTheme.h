#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace glimmet {

// The colour tokens of the main window, the popover and the update views, for a light or a dark
// appearance. Every colour is sRGB and computed on access.
class GlimmetTheme {
  public:
    constexpr explicit GlimmetTheme(bool isDark) : isDark_(isDark) {}

    static constexpr GlimmetTheme light() { return GlimmetTheme(false); }
    static constexpr GlimmetTheme dark() { return GlimmetTheme(true); }

    constexpr bool isDark() const { return isDark_; }
    constexpr bool operator==(const GlimmetTheme&) const = default;

    QColor canvas() const;
    QColor sidebar() const;
    QColor surface() const;
    QColor surfaceSubtle() const;
    QColor tint() const;
    QColor activeNav() const;
    QColor ink() const;
    QColor inkStrong() const;
    QColor navy() const;
    QColor muted() const;
    QColor subtle() const;
    QColor teal() const;
    QColor tealInk() const;
    QColor tealBright() const;
    QColor tealSoft() const;
    QColor line() const;
    QColor lineSoft() const;
    QColor switchTrackOff() const;
    QColor primaryButtonForeground() const;
    QColor success() const;
    QColor danger() const;
    QColor warning() const;
    // Text in the warning's hue: the amber itself is too light to read on a light surface.
    QColor warningInk() const;
    QColor shadowSm() const;
    QColor shadowMd() const;
    QColor heroBannerTop() const;
    QColor heroBannerBottom() const;

    // The canvas colour, opaque, for a window's own background.
    QColor canvasWindowColor() const;
    // Leading to trailing edge of `rect`: teal, then navy ink (light) or white (dark).
    QLinearGradient wordmarkGradient(const QRectF& rect) const;
    // Top-leading to bottom-trailing corner of `rect`.
    QLinearGradient heroBannerGradient(const QRectF& rect) const;

  private:
    QColor pick(QColor light, QColor dark) const { return isDark_ ? dark : light; }

    bool isDark_;
};

}  // namespace glimmet
