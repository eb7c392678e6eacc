/*
 * Feeds hand-written text in the layout of a Linux /proc maps file to ProcMapsToolkits::fromMaps
 * and compares the flags it returns with those expected for known programs. The first test needs
 * no such program installed, since its input is plain text. The second asks an instance about
 * process ids that name no process and expects an empty answer.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/ProcMapsToolkits.h"

namespace glimmet {
namespace {

// Address range, permissions, offset, device and inode are the same in each line, so only the path
// can change a result. The closing newline lets two calls be joined with + into a map of two
// lines.
std::string mapsLine(const std::string& path) {
    return "7f1c2a000000-7f1c2a100000 r-xp 00000000 08:01 1234                       " + path + "\n";
}

TEST(ProcMapsToolkitsTest, TheMappedLibraryNamesTellTheToolkit) {
    const struct {
        const char* name;
        std::string maps;
        // Rows fill this by position, as {true, false}, or by member name; a member left out keeps
        // its default. LXTerminal's two lines, libgtk-3 and libvte, must set two flags together,
        // while Kate's single konsolepart.so sets terminalWidget without gtkOrQt.
        ProcessToolkits toolkits;
    } cases[] = {
        {"GTK 3", mapsLine("/usr/lib/x86_64-linux-gnu/libgtk-3.so.0.2406.32"), {true, false}},
        {"GTK 4", mapsLine("/usr/lib/x86_64-linux-gnu/libgtk-4.so.1.800.3"), {true, false}},
        {"Qt 5", mapsLine("/usr/lib/x86_64-linux-gnu/libQt5Gui.so.5.15.8"), {true, false}},
        {"Qt 6", mapsLine("/opt/qt/lib/libQt6Gui.so.6"), {true, false}},
        {"Chromium",
         mapsLine("/usr/lib/x86_64-linux-gnu/libgtk-3.so.0") + mapsLine("/usr/lib/chromium/resources.pak"),
         {true, true}},
        {"a CEF program", mapsLine("/opt/app/libcef.so") + mapsLine("/usr/lib/libgtk-3.so.0"), {true, true}},
        // Firefox's engine; LibreOffice merged or not, on whichever plugin; terminal widgets.
        {"Firefox",
         mapsLine("/usr/lib/firefox-esr/libxul.so") + mapsLine("/usr/lib/libgtk-3.so.0"),
         {.gtkOrQt = true, .gecko = true}},
        {"LibreOffice on X11",
         mapsLine("/usr/lib/libreoffice/program/libmergedlo.so"),
         {.libreOffice = true}},
        {"LibreOffice unmerged", mapsLine("/opt/lo/program/libvcllo.so"), {.libreOffice = true}},
        {"LXTerminal",
         mapsLine("/usr/lib/libgtk-3.so.0") + mapsLine("/usr/lib/libvte-2.91.so.0.7000.6"),
         {.gtkOrQt = true, .terminalWidget = true}},
        {"qterminal",
         mapsLine("/usr/lib/libQt5Gui.so.5") + mapsLine("/usr/lib/libqtermwidget5.so.1.2.0"),
         {.gtkOrQt = true, .terminalWidget = true}},
        {"Konsole",
         mapsLine("/usr/lib/libkonsoleprivate.so.22") + mapsLine("/usr/lib/libQt5Gui.so.5"),
         {.gtkOrQt = true, .terminalWidget = true}},
        {"Kate with its terminal panel",
         mapsLine("/usr/lib/qt5/plugins/kf5/parts/konsolepart.so"),
         {.terminalWidget = true}},
        {"Evolution on WebKitGTK",
         mapsLine("/usr/lib/libgtk-3.so.0") + mapsLine("/usr/lib/libwebkit2gtk-4.0.so.37"),
         {.gtkOrQt = true, .webKit = true}},
        {"GNOME Web on WebKitGTK 6", mapsLine("/usr/lib/libwebkitgtk-6.0.so.4"), {.webKit = true}},
        {"Qt WebKit", mapsLine("/usr/lib/libQt5WebKit.so.5"), {.webKit = true}},
        {"GTK 2 and Tk", mapsLine("/usr/lib/libgtk-x11-2.0.so.0") + mapsLine("/usr/lib/libtk8.6.so"), {}},
        {"Java", mapsLine("/usr/lib/jvm/java-17/lib/libawt_xawt.so"), {}},
        // Only a file's name counts, not a folder or an anonymous mapping's label.
        {"a folder named after a library", mapsLine("/home/u/libgtk-3.so/data.bin"), {}},
        {"anonymous mappings", "7f00-7f10 rw-p 00000000 00:00 0                          [heap]\n", {}},
        {"no line end", "7f00-7f10 r-xp 00000000 08:01 1 /usr/lib/libQt6Gui.so.6", {true, false}},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcMapsToolkits::fromMaps(c.maps), c.toolkits);
    }
}

// This test's own process is a local X client only under a display; without one nothing is read.
TEST(ProcMapsToolkitsTest, AProcessThatCannotBeIdentifiedTellsNothing) {
    ProcMapsToolkits probe;
    // Neither 0 nor a negative number is the id of a single process.
    EXPECT_FALSE(probe.toolkits(0));
    EXPECT_FALSE(probe.toolkits(-5));
    // Close below the largest 32-bit signed value, 2147483647, so it still fits a process id but
    // lies far above the ids Linux hands out.
    EXPECT_FALSE(probe.toolkits(2147483000)) << "no such process";
    EXPECT_FALSE(probe.facts(2147483000));
}

}  // namespace
}  // namespace glimmet
