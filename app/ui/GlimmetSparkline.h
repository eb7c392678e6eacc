#pragma once

#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace glimmet {

// A small area chart of recent activity: a line through the samples over a faint accent fill.
class GlimmetSparkline final : public QWidget {
  public:
    static constexpr int minimumHeight = 48;

    // Where the line runs in a canvas of `width` × `height`; empty when it is too small to draw.
    struct Geometry {
        std::vector<QPointF> points;
        double baseline = 0;
    };
    static Geometry geometry(const std::vector<std::int64_t>& samples, double width, double height);

    explicit GlimmetSparkline(std::vector<std::int64_t> samples = {}, QWidget* parent = nullptr);

    void setSamples(std::vector<std::int64_t> samples);
    const std::vector<std::int64_t>& samples() const { return samples_; }
    QSize sizeHint() const override { return {160, minimumHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::int64_t> samples_;
};

}  // namespace glimmet
