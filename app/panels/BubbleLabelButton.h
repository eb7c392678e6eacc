#pragma once

#include <QAbstractButton>
#include <QFont>
#include <memory>
#include <string>

#include "app/ui/SymbolIcons.h"

class QVariantAnimation;

namespace glimmet {

// A flat button of the bubble bodies: an optional symbol and a text on a rounded fill, no
// highlight of its own. Every part of its look is set by the body that owns it.
class BubbleLabelButton final : public QAbstractButton {
  public:
    struct Look {
        std::string symbol;  // none when empty
        double symbolSize = 10.5;
        SymbolWeight symbolWeight = SymbolWeight::semibold;
        QFont textFont;
        QColor foreground;
        QColor background;
        double radius = 8;  // a large radius makes a capsule
        double horizontalPadding = 11;
        double verticalPadding = 5.5;
        double spacing = 4;
        // Stroked inside the fill when wider than 0.
        QColor border;
        double borderWidth = 0;
        bool operator==(const Look&) const = default;
    };

    explicit BubbleLabelButton(QWidget* parent = nullptr);
    ~BubbleLabelButton() override;

    // Shrinks and fades a little while pressed (the footer's and the retry button's look).
    void setPressStyle(bool enabled) { pressStyle_ = enabled; }
    // 0 released, 1 pressed; animated.
    double pressProgress() const { return pressProgress_; }
    // Drawn at this opacity (a disabled button is drawn fainter).
    void setDrawOpacity(double opacity);

    const Look& look() const { return look_; }
    void setLook(const Look& look);

    QSize sizeHint() const override;
    // A row too narrow for every button's ideal width takes it from the side padding, down to
    // `compactPadding`, rather than from the symbol or the text.
    QSize minimumSizeHint() const override;
    static constexpr double compactPadding = 6;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void animatePress(bool pressed);

    Look look_;
    bool pressStyle_ = false;
    double pressProgress_ = 0;
    double drawOpacity_ = 1;
    std::unique_ptr<QVariantAnimation> pressAnimation_;
};

}  // namespace glimmet
