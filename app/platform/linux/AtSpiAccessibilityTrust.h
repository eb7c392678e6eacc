#pragma once

#include <optional>

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/linux/LinuxCapabilities.h"

namespace glimmet {

// Trusted when the AT-SPI bus answers on the session bus with org.a11y.Status.IsEnabled set, the
// X server offers XInput2, XTEST and XFIXES, and the session is not Wayland (where other
// programs' input and selections are out of reach). The prompt sets IsEnabled; never the
// screen-reader flag.
class AtSpiAccessibilityTrust final : public AccessibilityTrust {
  public:
    explicit AtSpiAccessibilityTrust(
        LinuxCapabilities::Session session = LinuxCapabilities::Session::current())
        : session_(std::move(session)) {}

    bool isTrusted() override;
    bool prompt() override;

  private:
    bool extensionsPresent();

    const LinuxCapabilities::Session session_;
    std::optional<bool> extensionsPresent_;
};

}  // namespace glimmet
