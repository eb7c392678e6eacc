#pragma once

#include <QWidget>
#include <array>
#include <memory>

class QVariantAnimation;

namespace glimmet {

// The loading placeholder: rounded bars (three of falling length, or one as wide as the widget)
// with a highlight sweeping across them while the bubble animates (never with reduced motion).
// One repeating animation, no timer.
class BubbleShimmerBars final : public QWidget {
  public:
    static constexpr double barHeight = 10;
    static constexpr double barSpacing = 7;
    static constexpr double restingPhase = -0.8;
    static constexpr double finalPhase = 1.6;
    static constexpr int sweepMs = 1150;

    BubbleShimmerBars(bool isDark, double contentWidth, QWidget* parent = nullptr, int barCount = 3);
    ~BubbleShimmerBars() override;

    // The three bars' widths for the width the longest aims at; never under 40.
    static std::array<double, 3> barWidths(double contentWidth);

    void setDark(bool isDark);
    void setAnimating(bool animating);
    void setReduceMotion(bool reduceMotion);

    bool isSweepActive() const { return animating_ && !reduceMotion_; }
    double phase() const { return phase_; }
    bool isSweepRunning() const { return sweep_ != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void restartSweep();

    bool isDark_;
    double contentWidth_;
    // 1: a single bar across the widget's width, for a line of its own.
    int barCount_;
    bool animating_ = false;
    bool reduceMotion_ = false;
    double phase_ = restingPhase;
    std::unique_ptr<QVariantAnimation> sweep_;
};

}  // namespace glimmet
