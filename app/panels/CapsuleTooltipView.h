#pragma once

#include <QWidget>
#include <string>

#include "app/models/CapsuleTooltipState.h"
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

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CapsuleTooltipState& state_;
    CapsuleDisplayMode displayMode_ = CapsuleDisplayMode::iconAndText;
};

}  // namespace glimmet
