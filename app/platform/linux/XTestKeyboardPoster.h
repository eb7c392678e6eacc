#pragma once

#include <memory>

#include "app/platform/KeyboardPoster.h"
#include "app/platform/linux/SyntheticKeyLedger.h"

namespace glimmet {

// Posts keystrokes through the XTEST extension on an X connection of its own and notes each
// posted key in the ledger the input listener reads.
class XTestKeyboardPoster final : public KeyboardPoster {
  public:
    explicit XTestKeyboardPoster(std::shared_ptr<SyntheticKeyLedger> ledger);
    ~XTestKeyboardPoster() override;

    bool postKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) override;
    bool postUnmarkedKeystroke(std::uint32_t keyCode, std::uint32_t modifiers) override;
    bool modifiersHeld() override;

  private:
    struct Connection;
    bool open();
    bool post(std::uint32_t keyCode, std::uint32_t modifiers, bool marked);

    std::shared_ptr<SyntheticKeyLedger> ledger_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace glimmet
