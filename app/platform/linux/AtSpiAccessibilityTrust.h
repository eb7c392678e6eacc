#pragma once

#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/platform/AccessibilityTrust.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/linux/LinuxCapabilities.h"

class QDBusPendingCallWatcher;

namespace glimmet {

class AtSpiStatusListener;

// Trusted when the AT-SPI bus answers on the session bus with org.a11y.Status.IsEnabled set, the
// X server offers XInput2, XTEST and XFIXES, and the session is not Wayland (where other
// programs' input and selections are out of reach). The prompt sets IsEnabled; never the
// screen-reader flag. Once granted, the first check of each run sets IsEnabled again: many
// programs join AT-SPI only when it is on as they start, and the flag does not survive every
// desktop's restart. Every call to the bus is asynchronous with a time limit, so a hung
// accessibility bus never holds the main thread; PropertiesChanged of the bus starts a new check.
class AtSpiAccessibilityTrust final : public AccessibilityTrust {
  public:
    // The user defaults remember the grant.
    static constexpr std::string_view grantedDefaultsKey = "glimmet.accessibilityGranted";
    static constexpr int callTimeoutMs = 2000;

    AtSpiAccessibilityTrust(LinuxCapabilities::Session session, std::shared_ptr<UserDefaults> defaults);

    ~AtSpiAccessibilityTrust() override;
    AtSpiAccessibilityTrust(const AtSpiAccessibilityTrust&) = delete;
    AtSpiAccessibilityTrust& operator=(const AtSpiAccessibilityTrust&) = delete;

    void checkTrusted(Answer done) override;
    void prompt(Answer done) override;
    void watch(Answer changed) override;
    bool blockedBySession() const override;

  private:
    using Reply = std::function<void(const QDBusMessage& reply)>;

    bool extensionsPresent();
    bool usable();
    void send(const QDBusMessage& message, Reply then);
    void later(std::function<void()> step);
    void askEnabled(bool renew);
    void finishCheck(bool trusted);
    void checkForListener();

    const LinuxCapabilities::Session session_;
    const std::shared_ptr<UserDefaults> defaults_;
    std::optional<bool> extensionsPresent_;
    bool grantRenewed_ = false;
    bool checking_ = false;
    // Answered by the running check, and by the one after it.
    std::vector<Answer> waiting_;
    std::vector<Answer> queued_;
    Answer listener_;
    std::unique_ptr<AtSpiStatusListener> statusListener_;
    // The calls on the way; each goes once its answer was handed on.
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> calls_;
    // Answers go through the event loop, never from inside a D-Bus watcher's own signal; they
    // die with this object.
    QObject context_;
};

}  // namespace glimmet
