#pragma once

namespace glimmet {

// The short tap that confirms an action that ended well. Desktops without one do nothing.
class HapticPerformer {
  public:
    virtual ~HapticPerformer() = default;
    virtual void performGeneric() = 0;
};

}  // namespace glimmet
