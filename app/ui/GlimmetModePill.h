#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/GlimmetStateAnimation.h"

namespace glimmet {

// The drawing and hit-testing of a segmented choice between a few titled options: a capsule
// track with the selected segment raised on a surface capsule that slides to a new selection.
class GlimmetModePillBase : public QWidget {
    Q_OBJECT

  public:
    static constexpr double segmentMinWidth = 66;
    static constexpr double segmentHeight = 26;
    static constexpr double segmentHorizontalPadding = 12;
    static constexpr double segmentSpacing = 2;
    static constexpr double trackPadding = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    int selectedIndex() const { return selectedIndex_; }
    int segmentCount() const { return static_cast<int>(titles_.size()); }
    const QString& segmentTitle(int index) const { return titles_.at(static_cast<std::size_t>(index)); }
    // The rectangle of a segment in widget coordinates.
    QRectF segmentRect(int index) const;
    bool isAnimating() const { return slide_.isRunning(); }
    // A click on the selected segment chooses it again (for a selection that stands for several
    // stored values, so that choosing it stores the one it names).
    void setReportsReselection(bool reports) { reportsReselection_ = reports; }

  protected:
    explicit GlimmetModePillBase(QWidget* parent);

    void setTitles(std::vector<QString> titles);
    void showSelectedIndex(int index);
    // A click on a segment that is not the selected one.
    virtual void choose(int index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int segmentAt(QPointF point) const;
    double segmentWidth(int index) const;

    std::vector<QString> titles_;
    int selectedIndex_ = -1;
    bool reportsReselection_ = false;
    int pressedIndex_ = -1;
    // Slides the selection capsule from `slideFrom_` (0) to the selected segment (1).
    GlimmetStateAnimation slide_;
    QRectF slideFrom_;
};

// A segmented choice over `Option`s told apart by equality. With `setOnChange` alone the pill
// keeps the selection itself and reports each change (the binding form); with an `onSelect`
// function it only reports the chosen option and shows whatever the caller passes back through
// `setSelection`. A click on the selected segment does nothing.
template <typename Option>
class GlimmetModePill final : public GlimmetModePillBase {
  public:
    using Label = std::function<QString(const Option&)>;

    GlimmetModePill(std::vector<Option> options, Option selection, Label label, QWidget* parent = nullptr)
        : GlimmetModePillBase(parent), options_(std::move(options)), selection_(std::move(selection)) {
        std::vector<QString> titles;
        titles.reserve(options_.size());
        for (const Option& option : options_) {
            titles.push_back(label(option));
        }
        setTitles(std::move(titles));
        showSelectedIndex(indexOf(selection_));
    }

    GlimmetModePill(std::vector<Option> options, Option selection, Label label,
                    std::function<void(const Option&)> onSelect, QWidget* parent = nullptr)
        : GlimmetModePill(std::move(options), std::move(selection), std::move(label), parent) {
        onSelect_ = std::move(onSelect);
    }

    const Option& selection() const { return selection_; }
    void setSelection(Option selection) {
        selection_ = std::move(selection);
        showSelectedIndex(indexOf(selection_));
    }
    // Binding form: called after the pill changed its own selection.
    void setOnChange(std::function<void(const Option&)> onChange) { onChange_ = std::move(onChange); }

  protected:
    void choose(int index) override {
        const Option& chosen = options_[static_cast<std::size_t>(index)];
        if (onSelect_) {
            onSelect_(chosen);
            return;
        }
        setSelection(chosen);
        if (onChange_) {
            onChange_(selection_);
        }
    }

  private:
    int indexOf(const Option& option) const {
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i] == option) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::vector<Option> options_;
    Option selection_;
    std::function<void(const Option&)> onSelect_;
    std::function<void(const Option&)> onChange_;
};

}  // namespace glimmet
