/*
 * Checks how a terminal's program path and a catalogue of desktop entries become a set of window
 * names, and how a window is then held against that set. TerminalWindowNames::of builds the set,
 * names() exposes it for comparison, and matches() takes a window description and decides by its
 * class or its identity.
 */
#include <gtest/gtest.h>

#include "app/executors/TerminalWindowNames.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"

namespace glimmet {
namespace {

TEST(TerminalWindowNamesTest, NamesComeFromTheFileNameAndTheEntryThatRunsIt) {
    FakeApplicationCatalogue catalogue;
    catalogue.entries = {DesktopEntry{"org.gnome.terminal", "Terminal", {}, std::nullopt, "gnome-terminal"},
                         DesktopEntry{"com.example.term", "Example", {}, "exampleterm", "run-term"}};
    struct Case {
        std::string program;
        std::set<std::string> names;
    };
    // /opt/Term/bin/Run-Term traces the steps: the file name is lower-cased to run-term, which is
    // the last field of the second entry, so that entry adds com.example.term and exampleterm.
    // Dropping .wrapper leads to gnome-terminal, while .hidden stays whole because its one dot
    // comes first.
    const Case cases[] = {
        {"/usr/bin/gnome-terminal.wrapper",
         {"gnome-terminal.wrapper", "gnome-terminal", "org.gnome.terminal"}},
        {"/opt/Term/bin/Run-Term", {"run-term", "com.example.term", "exampleterm"}},
        {"/usr/bin/.hidden", {".hidden"}},
        {"xterm", {"xterm"}},
        // Aliases whose windows carry another program's class.
        {"/usr/bin/lxterm", {"lxterm", "xterm", "uxterm", "koi8rxterm"}},
        {"/usr/bin/rxvt-unicode", {"rxvt-unicode", "urxvt"}},
        {"/usr/bin/urxvtc", {"urxvtc", "urxvt"}},
        {"/usr/bin/urxvt", {"urxvt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalWindowNames::of(c.program, catalogue).names(), c.names) << c.program;
    }
}

TEST(TerminalWindowNamesTest, AWindowMatchesByClassOrIdentityOnly) {
    FakeApplicationCatalogue catalogue;
    const TerminalWindowNames kitty = TerminalWindowNames::of("/usr/bin/kitty", catalogue);
    const auto window = [](std::string className, std::optional<std::string> identity) {
        return WindowDescription{1, std::move(className), 2, 0, 1.0, std::nullopt, std::move(identity)};
    };
    EXPECT_TRUE(kitty.matches(window("KITTY", std::nullopt)));
    // The workspace reports kitty's identity as the tables name it.
    EXPECT_TRUE(kitty.matches(window("", "net.kovidgoyal.kitty")));
    EXPECT_FALSE(kitty.matches(window("", std::nullopt)));
    EXPECT_FALSE(kitty.matches(window("kitty-other", "org.example.kitty")));
    // With no program behind the names, a window with an empty class must still not match.
    EXPECT_FALSE(TerminalWindowNames{}.matches(window("", std::nullopt)));
}

}  // namespace
}  // namespace glimmet
