#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/GlimmetApplication.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/main/SettingsTestEngines.h"
#include "app/platform/linux/CleanFilePageRelease.h"
#include "app/ui/UiFontResolution.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

// The program's wiring: every port and service of the application, built from the Linux
// platform. main() builds the program with it, and so do the desktop tests that run the program
// in their own process. Declare it before the application: the services it builds with the
// coordinator must outlive the coordinator.
class GlimmetProgram {
  public:
    GlimmetProgram(LinuxPlatform& platform, std::filesystem::path configFile,
                   std::map<std::string, std::string> environment);
    ~GlimmetProgram();
    GlimmetProgram(const GlimmetProgram&) = delete;
    GlimmetProgram& operator=(const GlimmetProgram&) = delete;

    // Each line of the diagnostic log as it is written.
    std::function<void(const MemoryLogRing::LogEntry&)> onLog;

    // The application's ports; its coordinator and the desktop services are built when the
    // application knows it is the only instance.
    GlimmetApplication::Ports ports(const QIcon& trayIcon);

    // Once windows have let go of what they held: the toolkit's image cache is emptied and the
    // allocator's free pages go back to the system.
    static void releaseFreeMemory();
    // The same once the main window closed, with the main thread's font engines and the glyphs they
    // drew: the pages filled them with every size and weight of the interface. A font in use finds
    // its engine again when it next draws (the capsule's at the next press, as it is drawn ahead).
    static void releaseClosedWindowMemory();

  private:
    LinuxPlatform& platform_;
    const std::filesystem::path configFile_;
    const std::map<std::string, std::string> environment_;
    // The one catalogue of installed applications: the capture, the executors and the pages ask it,
    // so the desktop's entries are read once. Before the desktop, which uses it until it goes.
    std::shared_ptr<ApplicationCatalogue> catalogue_;
    std::optional<LinuxDesktop> desktop_;
    std::optional<SettingsTestEngines> settingsEngines_;
    std::optional<CleanFilePageRelease> cleanPages_;
    std::shared_ptr<SerialQueue> analysisWarmup_;
    std::optional<UiFontResolution> fontResolution_;
};

}  // namespace glimmet
