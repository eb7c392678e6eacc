/*
 * Checks the settings record AppConfig as a plain value and as JSON, without settings files on
 * disk. The reading tests turn JSON text into a record and compare it with the defaults or with
 * single fields; the writing tests go from record to JSON value to pretty text, and the round-trip
 * test joins both directions. Decoding is held to a strict rule: values are taken as they stand or
 * the whole read fails, with one lenient key tested by itself. The last tests leave JSON aside and
 * pin how the action list and the search engine list are looked up when entries are missing,
 * doubled or disabled.
 */
#include <gtest/gtest.h>

#include <set>

#include "RecordJsonCases.h"
#include "core/config/AppConfig.h"

namespace glimmet {
namespace {

using json::Json;

// An empty result has two causes that the caller cannot tell apart. Text that is no JSON also
// fails the test through EXPECT_TRUE, while JSON that merely does not decode gives nullopt without
// a failure here, so the caller has to check the result before using it.
std::optional<AppConfig> readConfig(const std::string& text) {
    const auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? json::decodeValue<AppConfig>(*parsed) : std::nullopt;
}

TEST(AppConfigTest, DefaultConfiguration) {
    const AppConfig config = AppConfig::defaultConfig();
    // The factory and a default-constructed record must stay equal, because the tests below use
    // either one as the baseline for what an unset field holds.
    EXPECT_EQ(config, AppConfig{});
    EXPECT_EQ(AppConfig::currentSchemaVersion, 1);
    // Compared with the literal as well as through the constant above, so a raised schema version
    // shows up here and the stored-file cases that write 1 get looked at too.
    EXPECT_EQ(config.schemaVersion, 1);
    EXPECT_EQ(config.language, "zh-Hans");
    EXPECT_EQ(config.appearanceScheme, AppearanceScheme::system);
    EXPECT_EQ(config.triggerMode, TriggerMode::auto_);
    EXPECT_TRUE(config.autoPopupEnabled);
    EXPECT_TRUE(config.clipboardProtectionEnabled);
    EXPECT_EQ(config.dragThresholdPoints, 4.0);
    EXPECT_EQ(config.debounceMilliseconds, 20);
    EXPECT_TRUE(config.showPasteInEmptyEditable);
    EXPECT_TRUE(config.hapticFeedbackEnabled);
    EXPECT_FALSE(config.launchAtLogin);
    EXPECT_EQ(config.hotkey, HotkeyConfig::defaultTriggerHotkey());
    EXPECT_EQ(config.paletteHotkey, HotkeyConfig::defaultPaletteHotkey());
    EXPECT_EQ(config.capsuleSkin, CapsuleSkin::deepNavy);
    EXPECT_EQ(config.capsuleSize, CapsuleSize::standard);
    EXPECT_EQ(config.capsulePosition, CapsulePosition::above);
    EXPECT_EQ(config.capsuleDisplayMode, CapsuleDisplayMode::iconAndText);
    EXPECT_EQ(config.maxVisibleActions, 5);
    EXPECT_EQ(config.actionOrder, ActionPreference::defaultOrder());
    EXPECT_EQ(config.searchEngines, SearchEngineConfig::defaultPresets());
    // The same identifier comes back from ActiveSearchEngineChoice when no engine matches, so the
    // default choice and the last fallback agree.
    EXPECT_EQ(config.activeSearchEngineID, "google");
    EXPECT_EQ(config.terminal, TerminalConfig{});
    EXPECT_EQ(config.reminders, RemindersConfig{});
    EXPECT_EQ(config.translate, TranslateConfig{});
    EXPECT_EQ(config.ai, AIConfig{});
    EXPECT_EQ(config.rules, AppRuleConfig{});
    EXPECT_TRUE(config.customActions.empty());
    EXPECT_EQ(config.ecosystem, EcosystemConfig{});
    EXPECT_TRUE(config.autoCheckUpdates);
    EXPECT_EQ(config.updateCheckIntervalHours, 24);
    // Both optionals start empty, and an empty optional is left out of the written JSON, which is
    // why the key count below is thirty.
    EXPECT_EQ(config.skippedUpdateVersion, std::nullopt);
    EXPECT_EQ(config.lastUpdateCheckAt, std::nullopt);
    // Both endpoints start from the same shared constants.
    EXPECT_EQ(config.translate.openAIBaseURL, config.ai.model.baseURL);
    EXPECT_EQ(config.translate.openAIModel, config.ai.model.model);
}

TEST(AppConfigTest, MissingAndNullKeysKeepTheDefault) {
    // Null means the same as a missing key for scalars, lists, nested records and optionals alike.
    // The last text adds a key that no field has, which must be passed over rather than fail the
    // read.
    const char* cases[] = {
        "{}",
        R"({"schemaVersion":null,"language":null})",
        R"({"hotkey":null,"translate":null,"ai":null,"rules":null,"customActions":null,"skippedUpdateVersion":null,
            "lastUpdateCheckAt":null,"actionOrder":null,"triggerMode":null,"dragThresholdPoints":null})",
        R"({"someFutureKey":{"x":1},"schemaVersion":1})",
    };
    for (const char* text : cases) {
        // Comparing an optional with a plain record is false when the optional is empty, so a
        // failed decode is caught by this line too and needs no check of its own.
        EXPECT_EQ(readConfig(text), AppConfig::defaultConfig()) << text;
    }
}

