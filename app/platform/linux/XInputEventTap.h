#pragma once

#include <memory>

#include "app/platform/InputEventTap.h"
#include "app/platform/linux/SyntheticKeyLedger.h"

namespace glimmet {

// The input listener on X11: XInput2 raw button and key events of every master device, read on
// an X connection of its own; the position by XQueryPointer, the modifiers from the raw key
// stream itself (in order with the buttons), click counts computed here. Never grabs anything. Key codes are
// never logged.
class XInputEventTap final : public InputEventTap {
  public:
    explicit XInputEventTap(std::shared_ptr<SyntheticKeyLedger> ledger);
    ~XInputEventTap() override;

    bool startMain(Handler handler) override;
    bool startScroll(Handler handler) override;
    void setScrollEnabled(bool enabled) override;
    void stop() override;

  private:
    struct Connection;
    void readEvents();
    ScreenPoint pointerLocation() const;

    std::shared_ptr<SyntheticKeyLedger> ledger_;
    std::unique_ptr<Connection> connection_;
    Handler main_;
    Handler scroll_;
    bool scrollEnabled_ = false;
};

}  // namespace glimmet
