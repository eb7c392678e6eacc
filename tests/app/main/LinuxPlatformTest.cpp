#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/main/LinuxPlatform.h"
#include "app/platform/linux/InstanceLock.h"
#include "tests/app/QtApplicationEnvironment.h"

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

}  // namespace
}  // namespace glimmet