TEST(AppConfigTest, PresentValuesAreReadWithoutRepair) {
    // Decoding does not judge values: schema version 7 and a debounce of -3 come through
    // unchanged. An empty list counts as present, so it replaces the default list instead of
    // falling back to it. Refusing versions and refilling lists belong to ConfigStore.
    const auto config = readConfig(R"({"schemaVersion":7,"debounceMilliseconds":-3,"actionOrder":[],
        "dragThresholdPoints":2,"triggerMode":"hotkeyOnly","skippedUpdateVersion":"2.0.1",
        "customActions":[{"name":"A"},{"name":"B","id":"b"}],"searchEngines":[],"activeSearchEngineID":"none"})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->schemaVersion, 7);
    EXPECT_EQ(config->debounceMilliseconds, -3);
    EXPECT_TRUE(config->actionOrder.empty());
    // The text holds the integer 2, which a floating-point field accepts. The reverse does not
    // hold: 20.5 for an integer field fails in the next test.
    EXPECT_EQ(config->dragThresholdPoints, 2.0);
    EXPECT_EQ(config->triggerMode, TriggerMode::hotkeyOnly);
    EXPECT_EQ(config->skippedUpdateVersion, "2.0.1");
    ASSERT_EQ(config->customActions.size(), 2u);
    // The first action has no id and is given one. 36 characters is the length of a UUID as text,
    // 32 hex digits and 4 hyphens; the value itself is not checked.
    EXPECT_EQ(config->customActions[0].id.size(), 36u);
    EXPECT_EQ(config->customActions[1].id, "b");
    EXPECT_TRUE(config->searchEngines.empty());
    EXPECT_EQ(config->activeSearchEngineID, "none");
    // The text has no language key, so this default has to survive a read in which many other keys
    // were present.
    EXPECT_EQ(config->language, "zh-Hans");
}

TEST(AppConfigTest, OneBadValueFailsTheWholeRead) {
    // Each text is valid JSON, so the failure has to come from decoding. Several miss a good value
    // by one detail: "Auto" and "auto_" instead of "auto", 20.5 for an integer, a hotkey without
    // its displayLabel. A section may be missing or null at the top level, but once it is present
    // it must be complete, so "reminders":{} fails where "reminders":null gives the default.
    const char* cases[] = {
        R"([])",
        R"("config")",
        R"({"triggerMode":"Auto"})",
        R"({"triggerMode":"auto_"})",
        R"({"debounceMilliseconds":20.5})",
        R"({"debounceMilliseconds":"20"})",
        R"({"maxVisibleActions":1e30})",
        R"({"maxVisibleActions":9223372036854775808.0})",  // 2^63, one past the largest integer
        R"({"schemaVersion":true})",
        R"({"language":1})",
        R"({"dragThresholdPoints":"4"})",
        R"({"autoPopupEnabled":"true"})",
        R"({"hotkey":3})",
        R"({"hotkey":{"keyCode":49,"modifiers":2048}})",
        R"({"paletteHotkey":{"keyCode":-8,"modifiers":2304,"displayLabel":"x"}})",
        R"({"capsuleSkin":"DeepNavy"})",
        R"({"actionOrder":[{"id":"copy","enabled":true},{"id":"teleport","enabled":true}]})",
        R"({"actionOrder":{}})",
        R"({"searchEngines":[{"id":"g","name":"G","urlTemplate":"https://g/?q=***"}]})",
        R"({"terminal":{"app":"iterm2","runMode":"newTab","confirmDangerousCommands":true,"showOnlyForCommands":true}})",
        R"({"reminders":{}})",
        R"({"translate":{"engine":"deepl"}})",
        R"({"ai":{"polish":{"minCharacterCount":20.5}}})",
        R"({"rules":{"mode":"exclude"}})",
        R"({"customActions":[{"enabled":"no"}]})",
        R"({"ecosystem":{"enableRuvoAction":true,"enablePallidoAction":false,"pallidoBaseURL":null}})",
        R"({"autoCheckUpdates":1})",
        R"({"updateCheckIntervalHours":24.5})",
        R"({"skippedUpdateVersion":3})",
    };
    for (const char* text : cases) {
        AppConfig out;
        // This value is in none of the texts and is not the default either. A decoder that filled
        // the output while reading, or reset it first, would replace it; a failed decode has to
        // leave the caller's record as it was.
        out.language = "untouched";
        const auto parsed = json::parse(text);
        // Has to stop the test, since the next line dereferences the parsed value.
        ASSERT_TRUE(parsed) << text;
        EXPECT_FALSE(decodeJson(*parsed, out)) << text;
        EXPECT_EQ(out.language, "untouched") << text;
    }
}

