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
    programs.note(xtermPID, xterm, emptyRead(), factsOf({}), false);
    ASSERT_TRUE(programs.contains(xtermPID));
    const auto* known = programs.servable(xtermPID, xterm);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->result, emptyRead());
    EXPECT_EQ(known->facts, factsOf({}));
    // Another program now runs under that process number.
    EXPECT_EQ(programs.servable(xtermPID, std::string("org.gnome.Terminal")), nullptr);
    EXPECT_EQ(programs.servable(xtermPID + 1, xterm), nullptr);
    programs.forget(xtermPID);
    EXPECT_FALSE(programs.contains(xtermPID));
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
        programs.note(xtermPID, xterm, emptyRead(), c.facts, false);
        EXPECT_EQ(programs.servable(xtermPID, xterm), nullptr);
    }
}

// Only a plain read of the program itself, with nothing on the bus to tell, is kept; any other
// read forgets what was kept.
TEST(OffBusProgramsTest, AReadThatTellsSomethingForgetsTheProgram) {
    struct Case {
        const char* name;
        void (*change)(AtSpiReadResult&, bool& reachable, std::optional<std::string>& identity);
        bool kept;
    };
    const Case cases[] = {
        {"a plain read", [](AtSpiReadResult&, bool&, std::optional<std::string>&) {}, true},
        {"only white space", [](AtSpiReadResult& r, bool&, std::optional<std::string>&) { r.text = " \n\t"; },
         true},
        {"the bus reaches it",
         [](AtSpiReadResult&, bool& reachable, std::optional<std::string>&) { reachable = true; }, false},
        {"words", [](AtSpiReadResult& r, bool&, std::optional<std::string>&) { r.text = "ls -l"; }, false},
        {"a secure field",
         [](AtSpiReadResult& r, bool&, std::optional<std::string>&) { r.isSecureField = true; }, false},
        {"protected or excluded",
         [](AtSpiReadResult& r, bool&, std::optional<std::string>&) { r.isProtectedOrExcluded = true; },
         false},
        {"excluded chrome",
         [](AtSpiReadResult& r, bool&, std::optional<std::string>&) { r.isExcludedChrome = true; }, false},
        {"another program's window read",
         [](AtSpiReadResult& r, bool&, std::optional<std::string>&) { r.bundleID = "org.kde.konsole"; },
         false},
        {"the front program's identity differs",
         [](AtSpiReadResult&, bool&, std::optional<std::string>& identity) { identity = "org.kde.konsole"; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OffBusPrograms programs;
        programs.note(xtermPID, xterm, emptyRead(), factsOf({}), false);
        AtSpiReadResult result = emptyRead();
        bool reachable = false;
        std::optional<std::string> identity = xterm;
        c.change(result, reachable, identity);
        programs.note(xtermPID, identity, result, factsOf({}), reachable);
        EXPECT_EQ(programs.contains(xtermPID), c.kept);
    }
}

}  // namespace
}  // namespace glimmet
