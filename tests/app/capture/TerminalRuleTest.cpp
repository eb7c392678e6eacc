/*
 * Checks how an application identity or a program path is classed as a terminal, and whether its
 * primary paste takes Shift+Insert. The identity tests look up known names, entry ids and program
 * names against a fake catalogue, while the path checks need none. A failing case prints its
 * identity or path.
 */
#include <gtest/gtest.h>

#include "app/capture/TerminalRule.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"

namespace glimmet {
namespace {

TEST(TerminalRuleTest, KnownNamesAndTheTerminalCategoryMakeATerminal) {
    FakeApplicationCatalogue catalogue;
    catalogue.entries = {
        DesktopEntry{"org.example.shell", "Shell", {"System", "TerminalEmulator"}, std::nullopt, "eshell"},
        DesktopEntry{"org.example.editor", "Editor", {"Utility"}, std::nullopt, "edit"},
    };
    // The first five identities have no entry here and pass by name alone, whatever their letter
    // case. "org.example.shell" and "eshell" reach the same entry by its first and last field, and
    // its category decides.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"xterm", true},
        {"URxvt", true},
        {"KOI8RXTerm", true},
        {"gnome-terminal", true},
        {"org.kde.konsole", true},
        {"org.example.shell", true},
        {"eshell", true},
        {"org.example.editor", false},
        {"firefox", false},
        {std::nullopt, false},
        {"", false},
    };
    for (const auto& [identity, expected] : cases) {
        EXPECT_EQ(isTerminalApplication(catalogue, identity), expected) << identity.value_or("(none)");
    }
}

TEST(TerminalRuleTest, TheXtermAndRxvtFamiliesPastePrimaryWithShiftInsert) {
    FakeApplicationCatalogue catalogue;
    // The first id does not contain xterm, but its last field does, which earns the second flag.
    // The other has only the category and gets {true, false}.
    catalogue.entries = {
        DesktopEntry{"org.example.xt", "XT", {"TerminalEmulator"}, std::nullopt, "xterm"},
        DesktopEntry{"org.example.shell", "Shell", {"TerminalEmulator"}, std::nullopt, "eshell"},
    };
    struct Case {
        std::optional<std::string> identity;
        SyntheticKeyProfile profile;
    };
    const Case cases[] = {
        {"xterm", {true, true}},
        {"UXTerm", {true, true}},
        {"debian-xterm", {true, true}},
        {"URxvt", {true, true}},
        {"rxvt", {true, true}},
        {"org.example.xt", {true, true}},
        {"gnome-terminal", {true, false}},
        {"kitty", {true, false}},
        {"org.example.shell", {true, false}},
        {"firefox", {false, false}},
        {std::nullopt, {false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(syntheticKeyProfileFor(catalogue, c.identity), c.profile) << c.identity.value_or("(none)");
    }
    // Program paths, as the terminal road finds them (wrapper scripts included).
    for (const char* program :
         {"/usr/bin/xterm", "/usr/bin/uxterm", "/usr/bin/lxterm", "/usr/bin/urxvt", "/usr/bin/rxvt-unicode",
          "koi8rxterm", "/usr/bin/urxvtc", "/usr/bin/urxvtcd", "/usr/bin/urxvt256c-mlc"}) {
        EXPECT_TRUE(pastesPrimaryWithShiftInsert(program)) << program;
    }
    // The last path component must end in xterm, so "xterm-wrapper" and a path with a closing
    // slash fail, while rxvt may have text after it, as in "urxvt256c-mlc".
    for (const char* program : {"/usr/bin/kitty", "/usr/bin/xterm-wrapper", "/opt/xterm/", "", "/"}) {
        EXPECT_FALSE(pastesPrimaryWithShiftInsert(program)) << program;
    }
}

}  // namespace
}  // namespace glimmet
