/*
 * Covers the parts of the accessibility reader that turn AT-SPI names into the program's own and
 * plan its bus calls. The tests call static functions with literal input, so no accessibility bus
 * has to run. Role names become a role with an optional subrole, key binding strings become a menu
 * shortcut, and a list of wanted attributes becomes the list of calls to send at once. That last
 * plan depends on what is already known about the element's interfaces.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/platform/linux/AtspiAccessibility.h"

namespace glimmet {
namespace {

// Several AT-SPI roles share one target, and the subrole keeps apart those that matter: dialog and
// alert are both windows with the subrole dialog, while a frame is a window without one. A name
// the table does not know gives the role unknown, whereas the AT-SPI role that is itself called
// unknown counts as a group.
TEST(AtspiAccessibility, RolesTranslateIntoTheReadersVocabulary) {
    const struct {
        const char* atspi;
        const char* role;
        // Empty means the translation must give no subrole; a surplus one fails the comparison
        // too.
        std::optional<std::string> subrole;
    } cases[] = {
        {"entry", "textField", std::nullopt},
        {"text", "textArea", std::nullopt},
        {"password text", "secureTextField", std::nullopt},
        {"document web", "webArea", std::nullopt},
        // A terminal widget is text to read, and told apart where a key would reach it.
        {"terminal", "textArea", "terminal"},
        {"frame", "window", std::nullopt},
        {"dialog", "window", "dialog"},
        {"alert", "window", "dialog"},
        {"scroll bar", "scrollBar", std::nullopt},
        {"push button", "button", std::nullopt},
        {"menu bar", "menuBar", std::nullopt},
        {"label", "staticText", std::nullopt},
        {"tool bar", "toolbar", std::nullopt},
        {"something new", "unknown", std::nullopt},
        // Containers, which a focus on them must not pass for something a key reaches.
        {"root pane", "group", std::nullopt},
        {"internal frame", "group", std::nullopt},
        {"unknown", "group", std::nullopt},
        {"viewport", "scrollArea", std::nullopt},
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
    // Checks that a shortcut exists before looking into it, so a failed parse makes the
    // expectation false instead of reading an empty optional.
    const auto is = [](const Shortcut& s, const char* character, std::int64_t modifiers) {
        return s && s->character == character && s->modifiers == modifiers;
    };
    // Control plays the part of the command key, which is the normal case and adds no bit, hence
    // 0. The letter is given in upper case.
    EXPECT_TRUE(is(parse("<Control>x"), "X", 0));
    // A binding may hold several fields divided by semicolons. Here the mnemonic t comes first,
    // the middle field is empty and the shortcut is taken from the last; Primary counts as
    // Control.
    EXPECT_TRUE(is(parse("t;;<Primary>x"), "X", 0));
    EXPECT_TRUE(is(parse("<Control><Shift>X"), "X", 1));
    // The bit 8 says that the command key is absent and 2 stands for Alt, 10 together.
    EXPECT_TRUE(is(parse("<Alt>x"), "X", 8 | 2));  // no command key at all
    // A key with a name of several letters keeps its spelling.
    EXPECT_TRUE(is(parse("<Control>Delete"), "Delete", 0));
    // A key without a modifier is no shortcut, and neither is an empty string or a modifier whose
    // bracket is not closed.
    EXPECT_FALSE(parse("x"));
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("<Control"));
}

TEST(AtspiAccessibility, CallsSentTogetherAreTheOnesNoAnswerHoldsUpAndNeverTheText) {
    using Call = AtspiAccessibility::CallAhead;
    const std::string accessible = "org.a11y.atspi.Accessible";
    const std::string text = "org.a11y.atspi.Text";
    // The third member tells a property to be read (true) from a method to be called (false), and
    // the fourth is the argument where the method takes one.
    const Call role{accessible, "GetRole", false, std::nullopt};
    const Call states{accessible, "GetState", false, std::nullopt};
    const Call interfaces{accessible, "GetInterfaces", false, std::nullopt};
    const Call selections{text, "GetNSelections", false, std::nullopt};
    // Asks for selection 0 without waiting for GetNSelections to say whether there is one, which
    // is what lets both go out together.
    const Call firstSelection{text, "GetSelection", false, 0};
    const Call caret{text, "CaretOffset", true, std::nullopt};
    const Call characters{text, "CharacterCount", true, std::nullopt};
    const Call parent{accessible, "Parent", true, std::nullopt};
    const std::vector<std::string> hit{
        "role",    "subrole", "selectedText", "selectedTextRange", "editable", "numberOfCharacters",
        "focused", "parent"};
    const std::set<std::string> textElement{accessible, text, "org.a11y.atspi.EditableText"};
    const std::set<std::string> panel{accessible, "org.a11y.atspi.Component"};
    // Without a value, interfaces means the element was not met before: GetInterfaces joins the
    // calls and the text calls are sent on the chance that they apply. With a set, GetInterfaces
    // is left out, and so are the text calls if the set lacks the Text interface. A parent's role
    // yields just the Parent call, because the role can be asked for only once the parent is
    // known.
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::optional<std::set<std::string>> interfaces;
        std::vector<Call> expected;
    } cases[] = {
        {"a hit element met for the first time",
         hit,
         std::nullopt,
         {role, states, interfaces, selections, firstSelection, caret, characters, parent}},
        {"a text element met before",
         hit,
         textElement,
         {role, states, selections, firstSelection, caret, characters, parent}},
        {"an element without text", hit, panel, {role, states, parent}},
        {"a role alone", {"role", "subrole"}, std::nullopt, {role}},
        {"a parent's role", {"parentRole", "parentSubrole"}, std::nullopt, {parent}},
        {"bounds", {"position", "size"}, std::nullopt, {interfaces}},
        {"the value of a known text element", {"value"}, textElement, {role, characters}},
        {"relations walked one by one", {"children", "focusedUIElement", "window"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto calls = AtspiAccessibility::callsAhead(c.names, c.interfaces);
        // The order counts as well, since vectors are compared.
        EXPECT_EQ(calls, c.expected) << c.what;
        // Holds the rule independently of the table, so an expected list edited to include a text
        // read would still fail.
        for (const auto& call : calls) {
            // The words of a selection or a value are read only after the role said no password.
            EXPECT_NE(call.member, "GetText") << c.what;
            EXPECT_NE(call.member, "GetTextAtOffset") << c.what;
        }
    }
}

}  // namespace
}  // namespace glimmet
