/*
 * Checks the settings records whose JSON reading is strict, along with their built-in defaults. A
 * table wraps each record type in type-erased functions, so one loop can damage a complete sample
 * key by key and expect each damaged copy to be refused. The remaining tests fix the default
 * values, the order of the presets and actions, and the numeric limits of hotkey codes. Unknown
 * keys are tolerated, but a missing key is not filled in, unlike in a custom action.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RecordJsonCases.h"
#include "core/config/ActionPreference.h"
#include "core/config/AppRuleConfig.h"
#include "core/config/EcosystemConfig.h"
#include "core/config/HotkeyConfig.h"
#include "core/config/RemindersConfig.h"
#include "core/config/SearchEngineConfig.h"
#include "core/config/TerminalConfig.h"
#include "core/config/TranslateConfig.h"

namespace glimmet {
namespace {

using json::Json;
using recordcases::reads;
using recordcases::roundTrips;
using recordcases::withKey;
using recordcases::withoutKey;
using recordcases::wrongTypeFor;

// One row of the strictness table. The two std::function members hide the record type, which lets
// unrelated configs share a single loop.
struct StrictRecord {
    const char* name;
    std::function<bool(const Json&)> reads;
    // The loop takes its keys from this object, so a key left out here is not tested.
    Json complete;                     // a full, valid object
    std::set<std::string> enumKeys;    // keys that hold a stored enumeration name
    std::function<bool()> roundTrips;  // the defaults written and read back
};

std::vector<StrictRecord> strictRecords() {
    return {
        {"HotkeyConfig",
         reads<HotkeyConfig>,
         *json::parse(R"({"keyCode":49,"modifiers":2048,"displayLabel":"⌥ Space"})"),
         {},
         [] { return roundTrips(HotkeyConfig::defaultPaletteHotkey()); }},
        {"TranslateConfig",
         reads<TranslateConfig>,
         json::encode(TranslateConfig{}),
         {"engine"},
         [] {
             // Each value differs from the default asserted in TranslateAndTerminalDefaults, so a
             // field lost on the way and refilled with its default would break the comparison.
             return roundTrips(
                 TranslateConfig{TranslationEngine::deepL, "ja", "fr", false, "http://h/v1", "m", false});
         }},
        {"TerminalConfig",
         reads<TerminalConfig>,
         json::encode(TerminalConfig{}),
         {"app", "runMode"},
         [] {
             // These four values are also the opposite of the defaults, for the same reason as in
             // the translate row.
             return roundTrips(
                 TerminalConfig{TerminalApp::kitty, TerminalRunMode::currentWindow, false, false});
         }},
        {"RemindersConfig",
         reads<RemindersConfig>,
         json::encode(RemindersConfig{"Inbox"}),
         {},
         [] { return roundTrips(RemindersConfig{"收件箱"}); }},
        {"AppRuleConfig",
         reads<AppRuleConfig>,
         json::encode(AppRuleConfig{}),
         {"mode"},
         [] {
             // The empty list has to come back empty, and mode and the domain switch are both
             // moved off their defaults.
             return roundTrips(
                 AppRuleConfig{AppRuleMode::include, {}, {"org.gnome.gedit"}, {"a.example/x"}, false});
         }},
        {"SearchEngineConfig",
         reads<SearchEngineConfig>,
         json::encode(SearchEngineConfig::defaultPresets().front()),
         {},
         [] { return roundTrips(SearchEngineConfig::defaultPresets().back()); }},
        {"EcosystemConfig",
         reads<EcosystemConfig>,
         json::encode(EcosystemConfig{}),
         {},
         [] {
             return roundTrips(EcosystemConfig{true, true, "http://nas.local:8096/"});
         }},
        {"ActionPreference",
         reads<ActionPreference>,
         *json::parse(R"({"id":"copy","enabled":false})"),
         {"id"},
         [] {
             return roundTrips(ActionPreference{ActionKind::pallidoSearch, false});
         }},
    };
}

// For each record the intact sample is tried first, then copies with one thing changed at a time,
// so a refusal can be traced to that single change.
TEST(GeneralSettingsRecordsTest, StrictRecordsFailOnAnyMissingNullOrMistypedKey) {
    for (const auto& record : strictRecords()) {
        SCOPED_TRACE(record.name);
        // The sample must read before it is damaged, or the refusals below would prove nothing. A
        // failed ASSERT leaves the whole test, so later records are then not tried.
        ASSERT_TRUE(record.reads(record.complete)) << record.complete.dump();
        EXPECT_TRUE(record.reads(withKey(record.complete, "unknownKey", 1))) << "unknown keys are ignored";
        EXPECT_FALSE(record.reads(Json::object()));
        EXPECT_FALSE(record.reads(Json::array()));
        for (const auto& [key, value] : record.complete.items()) {
            // The helpers take the object by value and change their own copy, which keeps
            // record.complete intact while the loop iterates over it.
            EXPECT_FALSE(record.reads(withoutKey(record.complete, key))) << "missing " << key;
            EXPECT_FALSE(record.reads(withKey(record.complete, key, nullptr))) << "null " << key;
            EXPECT_FALSE(record.reads(withKey(record.complete, key, wrongTypeFor(value))))
                << "wrong type " << key;
            // "Nope" has the right JSON type, so only the lookup of the name can refuse it. For
            // plain text keys it would be a valid value, hence the separate set.
            if (record.enumKeys.count(key) != 0) {
                EXPECT_FALSE(record.reads(withKey(record.complete, key, "Nope"))) << "unknown name " << key;
            }
        }
        EXPECT_TRUE(record.roundTrips());
    }
}

TEST(GeneralSettingsRecordsTest, HotkeyCodesAreUnsigned32BitIntegers) {
    const Json hotkey = *json::parse(R"({"keyCode":49,"modifiers":2048,"displayLabel":"x"})");
    struct Case {
        Json keyCode;
        bool ok;
    };
    // A whole number written as 49.0 is accepted, but 49.5 is not. 4294967295 is the largest
    // 32-bit value and 4294967296 is one past it. 1e300 fits no integer type, so the range has to
    // be checked before a cast, which would be undefined behaviour in C++.
    const Case cases[] = {
        {49, true},  {49.0, true},        {4294967295u, true}, {49.5, false},
        {-1, false}, {4294967296, false}, {1e300, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reads<HotkeyConfig>(withKey(hotkey, "keyCode", c.keyCode)), c.ok) << c.keyCode.dump();
        // The same table serves both fields, since modifiers follows the same range rule as
        // keyCode.
        EXPECT_EQ(reads<HotkeyConfig>(withKey(hotkey, "modifiers", c.keyCode)), c.ok) << c.keyCode.dump();
    }
}

TEST(GeneralSettingsRecordsTest, DefaultHotkeys) {
    EXPECT_EQ(HotkeyConfig::defaultOptionSpace(), (HotkeyConfig{49, 2048, "⌥ Space"}));
    // A fresh install's trigger: Ctrl+Alt+Space, which no desktop's default bindings take.
    EXPECT_EQ(HotkeyConfig::defaultTriggerHotkey(), (HotkeyConfig{49, 2304, "⌥⌘ Space"}));
    EXPECT_EQ(AppConfig{}.hotkey, HotkeyConfig::defaultTriggerHotkey());
    EXPECT_EQ(HotkeyConfig::defaultPaletteHotkey(), (HotkeyConfig{8, 2304, "⌥⌘C"}));
    // Modifiers are a bit mask: 256 + 2048 = 2304, the value in the two default hotkeys above.
    EXPECT_EQ(HotkeyConfig::defaultPaletteHotkey().modifiers, 256u | 2048u);
}

TEST(GeneralSettingsRecordsTest, TranslateAndTerminalDefaults) {
    const TranslateConfig translate;
    EXPECT_EQ(translate.engine, TranslationEngine::apertium);
    EXPECT_EQ(translate.targetLanguage, "zh-Hans");
    EXPECT_EQ(translate.secondaryLanguage, "en");
    EXPECT_TRUE(translate.showInlineBubble);
    EXPECT_EQ(translate.openAIBaseURL, "https://api.openai.com/v1");
    EXPECT_EQ(translate.openAIModel, "gpt-4o-mini");
    EXPECT_TRUE(translate.deepLUseFreeAPI);

    EXPECT_EQ(TerminalConfig{},
              (TerminalConfig{TerminalApp::formerDefault, TerminalRunMode::newTab, true, true}));
    EXPECT_EQ(RemindersConfig{}.defaultListName, "");
    EXPECT_EQ(EcosystemConfig{}, (EcosystemConfig{false, false, ""}));
}

TEST(GeneralSettingsRecordsTest, RuleDefaultsAndEveryListWritten) {
    const AppRuleConfig rules;
    EXPECT_EQ(rules.mode, AppRuleMode::exclude);
    EXPECT_EQ(
        rules.excludedBundleIDs,
        (std::vector<std::string>{"org.remmina.Remmina", "xtigervncviewer", "org.virt-manager.virt-viewer",
                                  "org.virt-manager.virt-manager", "org.gnome.Boxes", "virtualbox",
                                  "com.anydesk.Anydesk", "com.teamviewer.TeamViewer", "org.gimp.GIMP",
                                  "org.kde.krita", "org.inkscape.Inkscape", "org.blender.Blender"}));
    // A set drops repeats, so a size of 12 shows that the twelve default entries are distinct.
    EXPECT_EQ(std::set<std::string>(rules.excludedBundleIDs.begin(), rules.excludedBundleIDs.end()).size(),
              12u);
    EXPECT_TRUE(rules.includedBundleIDs.empty());
    EXPECT_EQ(rules.excludedBrowserDomains, (std::vector<std::string>{"figma.com", "excalidraw.com"}));
    EXPECT_TRUE(rules.enableBrowserDomainRules);

    const Json written = json::encode(rules);
    EXPECT_EQ(written.size(), 5u);
    // An empty list is written as [] and not left out, because the strict reader refuses an object
    // that lacks the key.
    EXPECT_EQ(written.at("includedBundleIDs"), Json::array());
    EXPECT_EQ(written.at("mode"), "exclude");
}

TEST(GeneralSettingsRecordsTest, SearchEnginePresets) {
    struct Case {
        const char* id;
        const char* name;
        const char* pathAndQuery;
        bool enabled;
    };
    // The order matters as well as the content, since presets are compared by index. Only the last
    // two start disabled.
    const Case cases[] = {
        {"google", "Google", "/search?q=***", true},   {"bing", "Bing", "/search?q=***", true},
        {"duckduckgo", "DuckDuckGo", "/?q=***", true}, {"baidu", "百度", "/s?wd=***", true},
        {"kagi", "Kagi", "/search?q=***", true},       {"github", "GitHub", "/search?q=***", false},
        {"mdn", "MDN", "/search?q=***", false},
    };
    const auto& presets = SearchEngineConfig::defaultPresets();
    // Equal sizes must be certain before the loop, which uses the same index for both arrays.
    ASSERT_EQ(presets.size(), std::size(cases));
    // Comparing addresses, not contents, shows that repeated calls return the same object.
    EXPECT_EQ(&presets, &SearchEngineConfig::defaultPresets()) << "built once";
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& engine = presets[i];
        const auto& c = cases[i];
        EXPECT_EQ(engine.id, c.id);
        EXPECT_EQ(engine.name, c.name);
        EXPECT_EQ(engine.enabled, c.enabled);
        const std::string& t = engine.urlTemplate;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(t.rfind("https://", 0), 0u) << t;
        const auto pathStart = t.find('/', 8);
        // substr throws when given npos, so a template without a path must stop the test here.
        ASSERT_NE(pathStart, std::string::npos) << t;
        EXPECT_EQ(t.substr(pathStart), c.pathAndQuery);
    }
}

TEST(GeneralSettingsRecordsTest, DisabledEngineStillReads) {
    // Both placeholder spellings, *** and {{text}}, are read as plain text, and a disabled engine
    // keeps its place in the list.
    const auto engines = json::decodeValue<std::vector<SearchEngineConfig>>(*json::parse(
        R"([{"id":"a","name":"A","urlTemplate":"https://a/?q=***","enabled":false},
            {"id":"b","name":"B","urlTemplate":"https://b/?q={{text}}","enabled":true}])"));
    ASSERT_TRUE(engines);
    ASSERT_EQ(engines->size(), 2u);
    EXPECT_EQ((*engines)[0].id, "a");
    EXPECT_FALSE((*engines)[0].enabled);
    // Without "enabled" the engine is refused instead of being assumed on, and that fails the list
    // that holds it.
    EXPECT_FALSE(json::decodeValue<std::vector<SearchEngineConfig>>(
        *json::parse(R"([{"id":"a","name":"A","urlTemplate":"https://a/?q=***"}])")));
}

TEST(GeneralSettingsRecordsTest, DefaultActionOrder) {
    const auto& order = ActionPreference::defaultOrder();
    const char* expected[] = {"spelling", "math",          "colorPreview", "openLink",     "revealInFinder",
                              "cut",      "copy",          "paste",        "search",       "translate",
                              "askAI",    "polish",        "terminal",     "reminders",    "dictionary",
                              "qrCode",   "textTransform", "ruvoRule",     "pallidoSearch"};
    ASSERT_EQ(order.size(), std::size(expected));
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(rawValue(order[i].id), expected[i]);
        // Of the 19 actions, indexes 0 to 16 start enabled; ruvoRule (17) and pallidoSearch (18)
        // start disabled.
        EXPECT_EQ(order[i].enabled, i < 17) << expected[i];
    }
}

TEST(GeneralSettingsRecordsTest, ActionPreferenceKinds) {
    // The custom kind can be read although it does not appear in the default order.
    EXPECT_EQ(json::decodeValue<ActionPreference>(*json::parse(R"({"id":"custom","enabled":true})")),
              (ActionPreference{ActionKind::custom, true}));
    EXPECT_FALSE(reads<ActionPreference>(*json::parse(R"({"id":"futureKind","enabled":true})")));
    // One unknown kind fails the whole list.
    EXPECT_FALSE(json::decodeValue<std::vector<ActionPreference>>(
        *json::parse(R"([{"id":"copy","enabled":true},{"id":"Copy","enabled":true}])")));
}

}  // namespace
}  // namespace glimmet
