#pragma once

#include <string>

#include "app/models/ControlSurface.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The settings section that picks the capsule's skin, button style, size and side over a live
// preview of sample actions. Every choice writes its one field at once.
class CapsuleAppearanceSection final : public RebuildingView {
  public:
    explicit CapsuleAppearanceSection(ControlSurface& surface, QWidget* parent = nullptr);

    // The labels of the section, in the configured language.
    static std::string skinLabel(CapsuleSkin skin, bool isChineseUI);
    static std::string displayStyleLabel(CapsuleDisplayMode mode, bool isChineseUI);
    static std::string sizeLabel(CapsuleSize size, bool isChineseUI);
    static std::string positionLabel(CapsulePosition position, bool isChineseUI);
    // The display styles in the order the pill lists them.
    static const std::vector<CapsuleDisplayMode>& displayStyleOrder();

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    template <typename Value>
    void write(Value AppConfig::*field, Value value);

    ControlSurface& surface_;
};

}  // namespace glimmet
