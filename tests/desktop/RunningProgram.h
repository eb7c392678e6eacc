// The program as main() wires and starts it (LinuxPlatform, GlimmetProgram, GlimmetApplication), in
// the test's own process on the X server and session bus of run-under-xvfb, and ended as main()
// ends it. Its update feed points at a loopback port where nothing answers.
#pragma once

#include <QApplication>
#include <QIcon>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/main/GlimmetProgram.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/UserDefaults.h"

namespace glimmet::rig {

class RunningProgram {
  public:
    // Starts the program with its settings in `settingsFolder`, as `arguments` launch it; `launch`
    // holds what the start answered.
    explicit RunningProgram(const std::filesystem::path& settingsFolder,
                            const QStringList& arguments = {QStringLiteral("glimmet")})
        : platform_(std::make_unique<LinuxPlatform>(settingsFolder)) {
        setStandardUserDefaults(platform_->userDefaults());
        program_ = std::make_unique<GlimmetProgram>(
            *platform_, settingsFolder / "config.json",
            std::map<std::string, std::string>{{"GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json"}});
        application_ = std::make_unique<GlimmetApplication>(GlimmetApplication::parseArguments(arguments),
                                                            program_->ports(QIcon()));
        application_->requestQuit = [] {};
        launch = application_->finishLaunching();
    }

    ~RunningProgram() {
        application_->tearDown();
        // Pages the window let go are deleted later: while the program still runs, as it would.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        application_.reset();
        program_.reset();
        setStandardUserDefaults(nullptr);
        platform_.reset();
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    GlimmetApplication& application() const { return *application_; }
    AppCoordinator& coordinator() const { return *application_->coordinator(); }
    LinuxPlatform& platform() const { return *platform_; }

    // Whether a line of the program's log holds `part`, and how many do.
    std::size_t linesContaining(const std::string& part) const {
        const auto entries = coordinator().logRing().entries();
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.message.find(part) != std::string::npos;
        }));
    }
    bool logged(const std::string& part) const { return linesContaining(part) > 0; }

    // The program's log, for a test that failed.
    void printLog() const {
        if (application_->coordinator() == nullptr) {
            return;
        }
        for (const auto& entry : coordinator().logRing().entries()) {
            std::fprintf(stderr, "log: %s\n", entry.message.c_str());
        }
    }

    GlimmetApplication::Launch launch{};

  private:
    std::unique_ptr<LinuxPlatform> platform_;
    std::unique_ptr<GlimmetProgram> program_;
    std::unique_ptr<GlimmetApplication> application_;
};

}  // namespace glimmet::rig