TEST(AppConfigTest, LastUpdateCheckNeverFailsTheRead) {
    // Unlike the values in the test above, a bad lastUpdateCheckAt is read as absent and the rest
    // of the record stays usable.
    struct Case {
        const char* value;  // JSON text of the key's value; nullptr: key missing
        // The date as UTC text with milliseconds, or nullopt where the key must read as if it were
        // missing.
        std::optional<std::string> want;
    };
    // Numbers are seconds from the start of 2001 in UTC, so 0 gives that instant, -978307200 goes
    // back 11323 days to 1970, and 12.25 ends in 12.250 seconds. Text is read as ISO 8601: 08:00
    // at offset +08:00 becomes midnight UTC, and a date without a time is midnight UTC.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {"null", std::nullopt},
        {"0", "2001-01-01T00:00:00.000Z"},
        {"-978307200", "1970-01-01T00:00:00.000Z"},
        {"12.25", "2001-01-01T00:00:12.250Z"},
        {R"("2025-03-01T08:00:00+08:00")", "2025-03-01T00:00:00.000Z"},
        {R"("2025-03-01T08:00:00.250Z")", "2025-03-01T08:00:00.250Z"},
        {R"("2025-03-01")", "2025-03-01T00:00:00.000Z"},
        {R"("yesterday")", std::nullopt},
        {R"("")", std::nullopt},
        {"true", std::nullopt},
        {"{}", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        // The language key stands beside the tested one as a witness: had the decoder given up and
        // returned defaults, it would read "zh-Hans" instead of "en".
        const std::string text =
            c.value == nullptr ? R"({"language":"en"})"
                               : std::string(R"({"language":"en","lastUpdateCheckAt":)") + c.value + "}";
        const auto config = readConfig(text);
        ASSERT_TRUE(config) << text;
        EXPECT_EQ(config->language, "en") << text;
        // Stops the test when only one side has a date, because both are dereferenced below.
        ASSERT_EQ(config->lastUpdateCheckAt.has_value(), c.want.has_value()) << text;
        if (c.want) {
            EXPECT_EQ(config->lastUpdateCheckAt->iso8601WithMilliseconds(), *c.want) << text;
        }
    }
}

TEST(AppConfigTest, WritesThirtyKeysWithoutAbsentOptionals) {
    const Json written = json::encode(AppConfig::defaultConfig());
    // skippedUpdateVersion and lastUpdateCheckAt are not in the set, since empty optionals must be
    // left out, not written as null. Comparing whole sets catches a dropped key as well as an
    // extra one, so a new setting has to be added here.
    const std::set<std::string> expected{"schemaVersion",
                                         "language",
                                         "appearanceScheme",
                                         "triggerMode",
                                         "autoPopupEnabled",
                                         "clipboardProtectionEnabled",
                                         "dragThresholdPoints",
                                         "debounceMilliseconds",
                                         "showPasteInEmptyEditable",
                                         "hapticFeedbackEnabled",
                                         "launchAtLogin",
                                         "hotkey",
                                         "paletteHotkey",
                                         "capsuleSkin",
                                         "capsuleSize",
                                         "capsulePosition",
                                         "capsuleDisplayMode",
                                         "maxVisibleActions",
                                         "actionOrder",
                                         "searchEngines",
                                         "activeSearchEngineID",
                                         "terminal",
                                         "reminders",
                                         "translate",
                                         "ai",
                                         "rules",
                                         "customActions",
                                         "ecosystem",
                                         "autoCheckUpdates",
                                         "updateCheckIntervalHours"};
    std::set<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.insert(key);
        EXPECT_FALSE(value.is_null()) << key;
    }
    EXPECT_EQ(keys, expected);
    // The enumerator is spelled auto_ because auto is a C++ keyword; the underscore must not reach
    // the file.
    EXPECT_EQ(written.at("triggerMode"), "auto");
    EXPECT_EQ(written.at("capsuleDisplayMode"), "iconAndText");
    // Index 8 is the ninth entry of the default order. The check pins both its position and the
    // two keys that an entry is written with.
    EXPECT_EQ(written.at("actionOrder").at(8), (Json{{"enabled", true}, {"id", "search"}}));
    EXPECT_EQ(readConfig(json::dumpPretty(written)), AppConfig::defaultConfig());
}

