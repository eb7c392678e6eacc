#pragma once

#include "app/platform/ScreenList.h"

namespace glimmet {

// Qt's screens, primary first. Their geometry is in device-independent pixels with the origin at
// the top-left of the X root window; a y of Qt's becomes the primary screen's height minus it, as
// in the capture path.
class QtScreenList final : public ScreenList {
  public:
    std::vector<ScreenGeometry> screens() const override;
    std::optional<std::size_t> mainScreenIndex() const override;
    double primaryScreenHeight() const override;
};

}  // namespace glimmet
