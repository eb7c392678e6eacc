#pragma once

#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>

#include "app/models/CapsuleTooltipState.h"
#include "core/actions/ActionBarPlan.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// The one-line slot beside the capsule: the hovered action's hint with its modifier chip, or the
// overflow button's text. Takes no clicks; repaints only itself on hover changes.
class CapsuleTooltipView final : public QWidget {
    Q_OBJECT

  public:
    CapsuleTooltipView(CapsuleTooltipState& state, QWidget* parent = nullptr);

    void setDisplayMode(CapsuleDisplayMode mode);

    // What the slot shows now: the hint text, the chip's key and label (empty without a chip).
    struct Shown {
        std::string text;
        std::string chipKey;
        std::string chipLabel;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown() const;
    // The hint text of a hovered action.
    static std::string hintText(const ActionDescriptor& action, CapsuleDisplayMode mode);
    // The widest plate a hint of `plan`'s actions takes, nothing cut: the slot is made that wide,
    // so that no hint is cut in any language or font.
    static double widestPlate(const ActionBarPlan& plan, CapsuleDisplayMode mode);
    // The hint's text as drawn, an ellipsis at its end where it had to be cut.
    QString shownText() const;
    // The plate the hint sits on, in the view's coordinates; none while nothing is shown.
    std::optional<QRectF> plate() const;
    // Without a compositor the plate casts no shadow and lies on an opaque ground.
    void setCompositing(bool compositing);

  signals:
    // What the slot shows changed, and with it the plate.
    void shownChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Layout;
    std::optional<Layout> layout() const;

    CapsuleTooltipState& state_;
    CapsuleDisplayMode displayMode_ = CapsuleDisplayMode::iconAndText;
    bool compositing_ = true;
};

}  // namespace glimmet