TEST(AppConfigTest, WritesSortedPrettyTextWithDatesAsReferenceSeconds) {
    AppConfig config;
    // 789.125 is exact in binary, its fraction being one eighth, so its decimal text is short and
    // the same on every run.
    config.lastUpdateCheckAt = Date{789.125};
    config.skippedUpdateVersion = "1.2.3";
    const std::string text = json::dumpPretty(json::encode(config));
    // The line break and exactly two spaces tie the match to the top level of the document; a
    // nested key would be indented further.
    EXPECT_NE(text.find("\n  \"lastUpdateCheckAt\": 789.125,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"skippedUpdateVersion\": \"1.2.3\",\n"), std::string::npos);
    EXPECT_NE(text.find("\"openAIBaseURL\": \"https://api.openai.com/v1\""), std::string::npos)
        << "/ unescaped";
    EXPECT_NE(text.find("\n  \"hotkey\": {\n    \"displayLabel\": \"⌥⌘ Space\",\n    \"keyCode\": 49,\n"
                        "    \"modifiers\": 2304\n  },\n"),
              std::string::npos);
    // Keys sorted at the top and inside nested records.
    EXPECT_LT(text.find("\"activeSearchEngineID\""), text.find("\"ai\""));
    EXPECT_LT(text.find("\"ai\""), text.find("\"appearanceScheme\""));
    // Both keys lie inside the ai section, so this compares the order within a nested record.
    EXPECT_LT(text.find("\"askAI\""), text.find("\"model\""));
    EXPECT_LT(text.find("\"triggerMode\""), text.find("\"updateCheckIntervalHours\""));
    EXPECT_LT(text.find("\"translate\""), text.find("\"triggerMode\""));
}

TEST(AppConfigTest, EveryFieldSurvivesWritingAndReading) {
    // A field lost in writing or reading comes back as its default, so a value here is of use only
    // when it differs from that default, as 6.5 does from 4.0 and 45 from 20. A new setting needs
    // a line here, or its loss goes unnoticed.
    AppConfig config;
    config.schemaVersion = 1;
    config.language = "en";
    config.appearanceScheme = AppearanceScheme::dark;
    config.triggerMode = TriggerMode::paused;
    config.autoPopupEnabled = false;
    config.clipboardProtectionEnabled = false;
    config.dragThresholdPoints = 6.5;
    config.debounceMilliseconds = 45;
    config.showPasteInEmptyEditable = false;
    config.hapticFeedbackEnabled = false;
    config.launchAtLogin = true;
    config.hotkey = HotkeyConfig{2, 4096 | 512, "⌃⇧D"};
    config.paletteHotkey = HotkeyConfig{35, 256, "⌘P"};
    config.capsuleSkin = CapsuleSkin::autoHighContrast;
    config.capsuleSize = CapsuleSize::large;
    config.capsulePosition = CapsulePosition::below;
    config.capsuleDisplayMode = CapsuleDisplayMode::iconOnly;
    config.maxVisibleActions = 3;
    config.actionOrder = {{ActionKind::translate, false}, {ActionKind::copy, true}};
    config.searchEngines = {{"mine", "Mine", "https://search.example/?q={{text}}", true}};
    config.activeSearchEngineID = "mine";
    config.terminal = TerminalConfig{TerminalApp::ghostty, TerminalRunMode::currentWindow, false, false};
    config.reminders = RemindersConfig{"Work"};
    config.translate.engine = TranslationEngine::openAICompatible;
    config.ai.polish.defaultStyle = PolishStyle::academic;
    config.rules.mode = AppRuleMode::include;
    config.rules.includedBundleIDs = {"org.kde.kate"};
    config.customActions = {CustomActionConfig{"c1", "Say", "speaker", CustomActionMatchKind::any,
                                               CustomActionExecutionKind::shell,
                                               CustomActionOutputMode::replace, "tr a-z A-Z", true}};
    config.ecosystem = EcosystemConfig{true, true, "https://media.example/"};
    config.autoCheckUpdates = false;
    config.updateCheckIntervalHours = 720;
    config.skippedUpdateVersion = "3.1.0";
    // Six decimals after a nine-digit number: the fraction has to pass through decimal text and
    // come back as the same double.
    config.lastUpdateCheckAt = Date{786297600.123456};
    // Guards the test itself: if the record equalled the defaults, the first round trip would show
    // no more than the second.
    ASSERT_NE(config, AppConfig::defaultConfig());
    EXPECT_TRUE(recordcases::roundTrips(config));
    EXPECT_TRUE(recordcases::roundTrips(AppConfig::defaultConfig()));
}

