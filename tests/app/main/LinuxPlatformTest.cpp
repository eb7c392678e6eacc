#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/main/LinuxPlatform.h"
#include "app/platform/linux/ChildSpawner.h"
#include "app/platform/linux/InstanceLock.h"
#include "app/platform/linux/ThreadLatency.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/support/ThreadScheduling.h"

namespace glimmet {
namespace {

class LinuxPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-platform-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
};

TEST_F(LinuxPlatformTest, PortsShareThePrivateSettingsFolder) {
    const auto folder = root / "config" / "Glimmet";
    {
        const LinuxPlatform platform(folder, LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        platform.userDefaults()->setString("glimmet.language", "en");
        const auto lock = platform.makeInstanceLock();
        ASSERT_EQ(lock->acquire(), SingleInstanceLock::Result::acquired);
        InstanceLock other(folder / "glimmet.lock");
        EXPECT_EQ(other.acquire(), SingleInstanceLock::Result::heldElsewhere);
        EXPECT_NE(platform.scheduler(), nullptr);
    }
    const LinuxPlatform again(folder, LinuxCapabilities::Session{});
    EXPECT_EQ(again.userDefaults()->string("glimmet.language"), "en");
}

TEST_F(LinuxPlatformTest, LaunchAtLoginIsAnAutostartEntryBesideTheSettingsFolder) {
    const LinuxPlatform platform(root / "config" / "Glimmet",
                                 LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
    const auto loginItem = platform.makeLoginItemService();
    loginItem->registerApp();
    EXPECT_TRUE(std::filesystem::exists(root / "config" / "autostart" / "glimmet.desktop"));
    EXPECT_EQ(loginItem->status(), LoginItemService::Status::enabled);
    EXPECT_FALSE(platform.makeRemindersAccess()->hasFullAccess());
    EXPECT_FALSE(platform.makeSystemSettingsPanes()->open(SystemSettingsPane::accessibility));
}

TEST_F(LinuxPlatformTest, LanguageToolsRecogniseAndApertiumTranslatesOnDevice) {
    const LinuxPlatform platform(root, LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
    EXPECT_EQ(platform.makeLanguageRecognizer()->dominantLanguage(
                  "Le chat dort sur le canapé pendant que les enfants jouent dans le jardin."),
              std::optional<std::string>("fr"));
    const auto onDevice =
        platform.makeOnDeviceTranslation(std::make_shared<ThreadSerialQueue>("test.engine"));
    // scripts/deps installs apertium: direct sessions per installed pair, never a host window.
    EXPECT_EQ(onDevice->unavailableReason(), std::nullopt);
    EXPECT_TRUE(onDevice->supportsDirectSessions());
    EXPECT_FALSE(onDevice->hostsSessions());
    EXPECT_EQ(onDevice->makeFallbackHost({}, nullptr), nullptr);
    EXPECT_EQ(onDevice->languagePackPackage("en", "es"), "apertium-eng-spa");
    EXPECT_TRUE(platform.supports(Capability::onDeviceTranslation));
}

TEST_F(LinuxPlatformTest, AnswersForTheSessionItWasGiven) {
    const LinuxPlatform wayland(root, LinuxCapabilities::Session{"wayland", "wayland-0", std::nullopt});
    const LinuxPlatform x11(root, LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
    EXPECT_FALSE(wayland.supports(Capability::globalInput));
    EXPECT_TRUE(x11.supports(Capability::globalInput));
    // Reminders wait for the task list service to answer; the first ask only starts that.
    EXPECT_FALSE(x11.supports(Capability::reminders));
    EXPECT_FALSE(x11.supports(Capability::appleScript));
    EXPECT_FALSE(x11.supports(Capability::shortcuts));
}

TEST_F(LinuxPlatformTest, BuildsTheFloatingPanelsPorts) {
    const LinuxPlatform platform(root, LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
    const auto screens = platform.makeScreenList();
    ASSERT_FALSE(screens->screens().empty());
    EXPECT_EQ(screens->mainScreenIndex(), 0u);
    // Without an X display (Qt's offscreen platform in tests) the hints are skipped quietly.
    platform.makeFloatingWindowSupport()->prepareFloatingWindow(0);
    // Speech connects only when something is read aloud, so building it starts nothing.
    EXPECT_NE(platform.makeSpeechSynthesizer(), nullptr);
}

// What the kernel reports of the calling thread: its nice value and its slice in nanoseconds
// (sched_attr's runtime).
struct Scheduling {
    int nice = 0;
    std::uint64_t slice = 0;
};

Scheduling schedulingOfThisThread() {
    const pid_t thread = rig::currentThreadId();
    return {rig::niceOf(thread), rig::sliceOf(thread)};
}

// A queue's thread starts with its first job. When that job comes from a thread that yields to
// input, the queue (and every thread and child it starts) still runs at the program's priority,
// and an input queue still gets its short slice.
TEST_F(LinuxPlatformTest, AQueueFirstUsedFromAThreadThatYieldsRunsAtTheProgramsPriority) {
    const Scheduling program = schedulingOfThisThread();
    ASSERT_LT(program.nice, ThreadLatency::backgroundNice) << "the test runs at a background priority";
    ChildSpawner::startWithTheProgram();
    // The slices of threads at the program's priority: one that asks for a short slice (the default
    // on a kernel that ignores the request) and one that does not.
    Scheduling asking;
    Scheduling plain;
    std::thread([&asking] {
        ThreadLatency::askForCurrentThread();
        asking = schedulingOfThisThread();
    }).join();
    std::thread([&plain] { plain = schedulingOfThisThread(); }).join();

    const LinuxPlatform platform(root, LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
    struct Case {
        const char* name;
        std::shared_ptr<SerialQueue> queue;
        std::uint64_t slice;
    };
    const std::vector<Case> cases{
        {"serial", platform.makeSerialQueue("test.serial"), plain.slice},
        {"input", platform.makeInputQueue("test.input"), asking.slice},
    };
    for (const Case& c : cases) {
        std::promise<Scheduling> seen;
        int posterNice = 0;
        std::thread([&] {
            ASSERT_TRUE(ThreadLatency::yieldForCurrentThread());
            posterNice = schedulingOfThisThread().nice;
            c.queue->async([&seen] { seen.set_value(schedulingOfThisThread()); });
        }).join();
        ASSERT_EQ(posterNice, ThreadLatency::backgroundNice) << c.name;
        const Scheduling worker = seen.get_future().get();
        EXPECT_EQ(worker.nice, program.nice) << c.name << ": the queue took its first poster's priority";
        EXPECT_EQ(worker.slice, c.slice) << c.name;
    }
}

}  // namespace
}  // namespace glimmet
