#pragma once

#include <QAbstractButton>
#include <QColor>
#include <string>

namespace glimmet {

// The compact label of the header's menus: a symbol, a short text and a chevron on a quiet
// rounded fill with a hairline border.
class BubbleMenuChip final : public QAbstractButton {
  public:
    struct Look {
        std::string symbol;
        QColor foreground;
        QColor background;
        QColor hairline;
        bool operator==(const Look&) const = default;
    };

    explicit BubbleMenuChip(QWidget* parent = nullptr);

    void setLook(const Look& look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

}  // namespace glimmet
