/*
 * Pins the text and JSON names of the settings enums, and the display names and bundle identifiers
 * that go with some of them. The storedNames helper walks one enum, checks that each case survives
 * a round trip, and returns the names for comparison with a literal list. Further tests show that
 * near misses and other JSON types are refused, then check the labels in English and Chinese.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/SettingsEnums.h"
#include "core/support/JsonFields.h"

namespace glimmet {
namespace {

using json::Json;

// Gathers the names of E in allCases order and checks the round trips on the way, so listing an
// enum in the test below covers both. E appears in no parameter and must be given explicitly. A
// failed round trip is reported without stopping the walk, so the full list is still returned.
template <typename E>
std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const E e : allCases<E>()) {
        names.emplace_back(rawValue(e));
        // Every case reads back from its own name, as text and as JSON.
        EXPECT_EQ(fromRawValue<E>(rawValue(e)), e);
        EXPECT_EQ(json::decodeValue<E>(json::encode(e)), e);
    }
    return names;
}

using Names = std::vector<std::string>;

// The settings file relies on these exact names, in this order.
TEST(SettingsEnumsTest, StoredNamesInDeclarationOrder) {
    // Comparing whole vectors catches a missing, extra, renamed or reordered case at once. The
    // parentheses around Names{...} are needed because the preprocessor would otherwise split the
    // macro arguments at the commas inside the braces.
    EXPECT_EQ(storedNames<TriggerMode>(), (Names{"auto", "hotkeyOnly", "paused"}));
    EXPECT_EQ(storedNames<CapsuleSkin>(),
              (Names{"deepNavy", "porcelainLight", "liquidGlass", "autoFollowSystem", "autoHighContrast"}));
    EXPECT_EQ(storedNames<CapsuleSize>(), (Names{"compact", "standard", "large"}));
    EXPECT_EQ(storedNames<CapsulePosition>(), (Names{"above", "below"}));
    EXPECT_EQ(storedNames<CapsuleDisplayMode>(), (Names{"iconAndText", "iconOnly", "textOnly"}));
    EXPECT_EQ(storedNames<AppearanceScheme>(), (Names{"system", "light", "dark"}));
    EXPECT_EQ(storedNames<TerminalApp>(), (Names{"iTerm2", "terminal", "ghostty", "warp", "kitty"}));
    EXPECT_EQ(storedNames<TerminalRunMode>(), (Names{"newTab", "currentWindow"}));
    EXPECT_EQ(storedNames<TranslationEngine>(), (Names{"apple", "openAICompatible", "deepL"}));
    EXPECT_EQ(storedNames<AppRuleMode>(), (Names{"exclude", "include"}));
    EXPECT_EQ(storedNames<CustomActionMatchKind>(), (Names{"any", "url", "domainOrIP", "path", "command"}));
    EXPECT_EQ(storedNames<CustomActionExecutionKind>(),
              (Names{"urlScheme", "shell", "appleScript", "shortcut"}));
    EXPECT_EQ(storedNames<CustomActionOutputMode>(), (Names{"bubble", "copy", "replace", "silent"}));
    EXPECT_EQ(storedNames<AskAILaunchMode>(), (Names{"desktopApp", "webURL", "inlineAPI"}));
    EXPECT_EQ(storedNames<PolishStyle>(),
              (Names{"natural", "professional", "concise", "academic", "proofread", "custom"}));
    // auto is a C++ keyword, so the enumerator carries an underscore that must not reach the
    // stored text. The next test refuses "auto_" for the same reason.
    EXPECT_EQ(rawValue(TriggerMode::auto_), "auto");
}

TEST(SettingsEnumsTest, NamesMatchWholeAndCaseSensitive) {
    EXPECT_EQ(fromRawValue<TriggerMode>("Auto"), std::nullopt);
    EXPECT_EQ(fromRawValue<TriggerMode>(" auto"), std::nullopt);
    EXPECT_EQ(fromRawValue<TriggerMode>("auto_"), std::nullopt);
    EXPECT_EQ(fromRawValue<TranslationEngine>("deepl"), std::nullopt);
    EXPECT_EQ(fromRawValue<TerminalApp>("iterm2"), std::nullopt);
    // A leading part of a stored name is not enough: iTerm2 is stored, iTerm is not.
    EXPECT_EQ(fromRawValue<TerminalApp>("iTerm"), std::nullopt);
    EXPECT_EQ(fromRawValue<TerminalApp>("Kitty"), std::nullopt);
    EXPECT_EQ(fromRawValue<PolishStyle>(""), std::nullopt);
}

TEST(SettingsEnumsTest, JsonIsOneStringHoldingTheName) {
    EXPECT_EQ(json::encode(TerminalRunMode::currentWindow), Json("currentWindow"));
    EXPECT_EQ(json::decodeValue<TerminalRunMode>(Json("currentWindow")), TerminalRunMode::currentWindow);
    // currentWindow is at position 1 of its enum, but the number 1 is refused, so a position can
    // never stand in for a name. The capitalised string fails because JSON decoding is as strict
    // about case as fromRawValue.
    for (const Json& bad : {Json("CurrentWindow"), Json(1), Json(true), Json(nullptr), Json::object()}) {
        EXPECT_EQ(json::decodeValue<TerminalRunMode>(bad), std::nullopt) << bad.dump();
    }
}

TEST(SettingsEnumsTest, TerminalNamesAndIdentifiers) {
    struct Case {
        TerminalApp app;
        const char* english;
        const char* chinese;
        // Stays distinct even where the labels do not: formerDefault and terminal show the same
        // name in both languages but keep separate identifiers. Code that must tell the two apart
        // cannot go by the display name.
        const char* bundleIdentifier;
    };
    // A stored iTerm2, which Linux lacks, is the desktop's terminal and named as it.
    const Case cases[] = {
        {TerminalApp::formerDefault, "Terminal", "终端", "com.googlecode.iterm2"},
        {TerminalApp::terminal, "Terminal", "终端", "com.apple.Terminal"},
        {TerminalApp::ghostty, "Ghostty", "Ghostty", "com.mitchellh.ghostty"},
        {TerminalApp::warp, "Warp", "Warp", "dev.warp.Warp-Stable"},
        {TerminalApp::kitty, "Kitty", "Kitty", "net.kovidgoyal.kitty"},
    };
    for (const auto& c : cases) {
        // The flag selects Chinese when true. Only the two Terminal rows differ between languages;
        // the other three names stay as they are.
        EXPECT_EQ(displayName(c.app, false), c.english);
        EXPECT_EQ(displayName(c.app, true), c.chinese);
        EXPECT_EQ(bundleIdentifier(c.app), c.bundleIdentifier);
    }
}

TEST(SettingsEnumsTest, PolishStyleNamesInBothLanguages) {
    struct Case {
        PolishStyle style;
        // Chinese comes first here, the reverse of the terminal table above. Both columns are
        // plain strings, so a swapped pair would compile and show up only as a failed comparison.
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {PolishStyle::natural, "流畅自然", "Natural"},
        {PolishStyle::professional, "专业商务", "Professional"},
        {PolishStyle::concise, "精简干练", "Concise"},
        {PolishStyle::academic, "学术正式", "Academic"},
        {PolishStyle::proofread, "纠错校对", "Proofread"},
        {PolishStyle::custom, "自定义风格", "Custom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayName(c.style, true), c.chinese);
        EXPECT_EQ(displayName(c.style, false), c.english);
    }
}

}  // namespace
}  // namespace glimmet
