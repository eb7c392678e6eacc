#pragma once

#include <QIcon>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/PlatformCapabilities.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/SingleInstanceChannel.h"
#include "app/platform/SingleInstanceLock.h"
#include "app/platform/TrayIcon.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/linux/LinuxCapabilities.h"

namespace glimmet {

// Builds every port of the program from its Linux backend and answers what Linux can do. Apart
// from main(), the only code that names the backends. Build it once the QApplication exists: the
// scheduler, the tray icon and the D-Bus channel need its event loop.
class LinuxPlatform final : public PlatformCapabilities {
  public:
    // `settingsFolder` holds the user defaults and the instance lock; it is created private
    // (mode 0700) when missing.
    explicit LinuxPlatform(std::filesystem::path settingsFolder,
                           LinuxCapabilities::Session session = LinuxCapabilities::Session::current());

    // Why the program cannot run on this desktop (no X display), or nothing.
    static std::optional<std::string> unavailableReason();

    bool supports(Capability capability) const override;

    const std::filesystem::path& settingsFolder() const { return settingsFolder_; }

    // One of each for the whole run.
    const std::shared_ptr<Scheduler>& scheduler() const { return scheduler_; }
    const std::shared_ptr<UserDefaults>& userDefaults() const { return userDefaults_; }

    // New ports, owned by the caller.
    std::shared_ptr<SerialQueue> makeSerialQueue(std::string label) const;
    std::unique_ptr<SingleInstanceChannel> makeSingleInstanceChannel() const;
    std::unique_ptr<SingleInstanceLock> makeInstanceLock() const;
    std::unique_ptr<TrayIcon> makeTrayIcon(const QIcon& icon) const;

  private:
    const std::filesystem::path settingsFolder_;
    const LinuxCapabilities::Session session_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<UserDefaults> userDefaults_;
};

}  // namespace glimmet
