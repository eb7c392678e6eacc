#include <gtest/gtest.h>

#include "app/capture/DesktopCaptureEnvironment.h"
#include "app/platform/fake/FakeAccessibility.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

constexpr std::int32_t onTheBusPID = 210;
constexpr std::int32_t offTheBusPID = 211;

class DesktopCaptureEnvironmentTest : public ::testing::Test {
  protected:
    DesktopCaptureEnvironmentTest() { accessibility.addApplication(onTheBusPID); }

    DesktopCaptureEnvironment environment(DesktopCaptureEnvironment::WindowSide windows = {}) {
        return DesktopCaptureEnvironment(reader, domains, accessibility, catalogue, std::move(windows));
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeApplicationCatalogue catalogue;
    VirtualScheduler clock;
    InlineSerialQueue queue;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    AtSpiSelectionReader reader{accessibility, workspace, screenHeight, clock};
    BrowserDomainReader domains{accessibility, clock, queue, 1};
};

// Off the bus only when the bus says so: a registry that ran out or failed may hide a program that
// is on it, whose focus then goes undescribed and gets no synthetic key.
TEST_F(DesktopCaptureEnvironmentTest, AProgramIsOffTheBusOnlyWhenTheBusSaysSo) {
    const struct {
        const char* name;
        std::int32_t pid;
        bool registrySilent;
        bool reachable;
    } cases[] = {
        {"on the bus", onTheBusPID, false, true},
        {"off the bus", offTheBusPID, false, false},
        {"the registry did not answer", offTheBusPID, true, true},
    };
    auto capture = environment();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accessibility.registrySilent = c.registrySilent;
        EXPECT_EQ(capture.canReachApplication(c.pid), c.reachable);
    }
}

TEST_F(DesktopCaptureEnvironmentTest, OnlyAGtkOrQtProgramOffChromiumsEngineClaimsEverySelection) {
    const struct {
        const char* name;
        std::optional<ProcessToolkits> toolkits;
        bool claims;
    } cases[] = {
        {"GTK or Qt", ProcessToolkits{true, false}, true},
        {"a browser or Electron program", ProcessToolkits{true, true}, false},
        {"Tk, Motif, Wine or Java", ProcessToolkits{false, false}, false},
        {"a process that cannot be identified", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> asked;
        DesktopCaptureEnvironment::WindowSide windows;
        windows.processToolkits = [&](std::int32_t pid) {
            asked.push_back(pid);
            return c.toolkits;
        };
        auto capture = environment(std::move(windows));
        EXPECT_EQ(capture.claimsEverySelection(onTheBusPID), c.claims);
        EXPECT_EQ(asked, std::vector<std::int32_t>{onTheBusPID});
    }
    EXPECT_FALSE(environment().claimsEverySelection(onTheBusPID)) << "no probe: not known";
}

}  // namespace
}  // namespace glimmet
