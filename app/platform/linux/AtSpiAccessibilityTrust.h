#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/linux/LinuxCapabilities.h"

namespace glimmet {

// Trusted when the AT-SPI bus answers on the session bus with org.a11y.Status.IsEnabled set, the
// X server offers XInput2, XTEST and XFIXES, and the session is not Wayland (where other
// programs' input and selections are out of reach). The prompt sets IsEnabled; never the
// screen-reader flag. Once granted, the first check of each run sets IsEnabled again: many
// programs join AT-SPI only when it is on as they start, and the flag does not survive every
// desktop's restart. `checkTrusted` asks the bus without blocking, so a hung accessibility bus
// cannot freeze the periodic check.
class AtSpiAccessibilityTrust final : public AccessibilityTrust {
  public:
    // The user defaults remember the grant.
    static constexpr std::string_view grantedDefaultsKey = "glimmet.accessibilityGranted";

    AtSpiAccessibilityTrust(LinuxCapabilities::Session session, std::shared_ptr<UserDefaults> defaults);

    ~AtSpiAccessibilityTrust() override;
    AtSpiAccessibilityTrust(const AtSpiAccessibilityTrust&) = delete;
    AtSpiAccessibilityTrust& operator=(const AtSpiAccessibilityTrust&) = delete;

    bool isTrusted() override;
    bool prompt() override;
    void checkTrusted(std::function<void(bool)> done) override;

  private:
    struct PendingCheck;
    void askEnabled();
    void answerLater(bool trusted);

    bool extensionsPresent();
    bool isEnabledOnTheBus();
    void setEnabledOnTheBus();

    const LinuxCapabilities::Session session_;
    const std::shared_ptr<UserDefaults> defaults_;
    std::optional<bool> extensionsPresent_;
    bool grantRenewed_ = false;
    std::vector<std::function<void(bool)>> waiting_;
    std::unique_ptr<PendingCheck> pending_;
    // Answers go through the event loop, never from inside a D-Bus watcher's own signal; they
    // die with this object.
    QObject context_;
};

}  // namespace glimmet
