/*
 * Checks how running clipboard managers are found: a DISPLAY value is cut down to its display, and
 * a process folder is searched for the wanted names on that display. The search runs on a
 * temporary folder laid out like /proc, which the probe takes as its root.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "app/platform/linux/DesktopClipboardManagerProbe.h"

namespace glimmet {
namespace {

TEST(DesktopClipboardManagerProbeTest, ADisplayIsNamedWithoutItsScreen) {
    const std::pair<std::string, std::string> cases[] = {
        {":0", ":0"}, {":0.0", ":0"}, {"unix:1.2", ":1"}, {"localhost:10.0", "localhost:10"}, {"", ""},
    };
    for (const auto& [value, display] : cases) {
        EXPECT_EQ(DesktopClipboardManagerProbe::displayOf(value), display) << value;
    }
}

// A manager counts only on this program's display: one of a second session or of a nested server
// keeps no history of this clipboard, and one without a display watches none.
TEST(DesktopClipboardManagerProbeTest, OnlyProcessesOnThisDisplayCount) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const std::filesystem::path root = proc.path().toStdString();
    // Like the kernel, ends `comm` with a newline and leaves `environ` as raw bytes.
    const auto process = [&](const std::string& pid, const std::string& comm,
                             const std::string& environment) {
        std::filesystem::create_directories(root / pid);
        std::ofstream(root / pid / "comm") << comm << "\n";
        std::ofstream(root / pid / "environ", std::ios::binary) << environment;
    };
    using namespace std::string_literals;
    // The `s` suffix keeps the NULs that separate the variables; a plain C string would end after
    // HOME. Display `:5.0` counts as `:5`.
    process("101", "copyq", "HOME=/home/someone\0DISPLAY=:5.0\0"s);
    process("102", "parcellite", "DISPLAY=:7\0"s);
    process("103", "clipit", "HOME=/home/someone\0"s);
    process("104", "diodon", "DISPLAY=:5\0"s);
    process("105", "xterm", "DISPLAY=:5\0"s);
    // Its folder name is no process id, as with /proc/self, so copyq is expected once.
    process("self", "copyq", "DISPLAY=:5\0"s);
    std::filesystem::create_directories(root / "sys");

    DesktopClipboardManagerProbe probe(":5", root);
    auto found = probe.runningOf({"copyq", "parcellite", "clipit", "diodon"});
    // Folders are listed in no fixed order.
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<std::string>{"copyq", "diodon"}));
    EXPECT_TRUE(probe.runningOf({"klipper"}).empty());
}

}  // namespace
}  // namespace glimmet
