#pragma once

#include <QAbstractButton>
#include <QFont>
#include <string>

#include "app/ui/SymbolIcons.h"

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
        bool operator==(const Look&) const = default;
    };

    explicit BubbleLabelButton(QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setLook(const Look& look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

}  // namespace glimmet
