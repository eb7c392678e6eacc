#pragma once

#include <QAbstractButton>
#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// The two button looks: the accent-filled primary and the quiet outlined one.
enum class GlimmetButtonStyle { primary, quiet };

template <>
struct EnumCases<GlimmetButtonStyle> {
    static constexpr std::array values{GlimmetButtonStyle::primary, GlimmetButtonStyle::quiet};
    static constexpr std::array<std::string_view, values.size()> names{"primary", "quiet"};
};

constexpr std::string_view rawValue(GlimmetButtonStyle value) {
    return EnumCases<GlimmetButtonStyle>::names[static_cast<std::size_t>(value)];
}

// A capsule push button in one of the two styles; `compact` for toolbars and rows. A destructive
// button takes the danger colour in either style.
class GlimmetButton final : public QAbstractButton {
  public:
    GlimmetButton(const QString& title, GlimmetButtonStyle style, bool compact = false,
                  QWidget* parent = nullptr);

    GlimmetButtonStyle style() const { return style_; }
    bool isCompact() const { return compact_; }
    bool isDestructive() const { return destructive_; }
    void setDestructive(bool destructive);

    // The fill (primary) or the pressed-state background (quiet) as drawn now.
    QColor fillColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    QFont labelFont() const;

    GlimmetButtonStyle style_;
    bool compact_;
    bool destructive_ = false;
};

}  // namespace glimmet
