#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/capture/OffBusPrograms.h"

namespace glimmet {
namespace {

constexpr std::int32_t xtermPID = 4100;
const std::optional<std::string> xterm = std::string("xterm");

// A read of xterm that found nothing on the bus: no words, its identity and window.
AtSpiReadResult emptyRead() {
    AtSpiReadResult result;
    result.pid = xtermPID;
    result.bundleID = xterm;
    result.appName = "xterm";
    result.targetWindowLayer = 0;
    return result;
}

ProcessFacts factsOf(ProcessToolkits toolkits) {
    return ProcessFacts{toolkits, {"xterm"}};
}

TEST(OffBusProgramsTest, APlainReadOfAProgramOnNoBridgedToolkitStandsForItsNext) {
    OffBusPrograms programs;
    programs.note(xterm, emptyRead(), factsOf({}), false);
    ASSERT_TRUE(programs.contains(xterm));
    const auto known = programs.servable(*xterm, xtermPID);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->result, emptyRead());
    EXPECT_EQ(known->facts, factsOf({}));
    // Another xterm, or one the desktop does not have in front yet: its process where known, else
    // the one last read.
    EXPECT_EQ(programs.servable(*xterm, xtermPID + 1)->result.pid, xtermPID + 1);
    EXPECT_EQ(programs.servable(*xterm, std::nullopt)->result.pid, xtermPID);
    EXPECT_FALSE(programs.servable("org.gnome.Terminal", xtermPID));
    programs.forget(*xterm);
    EXPECT_FALSE(programs.contains(xterm));
}

// Known by identity, not by the last capture: reads of other programs, on the bus or off it, in
// front or under the gesture, leave it known.
TEST(OffBusProgramsTest, ReadsOfOtherProgramsLeaveItKnown) {
    OffBusPrograms programs;
    programs.note(xterm, emptyRead(), factsOf({}), false);
    AtSpiReadResult editor;
    editor.pid = 5100;
    editor.bundleID = "org.gnome.TextEditor";
    editor.text = "words";
    editor.isEditable = true;
    programs.note(editor.bundleID, editor, factsOf({.gtkOrQt = true}), true);
    AtSpiReadResult tk = emptyRead();
    tk.pid = 5200;
    tk.bundleID = "tk";
    programs.note(tk.bundleID, tk, factsOf({}), false);
    EXPECT_TRUE(programs.servable(*xterm, std::nullopt));
    EXPECT_TRUE(programs.servable("tk", std::nullopt));
    EXPECT_FALSE(programs.contains(std::string("org.gnome.TextEditor")));
}

// A toolkit with a bridge to the bus may join it at any moment and then tells a password field:
// such a program is kept, yet never served without the read.
TEST(OffBusProgramsTest, AProgramThatMayJoinTheBusIsNeverServedWithoutTheRead) {
    struct Case {
        const char* name;
        std::optional<ProcessFacts> facts;
    };
    const Case cases[] = {
        {"facts not known", std::nullopt},
        {"GTK or Qt", factsOf({.gtkOrQt = true})},
        {"Chromium's engine", factsOf({.chromiumEngine = true})},
        {"Gecko", factsOf({.gecko = true})},
        {"LibreOffice", factsOf({.libreOffice = true})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OffBusPrograms programs;
        programs.note(xterm, emptyRead(), c.facts, false);
        EXPECT_TRUE(programs.contains(xterm));
        EXPECT_FALSE(programs.servable(*xterm, xtermPID));
    }
}

// Only a plain read of the program itself, with nothing on the bus to tell, is kept; any other
// read of it forgets what was kept.
TEST(OffBusProgramsTest, AReadThatTellsSomethingForgetsTheProgram) {
    struct Case {
        const char* name;
        void (*change)(AtSpiReadResult&, bool& reachable);
        bool kept;
    };
    const Case cases[] = {
        {"a plain read", [](AtSpiReadResult&, bool&) {}, true},
        {"only white space", [](AtSpiReadResult& r, bool&) { r.text = " \n\t"; }, true},
        {"the bus reaches it", [](AtSpiReadResult&, bool& reachable) { reachable = true; }, false},
        {"words", [](AtSpiReadResult& r, bool&) { r.text = "ls -l"; }, false},
        {"a secure field", [](AtSpiReadResult& r, bool&) { r.isSecureField = true; }, false},
        {"protected or excluded", [](AtSpiReadResult& r, bool&) { r.isProtectedOrExcluded = true; }, false},
        {"excluded chrome", [](AtSpiReadResult& r, bool&) { r.isExcludedChrome = true; }, false},
        {"no process named", [](AtSpiReadResult& r, bool&) { r.pid.reset(); }, false},
        {"another program's window read", [](AtSpiReadResult& r, bool&) { r.bundleID = "org.kde.konsole"; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OffBusPrograms programs;
        programs.note(xterm, emptyRead(), factsOf({}), false);
        AtSpiReadResult result = emptyRead();
        bool reachable = false;
        c.change(result, reachable);
        programs.note(xterm, result, factsOf({}), reachable);
        EXPECT_EQ(programs.contains(xterm), c.kept);
    }
}

}  // namespace
}  // namespace glimmet
