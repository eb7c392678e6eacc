/*
 * Checks three questions the capture code asks about a program: whether it can be reached over
 * accessibility, which toolkits it runs on, and whether its desktop entry makes it a terminal.
 * Each answer has a case for missing knowledge, and the tests fix which way that falls: a silent
 * registry counts as reachable, while an unidentified process or an unknown entry claims nothing.
 * The environment is assembled from fakes, and the window side is passed in by each test.
 */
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
    // Only the first process is registered; the second exists as a bare number, which is what
    // being off the bus means here.
    DesktopCaptureEnvironmentTest() { accessibility.addApplication(onTheBusPID); }

    // Builds a new environment for each call so that a test can supply its own window side. The
    // default one has no process probe.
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
        // The environment is made once, before the loop, so the registry must be consulted at each
        // question. The second and third rows use the same process and differ only in this flag,
        // which turns "not reachable" into "reachable".
        accessibility.registrySilent = c.registrySilent;
        EXPECT_EQ(capture.canReachApplication(c.pid), c.reachable);
    }
}

TEST_F(DesktopCaptureEnvironmentTest, OnlyAGtkOrQtProgramOffChromiumsEngineClaimsEverySelection) {
    const struct {
        const char* name;
        // The first flag stands for GTK or Qt, the second for Chromium's engine. A claim needs the
        // first without the second, so {true, true} gives false.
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
        // The probe notes each process it is asked about. It refers to variables of this loop
        // pass, and the environment that holds it ends with the same pass.
        windows.processFacts = [&](std::int32_t pid) -> std::optional<ProcessFacts> {
            asked.push_back(pid);
            if (!c.toolkits) {
                return std::nullopt;
            }
            return ProcessFacts{*c.toolkits, {"editor"}};
        };
        auto capture = environment(std::move(windows));
        const auto facts = capture.processFacts(onTheBusPID);
        // Missing facts count as no claim, so an unidentified process is treated like a foreign
        // toolkit.
        EXPECT_EQ(facts && facts->toolkits.claimsEverySelection(), c.claims);
        // One question leads to exactly one probe, for the process that was passed in.
        EXPECT_EQ(asked, std::vector<std::int32_t>{onTheBusPID});
    }
    EXPECT_FALSE(environment().processFacts(onTheBusPID)) << "no probe: not known";
}

// The desktop's entries tell a terminal by its category, under any name the catalogue knows it by;
// no entry, or entries not read yet, tell nothing.
TEST_F(DesktopCaptureEnvironmentTest, ADesktopEntryInTheTerminalCategoryNamesATerminal) {
    // The two entries differ in their categories: only the first has "TerminalEmulator", and
    // "System" beside it does no harm.
    catalogue.entries = {
        DesktopEntry{"org.example.shell", "Shell", {"System", "TerminalEmulator"}, std::nullopt, "eshell"},
        DesktopEntry{"org.example.editor", "Editor", {"Utility"}, std::nullopt, "edit"},
    };
    auto capture = environment();
    // The identity may be the entry's identifier in any letter case or its last field, "eshell".
    // The editor is found but is no terminal, and an unknown or absent identity gives false as
    // well.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"org.example.shell", true},
        {"Org.Example.Shell", true},
        {"eshell", true},
        {"org.example.editor", false},
        {"unknown", false},
        {std::nullopt, false},
        {"", false},
    };
    for (const auto& [identity, terminal] : cases) {
        EXPECT_EQ(capture.hasTerminalEntry(identity), terminal) << identity.value_or("(none)");
    }
}

}  // namespace
}  // namespace glimmet
