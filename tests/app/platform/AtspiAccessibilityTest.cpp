#include <gtest/gtest.h>

#include "app/platform/linux/AtspiAccessibility.h"

namespace glimmet {
namespace {

TEST(AtspiAccessibility, RolesTranslateIntoTheReadersVocabulary) {
    const struct {
        const char* atspi;
        const char* role;
        std::optional<std::string> subrole;
    } cases[] = {
        {"entry", "textField", std::nullopt},
        {"text", "textArea", std::nullopt},
        {"password text", "secureTextField", std::nullopt},
        {"document web", "webArea", std::nullopt},
        {"frame", "window", std::nullopt},
        {"dialog", "window", "dialog"},
        {"alert", "window", "dialog"},
        {"scroll bar", "scrollBar", std::nullopt},
        {"push button", "button", std::nullopt},
        {"menu bar", "menuBar", std::nullopt},
        {"label", "staticText", std::nullopt},
        {"tool bar", "toolbar", std::nullopt},
        {"something new", "unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto translated = AtspiAccessibility::translateRole(c.atspi);
        EXPECT_EQ(translated.role, c.role) << c.atspi;
        EXPECT_EQ(translated.subrole, c.subrole) << c.atspi;
    }
}

TEST(AtspiAccessibility, KeyBindingsBecomeCommandCharacterAndModifiers) {
    using Shortcut = std::optional<AtspiAccessibility::MenuShortcut>;
    const auto parse = [](const char* text) { return AtspiAccessibility::parseKeyBinding(text); };
    const auto is = [](const Shortcut& s, const char* character, std::int64_t modifiers) {
        return s && s->character == character && s->modifiers == modifiers;
    };
    EXPECT_TRUE(is(parse("<Control>x"), "X", 0));
    EXPECT_TRUE(is(parse("t;;<Primary>x"), "X", 0));
    EXPECT_TRUE(is(parse("<Control><Shift>X"), "X", 1));
    EXPECT_TRUE(is(parse("<Alt>x"), "X", 8 | 2));  // no command key at all
    EXPECT_TRUE(is(parse("<Control>Delete"), "Delete", 0));
    EXPECT_FALSE(parse("x"));
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("<Control"));
}

}  // namespace
}  // namespace glimmet