TEST(AppConfigTest, IsActionEnabledAsksTheFirstEntry) {
    struct Case {
        std::vector<ActionPreference> order;
        ActionKind kind;
        bool want;
    };
    // The first entry of a kind decides, whatever a later duplicate says, and a kind without an
    // entry is off. The two false results for the default order have different causes: custom has
    // no entry there, while ruvoRule has one that is switched off.
    const Case cases[] = {
        {ActionPreference::defaultOrder(), ActionKind::custom, false},
        {ActionPreference::defaultOrder(), ActionKind::copy, true},
        {ActionPreference::defaultOrder(), ActionKind::ruvoRule, false},
        {{{ActionKind::copy, false}, {ActionKind::copy, true}}, ActionKind::copy, false},
        {{{ActionKind::copy, true}, {ActionKind::copy, false}}, ActionKind::copy, true},
        {{}, ActionKind::copy, false},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.actionOrder = c.order;
        EXPECT_EQ(config.isActionEnabled(c.kind), c.want) << rawValue(c.kind);
    }
}

// The settings pages' switches read a missing entry as shown, unlike the capsule's own rule.
TEST(AppConfigTest, CapsuleSwitchesReadAndWriteTheFirstEntry) {
    // An empty list gives true here, while the last case of the test above gives false for the
    // same list.
    EXPECT_TRUE(isActionShownInCapsule({}, ActionKind::polish));
    std::vector<ActionPreference> order{{ActionKind::copy, false}, {ActionKind::copy, true}};
    EXPECT_FALSE(isActionShownInCapsule(order, ActionKind::copy));
    // Turns on the first of the two copy entries; the second was on already. askAI has no entry,
    // so one is appended with false: without it the switch would read as shown again.
    setActionShownInCapsule(order, ActionKind::copy, true);
    setActionShownInCapsule(order, ActionKind::askAI, false);
    const std::vector<ActionPreference> want{
        {ActionKind::copy, true}, {ActionKind::copy, true}, {ActionKind::askAI, false}};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(isActionShownInCapsule(order, ActionKind::askAI));
}

TEST(AppConfigTest, ActiveSearchEngineChoice) {
    // The disabled engine stands first in the mixed lists, so taking the first engine instead of
    // the first enabled one would return "off" and fail.
    const SearchEngineConfig off{"off", "Off", "https://off/?q=***", false};
    const SearchEngineConfig on{"on", "On", "https://on/?q=***", true};
    struct Case {
        std::vector<SearchEngineConfig> engines;
        std::string active;
        std::string want;
    };
    const Case cases[] = {
        {{off, on}, "off", "off"},  // named engine even when disabled
        {{off, on}, "nope", "on"},  // else first enabled
        {{off, on}, "ON", "on"},    // case-sensitive
        {{off}, "nope", "google"},  // else the first preset
        {{}, "google", "google"},   // also for an empty list
        {{on, on}, "on", "on"},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.searchEngines = c.engines;
        config.activeSearchEngineID = c.active;
        // Compares identifiers only, so the last case shows that a doubled identifier is accepted,
        // not which of the two entries is returned.
        EXPECT_EQ(config.activeSearchEngine().id, c.want) << c.active;
    }
}

}  // namespace
}  // namespace glimmet
