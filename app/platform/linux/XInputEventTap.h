#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/platform/InputEventTap.h"
#include "app/platform/linux/SyntheticKeyLedger.h"

namespace glimmet {

// The input listener on X11: the buttons from the server's own record of them (RECORD), each with
// the pointer's position and modifiers at the press, and XInput2 raw key events of every master
// device (which tell this program's synthetic keys by their device), each on an X connection of
// its own; the modifiers of keys from the raw key stream itself, click counts computed here.
// Without RECORD, raw buttons with the position read on arrival. Never grabs anything. Key codes
// are never logged.
class XInputEventTap final : public InputEventTap {
  public:
    explicit XInputEventTap(std::shared_ptr<SyntheticKeyLedger> ledger);
    ~XInputEventTap() override;

    bool startMain(Handler handler) override;
    bool startScroll(Handler handler) override;
    void setScrollEnabled(bool enabled) override;
    void setKeysEnabled(bool enabled) override;
    void stop() override;

  private:
    struct Connection;
    static bool selectRawEvents(Connection& connection, bool keys);
    void readEvents();
    void readButtons();
    // `flags` none: the modifiers held by the key stream.
    void handleButton(bool press, int button, ScreenPoint location, std::optional<std::uint64_t> flags,
                      std::uint32_t serverTime, std::chrono::steady_clock::time_point seenAt);
    ScreenPoint pointerLocation() const;

    std::shared_ptr<SyntheticKeyLedger> ledger_;
    std::unique_ptr<Connection> connection_;
    Handler main_;
    Handler scroll_;
    bool scrollEnabled_ = false;
    bool keysEnabled_ = true;
};

}  // namespace glimmet
