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
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"xterm", true},
        {"URxvt", true},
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

}  // namespace
}  // namespace glimmet
