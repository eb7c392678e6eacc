#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Scheduler.h"
#include "core/text/DetectedColor.h"

namespace glimmet {

// The colour swatch body: a large swatch with the hex code and a dark or light badge, then one
// row per notation (HEX, RGB, HSL) that copies its value when clicked and shows for 1.1 s a
// checkmark, or a warning and "复制失败" when the clipboard refused the value. Main thread only.
class BubbleColorSwatchView final : public QWidget {
  public:
    // True when the clipboard took the value.
    using CopyValue = std::function<bool(const std::string&)>;

    struct Row {
        std::string label;
        std::string value;
        bool operator==(const Row&) const = default;
    };

    static constexpr std::chrono::milliseconds copiedFeedbackDuration{1100};
    // A colour of at most this relative luminance counts as dark.
    static constexpr double darkLuminanceLimit = 0.42;

    BubbleColorSwatchView(DetectedColor color, bool isDarkScheme, CopyValue onCopyValue, Scheduler& scheduler,
                          QWidget* parent = nullptr);
    ~BubbleColorSwatchView() override;

    static std::vector<Row> rows(const DetectedColor& color);
    static bool isDarkColor(const DetectedColor& color);

    const DetectedColor& color() const { return color_; }
    const std::optional<std::string>& copiedFormat() const { return copiedFormat_; }
    // The row whose copy the clipboard refused, while it says so.
    const std::optional<std::string>& failedFormat() const { return failedFormat_; }
    // The badge text for the interface language.
    QString badgeText() const;
    // Where row `index` takes clicks, in this widget's coordinates.
    QRectF rowRect(int index) const;
    QRectF swatchRect() const;

    void setDarkScheme(bool isDark);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void copyRow(int index);
    double rowHeight() const;

    DetectedColor color_;
    bool isDarkScheme_;
    CopyValue onCopyValue_;
    Scheduler& scheduler_;
    std::vector<Row> rows_;
    std::optional<std::string> copiedFormat_;
    std::optional<std::string> failedFormat_;
    std::optional<int> pressedRow_;
    std::vector<std::unique_ptr<ScheduledCall>> resetTasks_;
};

}  // namespace glimmet
