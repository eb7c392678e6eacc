#include "app/main/LinuxPlatform.h"

#include "app/platform/linux/DBusSingleInstanceChannel.h"
#include "app/platform/linux/InstanceLock.h"
#include "app/platform/linux/QSettingsUserDefaults.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtTrayIcon.h"
#include "app/platform/linux/SettingsFolder.h"
#include "app/platform/linux/XDisplay.h"

namespace glimmet {

LinuxPlatform::LinuxPlatform(std::filesystem::path settingsFolder, LinuxCapabilities::Session session)
    : settingsFolder_(std::move(settingsFolder)), session_(std::move(session)) {
    SettingsFolder::ensureExists(settingsFolder_);
    scheduler_ = std::make_shared<QtScheduler>();
    userDefaults_ = std::make_shared<QSettingsUserDefaults>(settingsFolder_ / "defaults.ini");
}

std::optional<std::string> LinuxPlatform::unavailableReason() {
    return XDisplay::unavailableReason();
}

bool LinuxPlatform::supports(Capability capability) const {
    return LinuxCapabilities::supports(capability, session_);
}

std::shared_ptr<SerialQueue> LinuxPlatform::makeSerialQueue(std::string label) const {
    return std::make_shared<ThreadSerialQueue>(std::move(label));
}

std::unique_ptr<SingleInstanceChannel> LinuxPlatform::makeSingleInstanceChannel() const {
    return std::make_unique<DBusSingleInstanceChannel>();
}

std::unique_ptr<SingleInstanceLock> LinuxPlatform::makeInstanceLock() const {
    return std::make_unique<InstanceLock>(settingsFolder_ / "glimmet.lock");
}

std::unique_ptr<TrayIcon> LinuxPlatform::makeTrayIcon(const QIcon& icon) const {
    return std::make_unique<QtTrayIcon>(icon);
}

}  // namespace glimmet
