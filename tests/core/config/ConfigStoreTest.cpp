/*
 * Runs ConfigStore on real files in a temporary folder and checks what it returns, what it reports
 * and what is left on disk. ConfigStoreSystem is the way in: tests replace its clock, its UUID
 * source and its file calls, which makes backup names predictable and lets a chosen step fail.
 * Loading repairs values or falls back to defaults and describes what it did through the lastLoad
 * accessors and keptFileError, while import, export and save report failure by throwing
 * ConfigStoreError. A store remembers what its load found, so reports, the refusal to save and the
 * writing back of unknown keys have to be checked on the object that did the load.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/config/ConfigBackups.h"
#include "core/config/ConfigStore.h"
#include "core/support/JsonFields.h"
#include "core/support/UniqueFd.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using Kind = ConfigStoreError::Kind;

// 2025-03-01T08:00:00.250Z: backups made at this instant carry the stamp below.
const Date kNow = Date::fromUnixSeconds(1740816000.25);
// kNow in whole milliseconds, 1740816000.25 times 1000. The quarter second is exact in binary, so
// the conversion cannot come out one millisecond short.
constexpr const char* kStamp = "1740816000250";
// Its first six hex digits, in upper case, make the -ABCDEF ending of the second backup name.
const Uuid kUuid = *Uuid::fromString("abcdef12-3456-4789-8abc-def012345678");

// Replaces the whole content and keeps bytes such as 0xFF as they are. The stream is closed on
// return, so the store that opens the file next sees the full text. Given a symbolic link, it
// writes to the file the link names.
void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened gives an empty string rather than an error, so the tests compare
// with the full expected bytes. It also serves as the working reader in the test that replaces the
// store's readFile.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lists hidden files, links and subfolders as well, but does not go into them. Tests compare the
// whole set, so a stray temporary file or an unexpected backup fails them; the set also removes
// the directory's own order.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The name tried first for a copy made at kNow.
std::string backupName() {
    return std::string("config.corrupt.") + kStamp + ".json";
}
// The name tried when the first is taken, which happens often here because the clock stands still.
std::string secondBackupName() {
    return std::string("config.corrupt.") + kStamp + "-ABCDEF.json";
}

// Differs from the defaults in three fields: "en" for "zh-Hans", 7 for 5 and "bing" for "google".
// A load that fell back to defaults can therefore not pass for one that read the file.
AppConfig userSettings() {
    AppConfig config = AppConfig::defaultConfig();
    config.language = "en";
    config.maxVisibleActions = 7;
    config.activeSearchEngineID = "bing";
    return config;
}

// A folder of the test's own, removed afterwards; the store never sees the user's real folder.
class ConfigStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "glimmet-store-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters in place, so it needs the
        // string's own buffer, and the path may be taken only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The store's folder lies one level below the root. Tests can delete and rebuild it, or
        // put files outside it, and everything still goes with the root at the end.
        folder_ = root_ / "Glimmet";
        fs::create_directory(folder_);
        file_ = folder_ / "config.json";
    }
    // Removes symbolic links themselves without following them, so links to places outside the
    // root leave their targets alone.
    void TearDown() override { fs::remove_all(root_); }

    // Deterministic backup names; the real system calls unless a test replaces them.
    ConfigStoreSystem system() const {
        ConfigStoreSystem s;
        s.now = [] { return kNow; };
        s.randomUuid = [] { return kUuid; };
        return s;
    }

    // Each call gives a new store that remembers no earlier load. Reading back through a second
    // call therefore shows what is on disk, not what an object still holds.
    ConfigStore store() const { return ConfigStore(file_, system()); }

    fs::path root_;
    fs::path folder_;
    // Only the path is set up. No file exists until a test writes or saves one.
    fs::path file_;
};

// --- Loading ------------------------------------------------------------------------------------------

struct LoadCase {
    std::string name;
    std::string bytes;
    // True when the file as a whole could not be used: it is renamed to the backup name and the
    // load gives plain defaults. When false, the file stays in place, with or without a copy
    // beside it.
    bool movedAside;
    // The record the load must return, after repair.
    AppConfig expected;
    // The values that did not read and took their default; the file then stays and is copied beside.
    std::vector<std::string> reset = {};
    // Keys given twice (read from their last place) and unknown keys whose value did not read (left
    // out); the file then stays and is copied beside too.
    std::vector<std::string> twice = {};
    std::vector<std::string> leftOut = {};
};

AppConfig withLanguage(std::string language) {
    AppConfig config = AppConfig::defaultConfig();
    config.language = std::move(language);
    return config;
}

TEST_F(ConfigStoreTest, LoadsGoodFilesAndMovesUndecodableOnesAside) {
    const AppConfig defaults = AppConfig::defaultConfig();
    const std::string userBytes = ConfigStore(file_).exportJSON(userSettings());
    // Damage to the whole file (no JSON, no object, cut short, another schema version) is kept
    // apart from damage to one value. With schema version 2 the readable language "en" is not
    // taken over either. Nesting counts the outer object: 1 plus 511 arrays is 512 and reads, 1
    // plus 512 is 513 and does not.
    const std::vector<LoadCase> cases{
        {"empty object", "{}", false, defaults},
        {"saved settings", userBytes, false, userSettings()},
        {"null schema and language", R"({"schemaVersion":null,"language":null})", false, defaults},
        {"schema version 2", R"({"schemaVersion":2,"language":"en"})", true, defaults},
        {"schema version 0", R"({"schemaVersion":0})", true, defaults},
        {"truncated", userBytes.substr(0, userBytes.size() / 2), true, defaults},
        {"not JSON", "language = en", true, defaults},
        {"empty file", "", true, defaults},
        {"array", "[1,2]", true, defaults},
        {"wrong type", R"({"hotkey":5})", false, defaults, {"hotkey"}},
        {"unknown case", R"({"triggerMode":"sometimes"})", false, defaults, {"triggerMode"}},
        {"fractional integer", R"({"debounceMilliseconds":20.5})", false, defaults, {"debounceMilliseconds"}},
        // A known setting whose bytes are no JSON value takes its default alone, as one of the wrong type.
        {"invalid UTF-8", "{\"language\":\"e\xffn\"}", false, defaults, {"language"}},
        {"number out of range",
         R"({"ai":{"model":{"temperature":1e400}}})",
         false,
         defaults,
         {"ai.model.temperature"}},
        {"NaN", R"({"ai":{"model":{"temperature":NaN}}})", false, defaults, {"ai.model.temperature"}},
        {"nested 512 deep", "{\"x\":" + std::string(511, '[') + std::string(511, ']') + "}", false, defaults},
        // An unknown key whose value does not read is left out alone.
        {"unknown key nested 513 deep",
         "{\"x\":" + std::string(512, '[') + std::string(512, ']') + ",\"language\":\"en\"}",
         false,
         withLanguage("en"),
         {},
         {},
         {"x"}},
        {"unknown key not UTF-8",
         "{\"language\":\"en\",\"newer\":\"e\xffn\"}",
         false,
         withLanguage("en"),
         {},
         {},
         {"newer"}},
        {"unknown key with a number out of range",
         R"({"newer":1e400,"language":"en"})",
         false,
         withLanguage("en"),
         {},
         {},
         {"newer"}},
        {"unknown key named in bytes that are no UTF-8",
         "{\"n\xffw\":1,\"language\":\"en\"}",
         false,
         withLanguage("en"),
         {},
         {},
         {"n\xEF\xBF\xBDw"}},
        // A key given twice is read from its last place, and said.
        {"key twice", R"({"language":"en","language":"ja"})", false, withLanguage("ja"), {}, {"language"}},
        {"key twice in a section",
         [&] {
             // The duplicate is edited into the text because a parsed object holds one value per
             // key and could not express it. The section then reads "engine": "apple", "engine":
             // "deepL", and the last one wins.
             std::string bytes = ConfigStore(file_).exportJSON(defaults);
             const std::string engine = "\"engine\": \"apple\"";
             return bytes.replace(bytes.find(engine), engine.size(), engine + ", \"engine\": \"deepL\"");
         }(),
         false,
         [] {
             AppConfig config = AppConfig::defaultConfig();
             config.translate.engine = TranslationEngine::deepL;
             return config;
         }(),
         {},
         {"translate.engine"}},
        {"key twice, the last not UTF-8",
         "{\"language\":\"en\",\"language\":\"e\xffn\"}",
         false,
         defaults,
         {"language"},
         {"language"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock stands still, so a backup left from the case before would hold the first name
        // and push this case's copy to the second one.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        writeFile(file_, c.bytes);
        auto s = store();
        EXPECT_EQ(s.load(), c.expected);
        EXPECT_EQ(s.lastLoadResetKeys(), c.reset);
        EXPECT_EQ(s.lastLoadDuplicateKeys(), c.twice);
        // Where the key name itself is no UTF-8, the report holds U+FFFD, the bytes EF BF BD, in
        // place of the bad byte, so the name is valid text.
        EXPECT_EQ(s.lastLoadLeftOutKeys(), c.leftOut);
        if (c.movedAside) {
            EXPECT_EQ(s.lastLoadBackup(), folder_ / backupName()) << "the caller names it to the user";
            // The backup is the only file left: the original was moved, not copied, and no new
            // settings file was written in its place.
            EXPECT_EQ(namesIn(folder_), std::set<std::string>{backupName()});
            EXPECT_EQ(readFile(folder_ / backupName()), c.bytes);
        } else if (!c.reset.empty() || !c.twice.empty() || !c.leftOut.empty()) {
            // Kept in place, and as written beside.
            EXPECT_EQ(s.lastLoadBackup(), folder_ / backupName());
            EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"config.json", backupName()}));
            EXPECT_EQ(readFile(file_), c.bytes);
            EXPECT_EQ(readFile(folder_ / backupName()), c.bytes);
        } else {
            // A file that read whole gets no copy, and loading leaves its bytes alone even where
            // keys were missing and defaults filled in.
            EXPECT_EQ(s.lastLoadBackup(), std::nullopt);
            EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});
            EXPECT_EQ(readFile(file_), c.bytes);
        }
    }
}

// A value that is missing where its section needs it, of the wrong type or out of its type's range
// takes its default alone; every other value stays as written, the language too. A list element that
// cannot be read at all (an engine without its identifier, an action of a kind this program does not
// know) is left out; a key combination with one bad part takes its default whole.
TEST_F(ConfigStoreTest, AValueThatDoesNotReadTakesItsDefaultAlone) {
    AppConfig written = userSettings();
    written.triggerMode = TriggerMode::hotkeyOnly;
    written.translate.targetLanguage = "ja";
    written.translate.engine = TranslationEngine::deepL;
    written.ai.polish.minCharacterCount = 40;
    CustomActionConfig action;
    action.id = "a1";
    action.name = "Mine";
    action.template_ = "https://example.com/?q={{text}}";
    written.customActions = {action};
    // The damage is done on the parsed value, so the file stays valid JSON and each edit spoils
    // one place: a missing key, wrong types, a fraction for an integer, a number out of range, an
    // element without its id and an unknown kind.
    json::Json file = *json::parse(ConfigStore(file_).exportJSON(written));
    file["translate"].erase("openAIModel");
    file["translate"]["showInlineBubble"] = "yes";
    file["hotkey"]["keyCode"] = -1.5;
    file["ai"]["model"]["timeoutSeconds"] = 1e30;
    file["customActions"][0]["enabled"] = "sometimes";
    file["searchEngines"][1].erase("id");
    file["actionOrder"][2]["id"] = "teleport";
    // A section that is no object has no parts to save, so it falls back as a whole and is
    // reported by its bare name.
    file["rules"] = 5;
    writeFile(file_, file.dump());

    auto s = store();
    const AppConfig loaded = s.load();
    // The order matters in this comparison. Sections come in the order in which the defaults test
    // of AppConfig goes through them, not in the sorted order of the file's text, and list
    // positions count from 0 in the file as written.
    EXPECT_EQ(s.lastLoadResetKeys(),
              (std::vector<std::string>{"hotkey", "actionOrder[2]", "searchEngines[1]",
                                        "translate.showInlineBubble", "translate.openAIModel",
                                        "ai.model.timeoutSeconds", "rules", "customActions[0].enabled"}));
    // Starts from what was written, not from the defaults, so the untouched settings, such as the
    // target language "ja" and the minimum of 40 characters, have to survive the repair.
    AppConfig expected = written;
    expected.translate.openAIModel = AppConfig::defaultConfig().translate.openAIModel;
    expected.translate.showInlineBubble = AppConfig::defaultConfig().translate.showInlineBubble;
    expected.hotkey = AppConfig::defaultConfig().hotkey;
    expected.ai.model.timeoutSeconds = AppConfig::defaultConfig().ai.model.timeoutSeconds;
    expected.customActions[0].enabled = CustomActionConfig{}.enabled;
    // The unreadable engine is dropped and not replaced by its preset. Presets come back only for
    // a list that is empty, and other engines remain here.
    expected.searchEngines.erase(expected.searchEngines.begin() + 1);
    expected.rules = AppConfig::defaultConfig().rules;
    // The unknown kind's entry goes; the normalised order puts its kind back where the defaults have it.
    EXPECT_EQ(loaded.actionOrder.size(), written.actionOrder.size());
    // The order is taken over from the result, so the comparison below covers the other fields;
    // its length was checked on the line above.
    expected.actionOrder = loaded.actionOrder;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(s.lastLoadBackup(), folder_ / backupName());
    EXPECT_EQ(readFile(folder_ / backupName()), file.dump());

    // A file that reads whole reports nothing.
    auto again = ConfigStore(file_, system());
    writeFile(file_, ConfigStore(file_).exportJSON(written));
    EXPECT_EQ(again.load(), written);
    EXPECT_TRUE(again.lastLoadResetKeys().empty());
    EXPECT_EQ(again.lastLoadBackup(), std::nullopt);
}

// Keys this program does not know (a newer one wrote them) are written back by every save, at the top,
// in sections and in list elements known by their identifier; a known key that a save leaves out is
// not brought back.
TEST_F(ConfigStoreTest, KeysThisProgramDoesNotKnowAreKeptOnSave) {
    AppConfig written = userSettings();
    // Set so that it can be cleared after the load. It is the known key whose absence from the
    // next save must be respected.
    written.skippedUpdateVersion = "9.9.9";
    CustomActionConfig action;
    action.id = "a1";
    action.name = "Mine";
    written.customActions = {action};
    json::Json file = *json::parse(ConfigStore(file_).exportJSON(written));
    // One unknown key in each place that can hold one: the top level, a section, and elements of
    // two lists, which are matched by their id when the save puts the key back.
    file["newerFeature"] = {{"on", true}};
    file["translate"]["newerKey"] = 3;
    file["customActions"][0]["newerActionKey"] = 30;
    file["searchEngines"][0]["newerField"] = "x";
    writeFile(file_, file.dump());

    auto s = store();
    AppConfig loaded = s.load();
    EXPECT_EQ(loaded, written);
    EXPECT_TRUE(s.lastLoadResetKeys().empty());
    EXPECT_EQ(s.lastLoadBackup(), std::nullopt) << "nothing was reset: nothing kept beside";
    // Clearing the optional makes its key vanish from the written JSON. Carrying over each key
    // that the new text lacks would bring "9.9.9" back, so the store has to tell known keys from
    // unknown ones.
    loaded.skippedUpdateVersion.reset();
    loaded.maxVisibleActions = 9;
    s.save(loaded);
    const json::Json saved = *json::parse(readFile(file_));
    EXPECT_EQ(saved["newerFeature"], file["newerFeature"]);
    EXPECT_EQ(saved["translate"]["newerKey"], 3);
    EXPECT_EQ(saved["customActions"][0]["newerActionKey"], 30);
    EXPECT_EQ(saved["searchEngines"][0]["newerField"], "x");
    EXPECT_FALSE(saved.contains("skippedUpdateVersion"));
    EXPECT_EQ(saved["maxVisibleActions"], 9);
    // The export has to come from the store that did the load, since the unknown keys are not part
    // of the record passed in.
    EXPECT_EQ(s.exportJSON(loaded), readFile(file_)) << "the export writes what the save does";
    // An element that went keeps nothing of its own.
    loaded.customActions.clear();
    // No element with the id a1 is left to carry the unknown key, so it must disappear with its
    // action instead of landing somewhere else.
    s.save(loaded);
    EXPECT_EQ(readFile(file_).find("newerActionKey"), std::string::npos);
}

// The first place of a key given twice holds the user's action: the copy beside keeps it, and the load
// names the key.
TEST_F(ConfigStoreTest, AKeyGivenTwiceIsARepairThatKeepsTheFileAsWritten) {
    AppConfig written = userSettings();
    CustomActionConfig action;
    action.id = "mine";
    action.name = "Mine";
    action.template_ = "https://example.com/?q={{text}}";
    written.customActions = {action};
    std::string bytes = ConfigStore(file_).exportJSON(written);
    // The last brace closes the outer object. Inserting a comma and a second "customActions"
    // before it keeps the text valid JSON while the first list, with the user's action, stays in
    // the file.
    bytes.insert(bytes.rfind('}'), ",\n  \"customActions\": []\n");
    writeFile(file_, bytes);

    auto s = store();
    const AppConfig loaded = s.load();
    EXPECT_TRUE(loaded.customActions.empty()) << "read from its last place";
    EXPECT_EQ(loaded.language, "en");
    EXPECT_EQ(s.lastLoadDuplicateKeys(), std::vector<std::string>{"customActions"});
    EXPECT_TRUE(s.lastLoadResetKeys().empty());
    ASSERT_EQ(s.lastLoadBackup(), folder_ / backupName());
    EXPECT_EQ(readFile(folder_ / backupName()), bytes);
    // This save writes the empty list over the settings file, so from here on the action exists
    // only in the copy. Saving must not clear that copy away.
    s.save(loaded);
    EXPECT_THAT(readFile(folder_ / backupName()), ::testing::HasSubstr("https://example.com/?q={{text}}"));
}

// A setting this program knows whose bytes do not read (text that is no UTF-8, a number out of range,
// nesting past the limit) takes its default alone: the other settings read as written, the file stays
// in place with its copy beside, and the key is named for the notice.
TEST_F(ConfigStoreTest, AKnownSettingThatDoesNotReadTakesItsDefaultAlone) {
    AppConfig written = userSettings();
    written.translate.targetLanguage = "ja";
    written.translate.engine = TranslationEngine::deepL;
    CustomActionConfig action;
    action.id = "a1";
    action.name = "Mine";
    action.template_ = "https://example.com/?q={{text}}";
    written.customActions = {action};
    const std::string good = ConfigStore(file_).exportJSON(written);
    struct Case {
        std::string name;
        // Exact text from the export, with one space after the colon, and what takes its place.
        // Edited as bytes because the new content could not be built as a JSON value.
        std::string from;
        std::string to;
        // The one path that the load must report as reset.
        std::string resetKey;
        AppConfig expected;
    };
    // Copies the written record and applies one change, so each expected record differs from the
    // user's settings only in the field that falls back.
    const auto with = [&written](const std::function<void(AppConfig&)>& edit) {
        AppConfig config = written;
        edit(config);
        return config;
    };
    const std::vector<Case> cases{
        {"top-level text not UTF-8", "\"language\": \"en\"", "\"language\": \"e\xffn\"", "language",
         with([](AppConfig& c) { c.language = AppConfig::defaultConfig().language; })},
        {"a section's value out of range", "\"engine\": \"deepL\"", "\"engine\": 1e400", "translate.engine",
         with([](AppConfig& c) { c.translate.engine = AppConfig::defaultConfig().translate.engine; })},
        {"a number nested past the limit", "\"maxVisibleActions\": 7",
         "\"maxVisibleActions\": " + std::string(600, '[') + std::string(600, ']'), "maxVisibleActions",
         with([](AppConfig& c) { c.maxVisibleActions = AppConfig::defaultConfig().maxVisibleActions; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        std::string bytes = good;
        // The case rests on the exporter's exact formatting. If the text is not found, the test
        // stops here instead of replacing at an invalid position.
        ASSERT_NE(bytes.find(c.from), std::string::npos);
        bytes.replace(bytes.find(c.from), c.from.size(), c.to);
        writeFile(file_, bytes);
        auto s = store();
        const AppConfig loaded = s.load();
        EXPECT_EQ(loaded, c.expected);
        // Already part of the comparison above, but checked by itself so that losing the user's
        // own actions is named as such when it fails.
        EXPECT_EQ(loaded.customActions, written.customActions);
        EXPECT_EQ(s.lastLoadResetKeys(), std::vector<std::string>{c.resetKey});
        EXPECT_TRUE(s.lastLoadLeftOutKeys().empty());
        EXPECT_EQ(s.lastLoadBackup(), folder_ / backupName());
        EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"config.json", backupName()}));
        EXPECT_EQ(readFile(file_), bytes);
        EXPECT_EQ(readFile(folder_ / backupName()), bytes);
    }
}

// An unknown key whose value does not read is left out alone: the rest reads, the other unknown keys
// are written back, and the copy beside holds the key as written.
TEST_F(ConfigStoreTest, AnUnknownKeyThatDoesNotReadIsLeftOutAlone) {
    // Bad content in three places: an unknown top-level key, a key inside an unknown section, and
    // an unknown key inside a known section whose 600 nested arrays pass the limit. Each has a
    // readable neighbour that must be kept.
    const std::string bytes =
        "{\"language\":\"en\",\"maxVisibleActions\":7,\"newer\":\"\xff\","
        "\"newerSection\":{\"bad\":\"\xfe\",\"good\":2},\"translate\":{\"alsoNewer\":3,"
        "\"deeper\":[" +
        std::string(600, '[') + std::string(600, ']') + "]}}";
    writeFile(file_, bytes);
    auto s = store();
    AppConfig expected = withLanguage("en");
    expected.maxVisibleActions = 7;
    const AppConfig loaded = s.load();
    EXPECT_EQ(loaded, expected);
    // The paths name the smallest part that was dropped: newerSection.bad rather than
    // newerSection, since its other key did read.
    EXPECT_EQ(s.lastLoadLeftOutKeys(),
              (std::vector<std::string>{"newer", "newerSection.bad", "translate.deeper"}));
    EXPECT_EQ(readFile(folder_ / backupName()), bytes);

    // Shows that the readable part of the unknown keys was remembered: newerSection comes back
    // with only "good", and translate keeps alsoNewer without deeper.
    s.save(loaded);
    const json::Json saved = *json::parse(readFile(file_));
    EXPECT_FALSE(saved.contains("newer"));
    EXPECT_EQ(saved["newerSection"], (json::Json{{"good", 2}}));
    EXPECT_EQ(saved["translate"]["alsoNewer"], 3);
    EXPECT_FALSE(saved["translate"].contains("deeper"));
    EXPECT_EQ(saved["maxVisibleActions"], 7);
}

// A file repaired at every start (the program saves nothing while nothing changes) is copied once,
// however many starts there are.
TEST_F(ConfigStoreTest, AHundredStartsOfAFileThatNeedsARepairLeaveOneCopy) {
    // A large file (many actions) with one bad value.
    AppConfig written = userSettings();
    // Each template holds 300 filler characters, so the file is well above 120,000 bytes and the
    // search for an equal copy has to work on a large one.
    for (int k = 0; k < 400; ++k) {
        CustomActionConfig action;
        action.id = "action-" + std::to_string(k);
        action.name = "Action " + std::to_string(k);
        action.template_ = "https://example.com/" + std::string(300, 'x') + "?q={{text}}";
        written.customActions.push_back(action);
    }
    json::Json file = *json::parse(ConfigStore(file_).exportJSON(written));
    // Text where a record belongs, so the hotkey is reset by every load and a copy is wanted each
    // time.
    file["hotkey"] = "Ctrl+Space";
    const std::string bytes = file.dump(2);
    writeFile(file_, bytes);

    // The clock moves 1.5 seconds with each reading, and the shared pointer lets all copies of the
    // function advance the same one. Each start would thus choose a new backup name, so the
    // existing copy has to be recognised by its content.
    auto clock = std::make_shared<double>(1740816000.0);
    auto sys = system();
    sys.now = [clock] { return Date::fromUnixSeconds(*clock += 1.5); };
    std::optional<fs::path> first;
    for (int start = 0; start < 100; ++start) {
        // A new store for each round stands for a new start of the program: nothing is remembered
        // from the round before, and the earlier copy can be found only on disk.
        ConfigStore s(file_, sys);
        EXPECT_EQ(s.load().customActions.size(), 400u);
        EXPECT_EQ(s.lastLoadResetKeys(), std::vector<std::string>{"hotkey"});
        if (!first) {
            first = s.lastLoadBackup();
            ASSERT_TRUE(first.has_value());
        }
        EXPECT_EQ(s.lastLoadBackup(), first) << "start " << start << ": the one copy is named every time";
    }
    EXPECT_EQ(namesIn(folder_), (std::set<std::string>{"config.json", first->filename().string()}));
    EXPECT_EQ(readFile(*first), bytes);

    // Another content is another copy.
    file["hotkey"] = 5;
    // One value differs, so the old copy no longer matches and a second is made. The folder then
    // holds the settings file and two copies.
    writeFile(file_, file.dump(2));
    ConfigStore(file_, sys).load();
    EXPECT_EQ(namesIn(folder_).size(), 3u);
}

// The same broken file moved aside again leaves one copy of it: the newest, which the load names.
TEST_F(ConfigStoreTest, AFileMovedAsideAgainLeavesOneCopyOfIt) {
    auto s = store();
    writeFile(file_, "broken");
    s.load();
    writeFile(file_, "broken");
    s.load();
    // The clock stands still, so the first name was still taken when the second move happened, and
    // the copy got the longer one. Only then is the older copy with the same bytes removed, so the
    // content is on disk throughout.
    EXPECT_EQ(s.lastLoadBackup(), folder_ / secondBackupName());
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{secondBackupName()});
    EXPECT_EQ(readFile(folder_ / secondBackupName()), "broken");
}

// At most a few copies, and a bound on their size together: the oldest go first, never the one just
// made, and nothing that is no copy of this store's (a folder, a link, another name).
TEST_F(ConfigStoreTest, CopiesBesideAreBoundedOldestFirst) {
    // Advances one second before each answer, so the first load is stamped 1 second after the base
    // and the load numbered k is stamped k seconds after it, provided a load asks for the time
    // once.
    auto clock = std::make_shared<double>(1740816000.0);
    auto sys = system();
    sys.now = [clock] { return Date::fromUnixSeconds(*clock += 1.0); };
    // The name for a given second, for example config.corrupt.1740816004000.json for second 4.
    const auto stampName = [](int second) {
        return "config.corrupt." + std::to_string((1740816000LL + second) * 1000) + ".json";
    };
    // Three things that must not be counted or removed: a folder and a link whose names fit the
    // pattern, and a file with a word where the stamp belongs. The numbers 1 and 2 would make the
    // first two the oldest of all, so they would be the first to go if they counted.
    fs::create_directory(folder_ / "config.corrupt.1.json");
    writeFile(root_ / "elsewhere.json", "{}");
    fs::create_symlink(root_ / "elsewhere.json", folder_ / "config.corrupt.2.json");
    writeFile(folder_ / "config.corrupt.notes.json", "mine");
    const std::set<std::string> others{"config.corrupt.1.json", "config.corrupt.2.json",
                                       "config.corrupt.notes.json"};

    for (int k = 1; k <= 8; ++k) {
        // A different number each time keeps the copies distinct, as equal ones would be merged
        // into one. None is a valid hotkey, so each load makes a copy.
        writeFile(file_, "{\"hotkey\":" + std::to_string(k) + "}");
        ConfigStore(file_, sys).load();
    }
    std::set<std::string> expected = others;
    expected.insert("config.json");
    // Eight copies were made and five are kept, so seconds 1 to 3 are gone.
    for (int second = 4; second <= 8; ++second) {
        expected.insert(stampName(second));
    }
    EXPECT_EQ(namesIn(folder_), expected) << "five copies, the newest";
    EXPECT_EQ(ConfigBackups::maxCount, 5u);

    // Large copies: the size bound keeps fewer, and always the newest.
    const std::string pad(15 * 1024 * 1024, 'p');
    // After load 12 the count bound alone would keep 8 to 12. Four large copies make 60 MiB, over
    // the bound, so the small copy 8 goes first, being the oldest, and then 9. Copies 10 to 12
    // make about 45 MiB and stay. A file of 15 MiB is still below the 16 MiB that the store is
    // willing to read.
    for (int k = 9; k <= 12; ++k) {
        writeFile(file_, "{\"hotkey\":" + std::to_string(k) + ",\"pad\":\"" + pad + "\"}");
        ConfigStore(file_, sys).load();
    }
    expected = others;
    expected.insert({"config.json", stampName(10), stampName(11), stampName(12)});
    EXPECT_EQ(namesIn(folder_), expected) << "three of 15 MiB fit in 48 MiB";
    EXPECT_EQ(readFile(root_ / "elsewhere.json"), "{}");
}

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsAndWritesNothing) {
    fs::remove_all(folder_);
    EXPECT_EQ(store().load(), AppConfig::defaultConfig());
    // Neither the settings file nor its folder may come into being through a load; creating them
    // is left to the first save.
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(ConfigStoreTest, BackupNeverReplacesAnExistingFile) {
    auto s = store();
    // The second broken file within the same millisecond gets the name with six UUID characters.
    writeFile(file_, "first");
    s.load();
    writeFile(file_, "second");
    s.load();
    EXPECT_EQ(readFile(folder_ / backupName()), "first");
    EXPECT_EQ(readFile(folder_ / secondBackupName()), "second");

    // Both names taken: the move and the copy both refuse, so the broken file stays where it is.
    writeFile(file_, "third");
    // The file cannot be moved or copied, yet the load still returns defaults. The point is that
    // no content is lost: the two older copies and the third file keep their own bytes.
    EXPECT_EQ(s.load(), AppConfig::defaultConfig());
    EXPECT_EQ(readFile(folder_ / backupName()), "first");
    EXPECT_EQ(readFile(folder_ / secondBackupName()), "second");
    EXPECT_EQ(readFile(file_), "third");
}

TEST_F(ConfigStoreTest, BackupIsCopiedWhenTheMoveFails) {
    auto sys = system();
    // Fails the way a system call does, with -1 and errno set. EXDEV is the error for a rename
    // across file systems. The store then has to copy, so the broken text is found under both
    // names afterwards.
    sys.moveNoReplace = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    writeFile(file_, "broken");
    EXPECT_EQ(ConfigStore(file_, sys).load(), AppConfig::defaultConfig());
    EXPECT_EQ(readFile(folder_ / backupName()), "broken");
    EXPECT_EQ(readFile(file_), "broken");
}

TEST_F(ConfigStoreTest, BackupNameIgnoresTheSettingsFileName) {
    const fs::path other = folder_ / "settings.json";
    writeFile(other, "not json");
    // The backup is called config.corrupt even though the settings file is settings.json, so the
    // clean-up of old copies can go by one pattern.
    EXPECT_EQ(ConfigStore(other, system()).load(), AppConfig::defaultConfig());
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{backupName()});
}

TEST_F(ConfigStoreTest, BackupStampIsTruncatedUnixMilliseconds) {
    auto sys = system();
    // Half a millisecond past 999. Rounding would carry into the next second and give a stamp
    // ending in 1000 milliseconds, 1740816001000; truncation gives 999.
    sys.now = [] { return Date::fromUnixSeconds(1740816000.9995); };
    writeFile(file_, "broken");
    ConfigStore(file_, sys).load();
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.corrupt.1740816000999.json"});
}

// --- Files that exist but cannot be read -------------------------------------------------------------

TEST_F(ConfigStoreTest, UnreadablePathsAreLeftInPlaceAndNotSavedOver) {
    struct Case {
        std::string name;
        // Puts the obstacle at the path it is given, which is the settings file's own path.
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases{
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a symbolic link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
        // A device never ends: reading it would take all memory.
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a file over 16 MiB",
         [](const fs::path& p) {
             // Grows the file to one byte past the limit without writing the content out. It
             // starts with a valid empty object, so reading only the beginning could pass for a
             // good file.
             writeFile(p, "{}");
             fs::resize_file(p, ConfigStore::maxFileSize + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        c.make(file_);
        auto s = store();
        EXPECT_EQ(s.load(), AppConfig::defaultConfig());
        // A file that cannot be read is treated differently from one with broken content: it is
        // neither renamed nor copied, since nothing is known about what it holds.
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});
        EXPECT_EQ(s.lastLoadBackup(), std::nullopt);
        ASSERT_TRUE(s.keptFileError().has_value());
        EXPECT_EQ(s.keptFileError()->kind(), Kind::unreadableFileKept);
        try {
            // Has to run on the store that did the load. The defaults it returned are not the
            // user's settings, and saving would put them over a file that may be intact.
            s.save(userSettings());
            ADD_FAILURE() << "saved over an unreadable settings file";
        } catch (const ConfigStoreError& error) {
            EXPECT_EQ(error.kind(), Kind::unreadableFileKept);
        }
        // Asks about the link itself. A plain check would follow it, and a link that names itself
        // leads nowhere.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file_)));
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});
    }
}

// A read error on a file that holds real settings must not let the defaults replace them.
TEST_F(ConfigStoreTest, FailedReadProtectsTheFileUntilALoadReadsIt) {
    const std::string userBytes = ConfigStore(file_).exportJSON(userSettings());
    writeFile(file_, userBytes);
    // Shared because the store keeps its own copy of the reading function; the test changes the
    // outcome later through this flag.
    auto readFails = std::make_shared<std::atomic<bool>>(true);
    auto sys = system();
    // Reports failure as the store expects it: an empty optional with the cause in errno, which
    // must turn up again in the error thrown by save.
    sys.readFile = [readFails](const fs::path& path) -> std::optional<std::string> {
        if (*readFails) {
            errno = EIO;
            return std::nullopt;
        }
        return readFile(path);
    };
    ConfigStore s(file_, sys);

    EXPECT_EQ(s.load(), AppConfig::defaultConfig());
    try {
        s.save(AppConfig::defaultConfig());
        ADD_FAILURE() << "saved over an unreadable settings file";
    } catch (const ConfigStoreError& error) {
        EXPECT_EQ(error.kind(), Kind::unreadableFileKept);
        EXPECT_EQ(error.errorNumber(), EIO);
        // The whole message is pinned because it carries three facts for the user: which file, the
        // system's reason, and that nothing is saved for now.
        EXPECT_EQ(std::string(error.what()),
                  "The Glimmet settings file " + file_.string() +
                      " could not be read (Input/output error). It is kept as it is, and settings are not "
                      "saved until it can be read.");
    }
    EXPECT_EQ(readFile(file_), userBytes);
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});

    // The read works again: the settings come back and saving is allowed.
    *readFails = false;
    // The same store loads again. One successful read lifts the refusal, so a passing disk error
    // does not block saving until the next start.
    EXPECT_EQ(s.load(), userSettings());
    AppConfig changed = userSettings();
    changed.language = "de";
    s.save(changed);
    EXPECT_EQ(s.load(), changed);
}

// Opening a named pipe for reading waits for a writer: the start would hang for good.
TEST_F(ConfigStoreTest, ANamedPipeIsKeptWithoutWaitingForAWriter) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    auto s = store();
    // Runs on a second thread because an open that waits for a writer cannot be given a time limit
    // from within.
    auto loaded = std::async(std::launch::async, [&s] { return s.load(); });
    // Ten seconds is far more than the load needs. On a timeout the pipe is opened for writing,
    // which ends the wait, since the future would otherwise hold up the end of the test.
    if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets the stuck load go before failing.
        const int writer = ::open(file_.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        ADD_FAILURE() << "the load waits on the pipe";
    }
    EXPECT_EQ(loaded.get(), AppConfig::defaultConfig());
    ASSERT_TRUE(s.keptFileError().has_value());
    EXPECT_EQ(std::string(s.keptFileError()->what()),
              "The Glimmet settings file " + file_.string() +
                  " could not be read (it is not a regular file). It is kept as it is, and settings are "
                  "not saved until it can be read.");
    EXPECT_THROW(s.save(userSettings()), ConfigStoreError);
    // Looks at the path without opening it and confirms that the pipe itself is still there, not a
    // regular file that replaced it.
    struct stat status {};
    ASSERT_EQ(::lstat(file_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(ConfigStoreTest, SaveIsAllowedOnceTheUnreadableFileIsGone) {
    fs::create_directory(file_);
    auto s = store();
    // Records the folder as unreadable, which blocks saving on this store.
    s.load();
    fs::remove(file_);
    // No load happens in between, so save cannot rely on the remembered error alone: it has to
    // find that nothing is left to protect.
    s.save(userSettings());
    EXPECT_EQ(s.load(), userSettings());
}

// --- Import and normalisation ------------------------------------------------------------------------

TEST_F(ConfigStoreTest, ImportRejectsWhatIsNotASchemaOneRecord) {
    struct Case {
        std::string bytes;
        Kind kind;
    };
    // Import is stricter than load. {"hotkey":5} resets one value when loaded from the settings
    // file, but here the whole text is refused. A wrong type for schemaVersion is invalid data,
    // while a readable number other than 1 is an unsupported version.
    const std::vector<Case> cases{
        {"", Kind::invalidData},
        {"{\"language\":", Kind::invalidData},
        {"\"text\"", Kind::invalidData},
        {"[]", Kind::invalidData},
        {R"({"hotkey":5})", Kind::invalidData},
        {R"({"actionOrder":[{"id":"copy"}]})", Kind::invalidData},
        {R"({"schemaVersion":"1"})", Kind::invalidData},
        {R"({"schemaVersion":2})", Kind::unsupportedSchemaVersion},
        {R"({"schemaVersion":-1})", Kind::unsupportedSchemaVersion},
    };
    const auto s = store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        try {
            s.importJSON(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigStoreError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
    // A failed import names the setting, so that it can be found in the file.
    const std::vector<std::pair<std::string, std::string>> wrongValues{
        {R"({"hotkey":5})", "hotkey"},
        {R"({"ai":{"model":{"temperature":"warm"}}})", "ai.model.temperature"},
        {R"({"searchEngines":[{"id":"a","name":"A","urlTemplate":"u","enabled":true},{"id":"b"}]})",
         "searchEngines[1].name"},
        {R"({"actionOrder":[{"id":"copy"}]})", "actionOrder[0].enabled"},
        {R"({"language":"en","triggerMode":"sometimes"})", "triggerMode"},
    };
    for (const auto& [bytes, path] : wrongValues) {
        SCOPED_TRACE(bytes);
        try {
            s.importJSON(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const ConfigStoreError& error) {
            // The path joins sections with dots and gives list positions from 0. The second engine
            // lacks several keys and the message names the first one, searchEngines[1].name.
            EXPECT_EQ(std::string(error.what()), "The Glimmet settings could not be read: the setting " +
                                                     path + " is missing or has a value of the wrong type.");
        }
    }
    try {
        s.importJSON(R"({"schemaVersion":2})");
        ADD_FAILURE() << "accepted";
    } catch (const ConfigStoreError& error) {
        // Two errors of the same kind with different version numbers are not equal, so the
        // comparison covers the details and not the kind alone.
        EXPECT_EQ(error, ConfigStoreError::unsupportedSchemaVersion(2));
        EXPECT_NE(error, ConfigStoreError::unsupportedSchemaVersion(3));
        // The supported versions are given as a range whose two ends are both 1.
        EXPECT_STREQ(error.what(), "Unsupported Glimmet config schema version: 2 (supported: 1...1).");
    }
    // A file without the key is of the current schema.
    EXPECT_EQ(s.importJSON(R"({"language":"en"})").schemaVersion, 1);
}

// Builds a list exactly as given, doubled and custom entries included, so that cases can hold what
// normalisation is meant to remove.
std::vector<ActionPreference> order(std::initializer_list<std::pair<ActionKind, bool>> entries) {
    std::vector<ActionPreference> out;
    for (const auto& [kind, enabled] : entries) {
        out.push_back(ActionPreference{kind, enabled});
    }
    return out;
}

TEST_F(ConfigStoreTest, ImportNormalisesTheActionOrder) {
    using K = ActionKind;
    struct Case {
        std::string name;
        std::vector<ActionPreference> stored;
        std::vector<ActionPreference> expected;
    };
    // In the first case custom is dropped and of the two copy entries the first, switched off,
    // stays. That leaves copy and search, both with the user's choice; the 17 missing kinds are
    // then filled in, 19 in all. A list with nothing but custom ends up like an empty one.
    const std::vector<Case> cases{
        {"custom and duplicates dropped, first entry wins",
         order({{K::custom, true}, {K::copy, false}, {K::copy, true}, {K::search, false}}),
         order({{K::copy, false},
                {K::search, false},
                {K::spelling, true},
                {K::math, true},
                {K::colorPreview, true},
                {K::openLink, true},
                {K::revealInFileManager, true},
                {K::cut, true},
                {K::paste, true},
                {K::translate, true},
                {K::askAI, true},
                {K::polish, true},
                {K::terminal, true},
                {K::reminders, true},
                {K::dictionary, true},
                {K::qrCode, true},
                {K::textTransform, true},
                {K::ruvoRule, false},
                {K::pallidoSearch, false}})},
        {"empty", {}, ActionPreference::defaultOrder()},
        {"only custom", order({{K::custom, false}}), ActionPreference::defaultOrder()},
        {"default order kept", ActionPreference::defaultOrder(), ActionPreference::defaultOrder()},
    };
    const auto s = store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config = AppConfig::defaultConfig();
        config.actionOrder = c.stored;
        const AppConfig imported = s.importJSON(s.exportJSON(config));
        EXPECT_EQ(imported.actionOrder, c.expected);
        // Each kind except custom appears once, so a new kind changes this number as well as the
        // list above.
        EXPECT_EQ(imported.actionOrder.size(), 19u);
    }
}

TEST_F(ConfigStoreTest, ImportKeepsTheUpdateIntervalWithinBounds) {
    // Zero and negative values go to the default of 24, not to the smallest allowed value. Values
    // above 720 are cut to 720, and both ends, 1 and 720, are kept as they are.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
        {0, 24}, {-5, 24}, {721, 720}, {1'000'000, 720}, {1, 1}, {720, 720}, {48, 48},
    };
    const auto s = store();
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        AppConfig config = AppConfig::defaultConfig();
        config.updateCheckIntervalHours = stored;
        EXPECT_EQ(s.importJSON(s.exportJSON(config)).updateCheckIntervalHours, expected);
    }
}

TEST_F(ConfigStoreTest, ImportRestoresEmptyPresetListsAndTheActiveTarget) {
    const auto s = store();
    const auto presets = AskAITargetConfig::defaultPresets();
    // Goes through text and back, since importJSON takes bytes and not a record.
    const auto import = [&s](const AppConfig& config) { return s.importJSON(s.exportJSON(config)); };

    AppConfig noEngines = AppConfig::defaultConfig();
    noEngines.searchEngines.clear();
    noEngines.activeSearchEngineID = "nowhere";
    const AppConfig engines = import(noEngines);
    EXPECT_EQ(engines.searchEngines, SearchEngineConfig::defaultPresets());
    // The unknown identifier is kept although the engine list was refilled. The active Ask AI
    // target below is corrected instead; for engines, AppConfig's own lookup deals with an unknown
    // identifier when it is used.
    EXPECT_EQ(engines.activeSearchEngineID, "nowhere");

    AppConfig noTargets = AppConfig::defaultConfig();
    noTargets.ai.askAI.targets.clear();
    EXPECT_EQ(import(noTargets).ai.askAI.targets, presets);
    EXPECT_EQ(import(noTargets).ai.askAI.activeTargetID, "chatgpt-web");

    AppConfig allOff = AppConfig::defaultConfig();
    for (auto& target : allOff.ai.askAI.targets) {
        target.enabled = false;
    }
    allOff.ai.askAI.activeTargetID = "gone";
    // The active target does not exist and none is enabled, so the first one is chosen even though
    // it is switched off.
    EXPECT_EQ(import(allOff).ai.askAI.activeTargetID, presets.front().id);

    AppConfig laterOn = allOff;
    laterOn.ai.askAI.targets[2].enabled = true;
    // With one target enabled, the choice passes over the first two, which are off, and takes
    // index 2.
    EXPECT_EQ(import(laterOn).ai.askAI.activeTargetID, presets[2].id);

    // An active target that exists stays, even when it is disabled; the match is exact.
    AppConfig disabledActive = allOff;
    disabledActive.ai.askAI.activeTargetID = presets[3].id;
    EXPECT_EQ(import(disabledActive).ai.askAI.activeTargetID, presets[3].id);
    AppConfig otherCase = laterOn;
    // The leading space makes the identifier match nothing. If it were trimmed, the result would
    // be target 3; the exact comparison falls through to the first enabled one, target 2.
    otherCase.ai.askAI.activeTargetID = " " + presets[3].id;
    EXPECT_EQ(import(otherCase).ai.askAI.activeTargetID, presets[2].id);
}

TEST_F(ConfigStoreTest, ImportLeavesEveryOtherSettingAsItIs) {
    AppConfig config = userSettings();
    // Odd values on purpose: negative counts, a huge distance and an empty identifier.
    // Normalisation covers only what the tests above name, so these have to come back unchanged.
    config.maxVisibleActions = -3;
    config.debounceMilliseconds = -1;
    config.dragThresholdPoints = 1e9;
    config.activeSearchEngineID = "";
    // An eighth of a second is exact in binary, so the date can be compared for equality after
    // passing through text.
    config.lastUpdateCheckAt = Date{762508800.125};
    config.skippedUpdateVersion = "2.0.1";
    const auto s = store();
    EXPECT_EQ(s.importJSON(s.exportJSON(config)), config);
}

// --- Saving --------------------------------------------------------------------------------------------

TEST_F(ConfigStoreTest, SaveCreatesPrivateFoldersAndWritesSortedReadableJson) {
    // Two levels are missing, xdg and Glimmet. Both have to be made by the save, and both with
    // private permissions, not just the innermost one.
    const fs::path file = root_ / "xdg" / "Glimmet" / "config.json";
    ConfigStore s(file, system());
    AppConfig config = userSettings();
    config.ai.model.baseURL = "https://example.com/v1/";
    s.save(config);

    for (const fs::path& folder : {root_ / "xdg", root_ / "xdg" / "Glimmet"}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        // The mask removes the bits for the file type and leaves the permissions.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
    const std::string text = readFile(file);
    EXPECT_EQ(text, s.exportJSON(config));
    // Parsing and writing again changes nothing only if the text already had the sorted keys and
    // the indent of dumpPretty.
    EXPECT_EQ(json::dumpPretty(*json::parse(text)), text);  // sorted keys, two-space indent
    EXPECT_THAT(text, ::testing::HasSubstr("\n  \"activeSearchEngineID\": \"bing\",\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("https://example.com/v1/"));
    // JSON also allows a slash to be written with a backslash before it; the file must hold plain
    // addresses that a person can read and edit.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\\/")));
    EXPECT_EQ(s.load(), config);
    EXPECT_EQ(namesIn(file.parent_path()), std::set<std::string>{"config.json"});
}

TEST_F(ConfigStoreTest, SaveFailsWhenTheFolderCannotBeMade) {
    writeFile(root_ / "blocker", "a file, not a folder");
    ConfigStore s(root_ / "blocker" / "Glimmet" / "config.json", system());
    try {
        s.save(userSettings());
        ADD_FAILURE() << "saved";
    } catch (const ConfigStoreError& error) {
        EXPECT_EQ(error.kind(), Kind::fileSystem);
        // ENOTDIR is what the system reports when a file stands where the path needs a folder. It
        // has to reach the caller as it is.
        EXPECT_EQ(error.errorNumber(), ENOTDIR);
    }
    EXPECT_EQ(readFile(root_ / "blocker"), "a file, not a folder");
}

// The file is flushed before it takes the name, and the folder after.
TEST_F(ConfigStoreTest, SaveFlushesTheFileBeforeTheRenameAndTheFolderAfter) {
    // Shared between the three replaced calls. Each notes itself and passes on to the real call,
    // so the save works as usual while its order is recorded.
    auto events = std::make_shared<std::vector<std::string>>();
    auto sys = system();
    sys.write = [events](int fd, const void* data, std::size_t size) {
        events->push_back("write");
        return ::write(fd, data, size);
    };
    sys.fsync = [events](int fd) {
        // The same call flushes files and folders, so the descriptor is asked what it refers to.
        struct stat status {};
        ::fstat(fd, &status);
        events->push_back(S_ISDIR(status.st_mode) ? "flush folder" : "flush file");
        return ::fsync(fd);
    };
    sys.rename = [events](const char* from, const char* to) {
        events->push_back("rename");
        return ::rename(from, to);
    };
    ConfigStore(file_, sys).save(userSettings());
    // Flushing the file first keeps a crash from leaving the settings name on content that never
    // reached the disk. Flushing the folder afterwards makes the rename itself last. The single
    // write also shows that the text goes out in one piece.
    EXPECT_EQ(*events, (std::vector<std::string>{"write", "flush file", "rename", "flush folder"}));
}

TEST_F(ConfigStoreTest, FailedSaveLeavesTheOldFileWhole) {
    struct Case {
        std::string name;
        // Replaces one call in an otherwise working system, so each case fails at a single step.
        std::function<void(ConfigStoreSystem&)> breakStep;
        // The errno set by the replaced call, which the thrown error must still carry after the
        // save has cleaned up.
        int errorNumber;
    };
    const std::vector<Case> cases{
        {"disk full half-way",
         [](ConfigStoreSystem& s) {
             // The first call writes only half, as a disk that is filling up may do. That is no
             // error yet, so the store has to call again for the rest, and the second call reports
             // ENOSPC.
             auto calls = std::make_shared<int>(0);
             s.write = [calls](int fd, const void* data, std::size_t size) -> ssize_t {
                 if ((*calls)++ == 0) {
                     return ::write(fd, data, size / 2);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         },
         ENOSPC},
        {"flush fails",
         [](ConfigStoreSystem& s) {
             s.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         EIO},
        {"rename fails",
         [](ConfigStoreSystem& s) {
             s.rename = [](const char*, const char*) {
                 errno = EACCES;
                 return -1;
             };
         },
         EACCES},
    };
    const std::string oldBytes = ConfigStore(file_).exportJSON(userSettings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file_, oldBytes);
        auto sys = system();
        c.breakStep(sys);
        try {
            // Saves the defaults over the user's settings, so any part of the new text reaching
            // the file would show in the comparison below.
            ConfigStore(file_, sys).save(AppConfig::defaultConfig());
            ADD_FAILURE() << "reported success";
        } catch (const ConfigStoreError& error) {
            EXPECT_EQ(error.kind(), Kind::fileSystem);
            EXPECT_EQ(error.errorNumber(), c.errorNumber);
        }
        EXPECT_EQ(readFile(file_), oldBytes);
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});  // no temporary file left
        EXPECT_EQ(store().load(), userSettings());
    }
}

// JSON has no NaN or infinity; writing null instead would read back as a default and lose the setting.
TEST_F(ConfigStoreTest, NumbersThatAreNotFiniteFailTheSaveAndKeepTheOldFile) {
    struct Case {
        // The name used in the message. It is the bare key, temperature, and not the path
        // ai.model.temperature that a failed import would give.
        std::string key;
        std::function<void(AppConfig&)> spoil;
    };
    const std::vector<Case> cases{
        {"dragThresholdPoints", [](AppConfig& c) { c.dragThresholdPoints = std::nan(""); }},
        {"temperature", [](AppConfig& c) { c.ai.model.temperature = HUGE_VAL; }},
        {"lastUpdateCheckAt", [](AppConfig& c) { c.lastUpdateCheckAt = Date{-HUGE_VAL}; }},
    };
    const std::string oldBytes = ConfigStore(file_).exportJSON(userSettings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        writeFile(file_, oldBytes);
        AppConfig config = userSettings();
        c.spoil(config);
        auto s = store();
        // Export and save are tried in turn. Both have to find the number before anything is
        // written, so the error is the same and the save does not touch the file.
        for (const auto& attempt :
             std::vector<std::function<void()>>{[&] { s.exportJSON(config); }, [&] { s.save(config); }}) {
            try {
                attempt();
                ADD_FAILURE() << "wrote a number JSON cannot hold";
            } catch (const ConfigStoreError& error) {
                EXPECT_EQ(error.kind(), Kind::unencodableValue);
                EXPECT_EQ(std::string(error.what()),
                          "The Glimmet settings could not be written: " + c.key + " is not a finite number.");
            }
        }
        EXPECT_EQ(readFile(file_), oldBytes);
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});
    }
}

// The process dies in the middle of writing the new file: the old settings load back.
TEST_F(ConfigStoreTest, CrashDuringSaveKeepsTheOldSettings) {
    store().save(userSettings());
    auto sys = system();
    // Writes half of the text and ends the process. _Exit runs no destructors and no exit
    // handlers, so the store gets no chance to tidy up, as in a real crash. Code 3 means the half
    // was written, and 2 that the write itself failed.
    sys.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        if (::write(fd, data, size / 2) < 0) {
            std::_Exit(2);
        }
        std::_Exit(3);
    };
    ConfigStore dying(file_, sys);
    // The save runs in a child process, so the test goes on and finds the folder as the dead
    // process left it.
    EXPECT_EXIT(dying.save(AppConfig::defaultConfig()), ::testing::ExitedWithCode(3), "");

    auto s = store();
    EXPECT_EQ(s.load(), userSettings());
    // The file being written had no name yet, where the filesystem has unnamed files: nothing is
    // left behind, with no clean-up that could remove another file.
    const bool unnamedFiles =
        UniqueFd(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)).valid();
    // Where unnamed files are not supported, a leftover may lie here under a name that the test
    // does not know, so the listing is kept to compare with after the next save.
    const std::set<std::string> afterCrash = namesIn(folder_);
    if (unnamedFiles) {
        EXPECT_EQ(afterCrash, std::set<std::string>{"config.json"});
    }
    s.save(AppConfig::defaultConfig());
    EXPECT_EQ(s.load(), AppConfig::defaultConfig());
    EXPECT_EQ(namesIn(folder_), afterCrash) << "the save leaves and removes nothing beside the file";
}

// Files beside the settings file are never the save's to remove, whatever their names: another
// program's temporary file, a file named like the save's own.
TEST_F(ConfigStoreTest, SaveRemovesNoFileItDidNotMake) {
    // Names close to a save's temporary name: too short, without the leading dot, for another
    // file, too long, and one with six mixed characters. A clean-up by pattern would hit at least
    // the last.
    const std::set<std::string> others{".config.json.tmp-short", "config.json.tmp-ABCDEF",
                                       ".defaults.ini.tmp-ABCDEF", ".config.json.tmp-ABCDEFG",
                                       ".config.json.tmp-a1B2c3"};
    for (const auto& name : others) {
        writeFile(folder_ / name, "other");
    }
    fs::create_directory(folder_ / ".config.json.tmp-Folder");
    // Two saves by two separate stores, so neither the first save nor one that finds an existing
    // settings file may clear the neighbours away.
    store().save(userSettings());
    store().save(AppConfig::defaultConfig());

    std::set<std::string> expected = others;
    expected.insert({"config.json", ".config.json.tmp-Folder"});
    EXPECT_EQ(namesIn(folder_), expected);
    for (const auto& name : others) {
        EXPECT_EQ(readFile(folder_ / name), "other") << name;
    }
    EXPECT_EQ(store().load(), AppConfig::defaultConfig());
}

// A settings file kept in a dotfiles folder and linked into place stays linked.
TEST_F(ConfigStoreTest, SaveGoesThroughASymbolicLinkToTheFileItNames) {
    const fs::path dotfiles = root_ / "dotfiles" / "glimmet";
    fs::create_directories(dotfiles);
    const fs::path target = dotfiles / "settings.json";
    writeFile(target, "{}");
    // Another program's file, named as a save's temporary file would be.
    writeFile(dotfiles / ".settings.json.tmp-Xy12Z9", "another program's");
    // The first link is relative and has to be resolved from the folder that holds it, not from
    // the working directory. The second is the absolute path to the same file.
    for (const fs::path& link : {fs::path("../dotfiles/glimmet/settings.json"), target}) {
        SCOPED_TRACE(link);
        // Removes the link and not its target. On the first pass nothing is there yet, which is no
        // error.
        fs::remove(file_);
        fs::create_symlink(link, file_);
        auto s = store();
        EXPECT_EQ(s.load(), AppConfig::defaultConfig());
        s.save(userSettings());
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_)));
        // The link still has its original text, so the save neither replaced it with a file nor
        // rewrote it as an absolute path.
        EXPECT_EQ(fs::read_symlink(file_), link);
        EXPECT_EQ(readFile(target), s.exportJSON(userSettings()));
        EXPECT_EQ(namesIn(dotfiles), (std::set<std::string>{"settings.json", ".settings.json.tmp-Xy12Z9"}));
        EXPECT_EQ(readFile(dotfiles / ".settings.json.tmp-Xy12Z9"), "another program's");
        EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});
        EXPECT_EQ(s.load(), userSettings());
        // Puts the target back to an empty object so that the next pass also starts by loading
        // defaults.
        writeFile(target, "{}");
    }
}

TEST_F(ConfigStoreTest, ExportMatchesTheSavedBytesAndImportsBackNormalised) {
    AppConfig config = userSettings();
    // Two values that import changes: 0 hours becomes 24, and the list with one entry is filled up
    // to the full order.
    config.updateCheckIntervalHours = 0;
    config.actionOrder = order({{ActionKind::paste, false}});
    auto s = store();
    s.save(config);
    EXPECT_EQ(s.exportJSON(config), readFile(file_));
    AppConfig normalised = config;
    normalised.updateCheckIntervalHours = 24;
    // The filled-up order is taken from an import; the next line checks that the user's one entry
    // still leads it and is still switched off.
    normalised.actionOrder = s.importJSON(s.exportJSON(config)).actionOrder;
    EXPECT_EQ(normalised.actionOrder.front(), (ActionPreference{ActionKind::paste, false}));
    EXPECT_EQ(s.importJSON(s.exportJSON(config)), normalised);
    // Loading the saved file gives the same record as importing its text, so both ways normalise
    // alike.
    EXPECT_EQ(s.load(), normalised);
}

TEST_F(ConfigStoreTest, ConcurrentSavesAndLoadsNeverSeeAPartialFile) {
    // One store is shared by all threads, so its own locking is tested along with the replacing of
    // the file.
    auto s = store();
    AppConfig first = userSettings();
    AppConfig second = AppConfig::defaultConfig();
    // Fifty actions make the two texts very different in length, so a mix of old and new content
    // could not pass for either.
    second.customActions.resize(50);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Threads 0 and 2 save the first record, thread 1 the second, and thread 3 only
                // loads. A load before the first save finds no file and gets defaults, whose
                // language is also the second record's.
                if (t == 3) {
                    const AppConfig loaded = s.load();
                    if (loaded.language != first.language && loaded.language != second.language) {
                        ++bad;
                    }
                } else {
                    s.save(t % 2 == 0 ? first : second);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(bad.load(), 0);
    // This check is needed beside the counter: a partial file would load as defaults, whose
    // language counts as good above, but it would also leave a backup in the folder.
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"config.json"});  // nothing was ever moved aside
}

// --- Location ------------------------------------------------------------------------------------------

TEST(ConfigStoreLocationTest, FollowsTheXdgConfigFolder) {
    struct Case {
        // A name that is absent here stands for a variable that is not set, which the cases keep
        // apart from one set to empty text.
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // An empty or relative XDG_CONFIG_HOME is passed over in favour of HOME, as the XDG base
    // directory rules ask for absolute paths. Without either variable the path starts at the root.
    const std::vector<Case> cases{
        {{{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/ann"}}, "/xdg/Glimmet/config.json"},
        {{{"HOME", "/home/ann"}}, "/home/ann/.config/Glimmet/config.json"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/ann"}}, "/home/ann/.config/Glimmet/config.json"},
        {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", "/home/ann"}},
         "/home/ann/.config/Glimmet/config.json"},
        {{}, "/.config/Glimmet/config.json"},
    };
    for (const auto& c : cases) {
        // The environment is passed in as a function, so the test does not change the variables of
        // its own process, which other code may read.
        const auto lookup = [&c](const char* name) -> std::optional<std::string> {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(ConfigStore::defaultFileURL(lookup).string(), c.expected);
    }
}

}  // namespace
}  // namespace glimmet
