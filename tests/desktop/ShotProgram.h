// The program on its coordinator with stand-ins for the system, for the screenshot programs: what
// the windows show comes from the coordinator as the program runs it, and the stand-ins play what
// the desktop would do (a selection captured, the frontmost application, the accessibility grant).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ConfigStoreAdapter.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/FakePlatformCapabilities.h"
#include "app/platform/fake/FakeRemindersStore.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/coordinator/CoordinatorFakes.h"

namespace glimmet::shots {

class ShotProgram {
  public:
    struct Options {
        // The process environment the updater reads (its feed address, its cache folder).
        std::map<std::string, std::string> environment = {};
        // What the local dictionary server answers; none: it counts as running.
        std::optional<DictionaryLookup::ServerState> dictionaryServer = std::nullopt;
        // A task list service that answers, with access granted.
        bool taskLists = false;
    };

    ShotProgram(const std::filesystem::path& configFile, Options options) {
        auto capture = std::make_unique<testing_support::FakeSelectionCapture>();
        capture_ = capture.get();
        auto trust = std::make_unique<FakeAccessibilityTrust>();
        trust_ = trust.get();
        AppCoordinator::Services services{
            .configStore = std::make_shared<ConfigStoreAdapter>(configFile),
            .scheduler = scheduler_,
            .configIOQueue = configQueue_,
            .userDefaults = defaults_,
            .updateQueue = updateQueue_,
            .environment = std::move(options.environment),
            .permissions = {std::move(trust), std::make_unique<FakeRemindersAccess>(),
                            std::make_unique<FakeLoginItemService>(),
                            std::make_unique<FakeSystemSettingsPanes>()},
        };
        services.makeSelectionCapture = [&capture](std::function<AppConfig()>, MemoryLogRing&) {
            return std::move(capture);
        };
        // What Linux cannot run.
        capabilities_.missing = {Capability::appleScript, Capability::shortcuts};
        services.capabilities = &capabilities_;
        if (const auto server = options.dictionaryServer) {
            services.askDictionaryServer = [server = *server](auto answer) { answer(server); };
        }
        coordinator_ = std::make_unique<AppCoordinator>(std::move(services));
        coordinator_->start();
        surface_ = std::make_unique<CoordinatorControlSurface>(*coordinator_, *scheduler_);
        if (options.taskLists) {
            auto store = std::make_shared<FakeRemindersStore>();
            store->status = RemindersStore::Authorization::fullAccess;
            ActionsPageServices services;
            services.reminders = std::move(store);
            surface_->setActionsPageServices(std::move(services));
        }
    }
    ~ShotProgram() {
        surface_.reset();
        coordinator_->stop();
    }
    ShotProgram(const ShotProgram&) = delete;
    ShotProgram& operator=(const ShotProgram&) = delete;

    AppCoordinator& coordinator() { return *coordinator_; }
    CoordinatorControlSurface& surface() { return *surface_; }
    VirtualScheduler& scheduler() { return *scheduler_; }
    ManualSerialQueue& configQueue() { return *configQueue_; }
    ManualSerialQueue& updateQueue() { return *updateQueue_; }
    // What the desktop would report through the capture.
    testing_support::FakeSelectionCapture& capture() { return *capture_; }
    FakeAccessibilityTrust& trust() { return *trust_; }

  private:
    std::shared_ptr<VirtualScheduler> scheduler_ = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> configQueue_ = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<ManualSerialQueue> updateQueue_ = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<MemoryUserDefaults> defaults_ = std::make_shared<MemoryUserDefaults>();
    FakePlatformCapabilities capabilities_;
    testing_support::FakeSelectionCapture* capture_ = nullptr;
    FakeAccessibilityTrust* trust_ = nullptr;
    std::unique_ptr<AppCoordinator> coordinator_;
    std::unique_ptr<CoordinatorControlSurface> surface_;
};

}  // namespace glimmet::shots
