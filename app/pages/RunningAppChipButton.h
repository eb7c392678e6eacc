#pragma once

#include <functional>

#include "app/models/RulesPageModel.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// One running application as a capsule chip: icon, name and a plus; clicking it runs `action`.
// The tooltip names the identity, never the display name.
class RunningAppChipButton final : public SurfaceRowButton {
  public:
    RunningAppChipButton(const RunningAppItem& app, const GlimmetTheme& theme, std::function<void()> action,
                         QWidget* parent = nullptr);
};

}  // namespace glimmet
