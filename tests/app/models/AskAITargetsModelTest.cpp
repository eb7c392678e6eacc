/*
 * Drives the model of the AI targets page against a fake control surface that holds the
 * configuration, a virtual clock, the installed applications and the last notice. A test edits
 * through the model and then reads the result from the surface's stored configuration, or changes
 * the surface and looks at what the model reports. Typed texts live in drafts until a pause, a
 * loss of focus or an explicit commit stores them, so the order of focusing, typing and committing
 * matters. Other tests cover enabling, deleting, filtering, application detection and the form for
 * adding a target, with notices and labels checked in English and Chinese.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/models/AskAITargetsModel.h"
#include "app/models/DesktopApplications.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeControlSurface;

AskAITargetConfig askTarget(std::string id, AskAILaunchMode mode, bool enabled = true,
                            std::string prefix = "") {
    AskAITargetConfig target;
    // Must come before id is moved from in the next statement, or the name could lose its id part.
    target.name = "Name " + id;
    target.id = std::move(id);
    target.launchMode = mode;
    target.enabled = enabled;
    target.promptPrefix = std::move(prefix);
    return target;
}

class AskAITargetsModelTest : public ::testing::Test {
  protected:
    // Sets up four targets, three of them enabled: one desktop target, which is active and
    // installed, two web targets and a switched-off inline one. Several tests count on this order
    // and on which ones are enabled.
    AskAITargetsModelTest() {
        surface.configValue.language = "en";
        auto& askAI = surface.configValue.ai.askAI;
        askAI.targets = {askTarget("claude-desktop", AskAILaunchMode::desktopApp, true, "old desktop"),
                         askTarget("chatgpt-web", AskAILaunchMode::webURL, true, "web prefix"),
                         askTarget("custom-ai.one", AskAILaunchMode::inlineAPI, false, "Summarize:"),
                         askTarget("custom-ai.two", AskAILaunchMode::webURL, true)};
        askAI.targets[0].bundleIdentifier = "claude";
        askAI.targets[1].urlTemplate = "https://chatgpt.com/?q=***";
        askAI.activeTargetID = "claude-desktop";
        surface.installedDesktopApps = {"claude"};
        // Comes after the configuration and installed applications are filled in, so the drafts
        // and the installed map start from them.
        model.appear();
    }
    const AskAIConfig& stored() const { return surface.configValue.ai.askAI; }
    // The search result is dereferenced unchecked, so the id must be in the list. The reference
    // points into the stored vector; take a copy if the list may change while it is in use.
    const AskAITargetConfig& storedTarget(const std::string& id) const {
        return *std::ranges::find_if(stored().targets, [&](const auto& t) { return t.id == id; });
    }
    // Counts the recorded updateConfig calls since the surface was made. Tests therefore note the
    // number first and compare the difference, not the total.
    int writes() const {
        return static_cast<int>(std::ranges::count(surface.calls, std::string("updateConfig")));
    }
    std::vector<std::string> ids(const std::vector<AskAITargetConfig>& targets) const {
        std::vector<std::string> out;
        for (const auto& t : targets) {
            out.push_back(t.id);
        }
        return out;
    }

    // Declared before model, which is constructed from it, so it also outlives model on
    // destruction.
    FakeControlSurface surface;
    AskAITargetsModel model{surface};
};

TEST_F(AskAITargetsModelTest, ChoosingAnotherTargetStoresTheTypedPrefixInThePreviousOne) {
    model.setFocusedField(AskAIField::activePromptPrefix);
    model.editPromptPrefix("  Explain this:  ");
    // Switching has to store the pending draft first, under the old id. Otherwise the typed text
    // would be lost or would end up in custom-ai.one.
    model.chooseTarget("custom-ai.one");
    EXPECT_EQ(storedTarget("claude-desktop").promptPrefix, "Explain this:");
    EXPECT_EQ(stored().activeTargetID, "custom-ai.one");
    EXPECT_TRUE(storedTarget("custom-ai.one").enabled) << "choosing a switched-off target switches it on";
    EXPECT_EQ(model.editingTargetID(), "custom-ai.one");
    EXPECT_EQ(model.promptPrefixDraft(), "Summarize:");
    // One second is well past the 350 ms pause, so a save still waiting from the typing above
    // would have run by now.
    surface.virtualScheduler.advance(1s);
    EXPECT_EQ(storedTarget("custom-ai.one").promptPrefix, "Summarize:") << "no late save into the new target";

    // An id no entry has is still stored as the active one.
    model.chooseTarget("gone");
    EXPECT_EQ(stored().activeTargetID, "gone");
}

// Runs the same two edits through different ways of committing. The expected values are trimmed
// although both edits carry blanks, a tab or a newline.
TEST_F(AskAITargetsModelTest, DraftCommits) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string storedPrefix;
        std::string storedInline;
    };
    const std::vector<Case> cases{
        {"nothing before 350 ms", [this] { surface.virtualScheduler.advance(349ms); }, "old desktop", ""},
        {"the pause stores trimmed", [this] { surface.virtualScheduler.advance(350ms); }, "typed",
         "be brief"},
        {"Return",
         [this] {
             model.commitActivePromptPrefix();
             model.commitInlineSystemPrompt();
         },
         "typed", "be brief"},
        {"focus loss",
         [this] {
             // Moving to the other field takes focus from the prefix, and clearing the focus then
             // takes it from the inline prompt, so both drafts see a loss of focus.
             model.setFocusedField(AskAIField::inlineSystemPrompt);
             model.setFocusedField({});
         },
         "typed", "be brief"},
        {"leaving the page", [this] { model.disappear(); }, "typed", "be brief"},
        {"the playground's commit", [this] { model.commitDrafts(); }, "typed", "be brief"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the stored texts back by hand because the previous row may have changed them;
        // appear() then starts the page afresh from these values.
        surface.configValue.ai.askAI.targets[0].promptPrefix = "old desktop";
        surface.configValue.ai.askAI.inlineSystemPrompt.clear();
        model.appear();
        model.setFocusedField(AskAIField::activePromptPrefix);
        model.editPromptPrefix(" typed \n");
        model.editInlineSystemPrompt("\tbe brief ");
        c.act();
        EXPECT_EQ(storedTarget("claude-desktop").promptPrefix, c.storedPrefix);
        EXPECT_EQ(stored().inlineSystemPrompt, c.storedInline);
        // Leaving the page commits what is pending. After the 349 ms row this flushes the drafts
        // now, so they cannot be saved in the middle of the next row.
        model.disappear();
    }
    // Repeated commits write once.
    model.appear();
    model.editInlineSystemPrompt("same");
    // Taken after the edit but before any commit. Two commits and leaving the page may add one
    // write between them, since the later ones find nothing new to store.
    const int before = writes();
    model.commitInlineSystemPrompt();
    model.commitInlineSystemPrompt();
    model.disappear();
    EXPECT_EQ(writes(), before + 1);
}

TEST_F(AskAITargetsModelTest, DraftsFollowOutsideChangesExceptInTheFocusedField) {
    model.setFocusedField(AskAIField::activePromptPrefix);
    model.editPromptPrefix("mine");
    // Changes both stored texts at once. The prefix has the focus and keeps "mine", while the
    // unfocused inline prompt follows the new value.
    surface.updateConfig([](AppConfig& c) {
        c.ai.askAI.targets[0].promptPrefix = "elsewhere";
        c.ai.askAI.inlineSystemPrompt = "outside";
    });
    EXPECT_EQ(model.promptPrefixDraft(), "mine");
    EXPECT_EQ(model.inlineSystemPromptDraft(), "outside");
    // A prefix commit for a target deleted meanwhile stores nothing.
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.targets.erase(c.ai.askAI.targets.begin()); });
    const int before = writes();
    model.commitActivePromptPrefix();
    EXPECT_EQ(writes(), before);
}

TEST_F(AskAITargetsModelTest, TheLastEnabledTargetCannotBeSwitchedOff) {
    // Three targets start enabled, and custom-ai.one is already off. Switching off these two
    // leaves claude-desktop as the last one.
    model.setTargetEnabled("chatgpt-web", false);
    model.setTargetEnabled("custom-ai.two", false);
    EXPECT_EQ(model.enabledCount(), 1u);
    // A copy, not a reference, so it stays valid whatever the calls below do to the stored list.
    const AskAITargetConfig last = storedTarget("claude-desktop");
    EXPECT_TRUE(model.isLastEnabled(last));
    const int before = writes();
    model.setTargetEnabled("claude-desktop", false);
    // The refusal happens before anything is written; comparing the flag alone would miss a write
    // that stored the same value.
    EXPECT_EQ(writes(), before);
    EXPECT_TRUE(storedTarget("claude-desktop").enabled);

    // With nothing enabled (a hand-edited file) every switch may be turned on.
    surface.updateConfig([](AppConfig& c) {
        for (auto& t : c.ai.askAI.targets) {
            t.enabled = false;
        }
    });
    // Being last enabled requires being enabled at all. With a count of zero no switch is held, so
    // the user can get out of this state.
    EXPECT_FALSE(model.isLastEnabled(storedTarget("claude-desktop")));
    model.setTargetEnabled("custom-ai.one", true);
    EXPECT_TRUE(storedTarget("custom-ai.one").enabled);
    EXPECT_EQ(stored().activeTargetID, "claude-desktop") << "switching on never moves the active target";
}

TEST_F(AskAITargetsModelTest, SwitchingOffTheActiveTargetMovesItToTheFirstEnabled) {
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.activeTargetID = "custom-ai.two"; });
    // The active id goes to the first enabled entry in list order, claude-desktop, not to the
    // neighbour chatgpt-web.
    model.setTargetEnabled("custom-ai.two", false);
    EXPECT_EQ(stored().activeTargetID, "claude-desktop");
    // This target is not the active one, so switching it off must leave the active id where it is.
    model.setTargetEnabled("chatgpt-web", false);
    EXPECT_EQ(stored().activeTargetID, "claude-desktop");
}

// Deleting must not leave the active id pointing at a removed entry. Built-in and unknown ids are
// ignored without a notice.
TEST_F(AskAITargetsModelTest, DeletingACustomTargetRepairsTheActiveOne) {
    struct Case {
        const char* name;
        std::vector<AskAITargetConfig> targets;
        std::string active;
        std::string deleted;
        std::string activeAfter;
        std::optional<std::string> notice;
    };
    const auto web = [](std::string id, bool enabled) {
        return askTarget(std::move(id), AskAILaunchMode::webURL, enabled);
    };
    // In the first row the list after deletion is grok-web, switched off, then custom-ai.b,
    // switched on, so custom-ai.b is chosen although it comes second. With no enabled entry left
    // the first remaining one is taken, and with an empty list the fallback chatgpt-web.
    const std::vector<Case> cases{
        {"first enabled",
         {web("custom-ai.a", true), web("grok-web", false), web("custom-ai.b", true)},
         "custom-ai.a",
         "custom-ai.a",
         "custom-ai.b",
         "Deleted AI target \"Name custom-ai.a\""},
        {"first remaining",
         {web("custom-ai.a", true), web("grok-web", false)},
         "custom-ai.a",
         "custom-ai.a",
         "grok-web",
         "Deleted AI target \"Name custom-ai.a\""},
        {"none left",
         {web("custom-ai.a", true)},
         "custom-ai.a",
         "custom-ai.a",
         "chatgpt-web",
         "Deleted AI target \"Name custom-ai.a\""},
        {"not active",
         {web("custom-ai.a", true), web("custom-ai.b", true)},
         "custom-ai.b",
         "custom-ai.a",
         "custom-ai.b",
         "Deleted AI target \"Name custom-ai.a\""},
        {"built in is ignored", {web("grok-web", true)}, "grok-web", "grok-web", "grok-web", std::nullopt},
        {"unknown id", {web("custom-ai.a", true)}, "custom-ai.a", "custom-ai.x", "custom-ai.a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface.updateConfig([&](AppConfig& config) {
            config.ai.askAI.targets = c.targets;
            config.ai.askAI.activeTargetID = c.active;
        });
        // Clears the notice of the previous row, or the two rows that expect none would see an old
        // one.
        surface.notice.reset();
        model.deleteCustomTarget(c.deleted);
        EXPECT_EQ(stored().activeTargetID, c.activeAfter);
        // The editing id has to follow the repaired active target. When the list is empty it
        // matches the fallback, which is not a stored entry.
        EXPECT_EQ(model.editingTargetID(), surface.configValue.ai.activeAskAITarget().id);
        EXPECT_EQ(surface.notice, c.notice);
    }
    surface.configValue.language = "zh-Hans";
    surface.updateConfig([&](AppConfig& config) { config.ai.askAI.targets = {web("custom-ai.z", true)}; });
    model.deleteCustomTarget("custom-ai.z");
    EXPECT_EQ(surface.notice, "已删除 AI 目标「Name custom-ai.z」");
}

TEST_F(AskAITargetsModelTest, PickerAndFilter) {
    // A switched-off active target stays at its place; a switched-off other one is no option.
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.activeTargetID = "custom-ai.one"; });
    EXPECT_EQ(ids(model.pickerTargets()),
              (std::vector<std::string>{"claude-desktop", "chatgpt-web", "custom-ai.one", "custom-ai.two"}));
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.activeTargetID = "chatgpt-web"; });
    EXPECT_EQ(ids(model.pickerTargets()),
              (std::vector<std::string>{"claude-desktop", "chatgpt-web", "custom-ai.two"}));
    // An empty list: the fallback preset alone.
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.targets.clear(); });
    EXPECT_EQ(ids(model.pickerTargets()), std::vector<std::string>{"chatgpt-web"});
    // The picker shows one entry here, yet the count is zero, because the fallback is offered
    // without being stored.
    EXPECT_EQ(model.targetCount(), 0u);

    model.appear();
    surface.updateConfig([](AppConfig& c) {
        c.ai.askAI.targets = {askTarget("a", AskAILaunchMode::webURL),
                              askTarget("b", AskAILaunchMode::desktopApp),
                              askTarget("c", AskAILaunchMode::webURL, false)};
    });
    // Pairs a filter with the ids it should let through. The switched-off target c still passes,
    // so the filter looks at the launch mode and not at the enabled flag.
    const std::vector<std::pair<TargetListFilter, std::vector<std::string>>> filters{
        {TargetListFilter::all, {"a", "b", "c"}},
        {TargetListFilter::desktopApp, {"b"}},
        {TargetListFilter::webURL, {"a", "c"}},
        {TargetListFilter::inlineAPI, {}},
    };
    for (const auto& [filter, expected] : filters) {
        model.setFilter(filter);
        EXPECT_EQ(ids(model.filteredTargets()), expected) << rawValue(filter);
        EXPECT_EQ(model.targetCount(), 3u) << "the count ignores the filter";
    }
    // The raw value has to match in full: "web" is the start of "webURL" but gives no filter.
    EXPECT_EQ(fromRawValue<TargetListFilter>("webURL"), TargetListFilter::webURL);
    EXPECT_FALSE(fromRawValue<TargetListFilter>("web"));
}

TEST_F(AskAITargetsModelTest, InstalledMapHoldsDesktopTargetsOnly) {
    // Four targets are stored but the map has one entry, as the other three are web or inline
    // targets.
    EXPECT_EQ(model.installedAppStatus(), (std::map<std::string, bool>{{"claude-desktop", true}}));
    surface.updateConfig([](AppConfig& c) {
        auto desktop = askTarget("custom-ai.d", AskAILaunchMode::desktopApp);
        // This target has a path and no desktop file ID. The path is not yet among the installed
        // ones, so its entry starts as false.
        desktop.appPath = "/usr/share/applications/kimi.desktop";
        c.ai.askAI.targets.push_back(desktop);
    });
    EXPECT_EQ(model.installedAppStatus(),
              (std::map<std::string, bool>{{"claude-desktop", true}, {"custom-ai.d", false}}))
        << "a change of the targets rebuilds the map";
    // Changes the fake desktop directly, with no configuration change. detectApps() then asks
    // again, and the entry goes from false to true.
    surface.installedDesktopApps.insert("/usr/share/applications/kimi.desktop");
    surface.notice.reset();
    model.detectApps();
    EXPECT_TRUE(model.installedAppStatus().at("custom-ai.d"));
    EXPECT_EQ(surface.notice, "Refreshed local app detection status");
    // A web target has no entry in the map, and the question is answered with false.
    EXPECT_FALSE(model.isTargetInstalled(storedTarget("chatgpt-web")));
}

// One desktop target is altered step by step, so the lines depend on their order. With no path or
// ID there is a hint; a path is shown trimmed and wins over an ID that has no desktop file;
// without a path the bare ID is shown.
TEST_F(AskAITargetsModelTest, DetailTexts) {
    auto desktop = askTarget("d", AskAILaunchMode::desktopApp);
    EXPECT_EQ(model.targetDetailText(desktop), "No desktop file ID specified");
    desktop.appPath = " /opt/x.desktop ";
    EXPECT_EQ(model.targetDetailText(desktop), "/opt/x.desktop");
    desktop.bundleIdentifier = " org.x ";
    EXPECT_EQ(model.targetDetailText(desktop), "/opt/x.desktop") << "no desktop file of that id here";
    desktop.appPath.clear();
    EXPECT_EQ(model.targetDetailText(desktop), "org.x");
    // Once the desktop knows an entry for the ID, the text turns from "org.x" into the file name
    // "org.x.desktop".
    surface.desktopEntries["org.x"] = DesktopEntry{"org.x", "X", {}, std::nullopt, "x"};
    EXPECT_EQ(model.targetDetailText(desktop), "org.x.desktop");
    auto web = askTarget("w", AskAILaunchMode::webURL);
    // The template is shown exactly as stored, blanks included, unlike the path and ID above.
    web.urlTemplate = " https://x.example/?q=*** ";
    EXPECT_EQ(model.targetDetailText(web), " https://x.example/?q=*** ");
    // A prefix of three blanks counts as empty, so the general line appears. A real prefix is
    // shown trimmed.
    auto inlineTarget = askTarget("i", AskAILaunchMode::inlineAPI, true, "   ");
    EXPECT_EQ(model.targetDetailText(inlineTarget), "Streams answers using the AI model configured below");
    inlineTarget.promptPrefix = " Explain: ";
    EXPECT_EQ(model.targetDetailText(inlineTarget), "Prefix: Explain:");
}

// The built-in desktop targets read as this desktop knows them: the desktop file where one is
// installed, the file a Linux build would bring, or plainly that there is none; never the
// identifier another system gave them.
TEST_F(AskAITargetsModelTest, BuiltInDesktopTargetsNameTheirLinuxApplicationOrItsAbsence) {
    // Finds a preset by id and returns a copy. The result is dereferenced unchecked, so the id
    // must be one of the presets.
    const auto preset = [](std::string_view id) {
        const auto& presets = AskAITargetConfig::defaultPresets();
        return *std::ranges::find(presets, id, &AskAITargetConfig::id);
    };
    struct Case {
        std::string id;
        std::string detail;
        std::string chip;
    };
    const std::vector<Case> cases{
        {"chatgpt-desktop", "This app has no Linux version; use a web or inline API target", "No Linux App"},
        {"doubao-desktop", "This app has no Linux version; use a web or inline API target", "No Linux App"},
        {"cherry-studio", "cherry-studio.desktop", "Not Installed"},
    };
    for (const Case& c : cases) {
        const AskAITargetConfig target = preset(c.id);
        EXPECT_EQ(model.targetDetailText(target), c.detail) << c.id;
        EXPECT_EQ(DesktopApplications::missingTargetText(target, false), c.chip) << c.id;
        EXPECT_EQ(model.targetDetailText(target).find("com."), std::string::npos) << c.id;
    }
    // A build someone packaged, once installed, is named by its desktop file.
    surface.desktopEntries["com.anthropic.claudefordesktop"] =
        DesktopEntry{"claude-desktop", "Claude", {}, std::nullopt, "claude-desktop"};
    EXPECT_EQ(model.targetDetailText(preset("claude-desktop")), "claude-desktop.desktop");
    surface.configValue.language = "zh-Hans";
    // missingTargetText is told the language by its flag, whereas targetName follows the
    // configured language. That is why the setting is changed before the names are compared.
    EXPECT_EQ(DesktopApplications::missingTargetText(preset("chatgpt-desktop"), true), "无 Linux 版");
    EXPECT_EQ(model.targetName(preset("chatgpt-web")), "ChatGPT 网页");
    surface.configValue.language = "en";
    EXPECT_EQ(model.targetName(preset("chatgpt-web")), "ChatGPT Web");
}

TEST_F(AskAITargetsModelTest, AddFormChecks) {
    struct Case {
        const char* name;
        AskAILaunchMode mode;
        // What is typed into the form; the plain name above labels the row in failure messages.
        std::string name_;
        std::string bundle;
        std::string url;
        bool canAdd;
    };
    const std::vector<Case> cases{
        {"blank name desktop", AskAILaunchMode::desktopApp, "  ", "org.x", "", false},
        {"blank name web", AskAILaunchMode::webURL, " \n", "", "https://x.example/?q=***", false},
        {"blank name inline", AskAILaunchMode::inlineAPI, "  ", "", "", false},
        {"desktop without id or path", AskAILaunchMode::desktopApp, "X", "  ", "", false},
        {"desktop with id", AskAILaunchMode::desktopApp, "X", "org.x", "", true},
        {"web invalid", AskAILaunchMode::webURL, "X", "", "not a url", false},
        {"web template", AskAILaunchMode::webURL, "X", "", "  https://x.example/?q=***\n", true},
        {"web plain page", AskAILaunchMode::webURL, "X", "", "https://x.example/", true},
        {"inline needs only a name", AskAILaunchMode::inlineAPI, "X", "", "", true},
        {"other modes' values do not count", AskAILaunchMode::webURL, "X", "org.x", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the form first, so a value from an earlier row cannot complete this one.
        model.resetNewTargetForm();
        model.setNewTargetMode(c.mode);
        model.setNewTargetName(c.name_);
        model.setNewTargetBundleID(c.bundle);
        model.setNewTargetURLTemplate(c.url);
        EXPECT_EQ(model.canAddCustomTarget(), c.canAdd);
        const int before = writes();
        // Submits even when the form is incomplete: submitAddForm must refuse by itself, leaving
        // the write count unchanged, and add exactly one write otherwise.
        model.submitAddForm();
        EXPECT_EQ(writes(), before + (c.canAdd ? 1 : 0));
    }
}

TEST_F(AskAITargetsModelTest, AddingStoresOnlyTheModesFieldsUnderAFreshCustomID) {
    // Fills in options of the other modes before switching to web. They must not reach the stored
    // target, where just the name and the URL template, both trimmed, are expected.
    model.toggleAddForm();
    model.setNewTargetSendNewChat(true);
    model.setNewTargetAutoSubmit(true);
    model.setNewTargetBundleID("org.x");
    model.setNewTargetPromptPrefix("ignored");
    model.setNewTargetMode(AskAILaunchMode::webURL);
    model.setNewTargetName("  Poe  ");
    model.setNewTargetURLTemplate("  https://poe.example/?q={{text}} ");
    EXPECT_EQ(model.urlTemplateStatus(), URLTemplateStatus::withPlaceholder);
    model.addCustomTarget();

    // Refers to the last element of the stored vector. Further additions below may move the
    // elements, so it is not used after them and the list is fetched again.
    const AskAITargetConfig& added = stored().targets.back();
    // The id is "custom-ai." followed by a version 4 UUID in lower-case hex; the fixed 4 that
    // opens the third group is the version digit.
    EXPECT_TRUE(std::regex_match(
        added.id, std::regex("custom-ai\\.[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << added.id;
    EXPECT_EQ(added.name, "Poe");
    EXPECT_EQ(added.launchMode, AskAILaunchMode::webURL);
    EXPECT_EQ(added.urlTemplate, "https://poe.example/?q={{text}}");
    EXPECT_EQ(added.bundleIdentifier, "");
    EXPECT_EQ(added.promptPrefix, "");
    EXPECT_FALSE(added.sendNewChatShortcut);
    EXPECT_FALSE(added.autoSubmit);
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(stored().activeTargetID, added.id);
    EXPECT_EQ(model.editingTargetID(), added.id);
    EXPECT_EQ(surface.notice, "Added and activated AI target \"Poe\"");
    // The form empties but stays open in its mode.
    EXPECT_TRUE(model.isAddFormExpanded());
    EXPECT_EQ(model.newTargetMode(), AskAILaunchMode::webURL);
    EXPECT_EQ(model.newTargetName(), "");
    EXPECT_EQ(model.newTargetBundleID(), "");
    EXPECT_FALSE(model.newTargetSendNewChat());

    // The same values twice make two targets.
    surface.configValue.language = "zh-Hans";
    // Set once before the loop because the mode survives an addition. The name, ID and new-chat
    // switch are emptied by it and must be typed again in both rounds.
    model.setNewTargetMode(AskAILaunchMode::desktopApp);
    for (int i = 0; i < 2; ++i) {
        model.setNewTargetName("Kimi");
        model.setNewTargetBundleID(" kimi ");
        model.setNewTargetSendNewChat(true);
        model.addCustomTarget();
    }
    const auto& targets = stored().targets;
    ASSERT_GE(targets.size(), 2u);
    // Equal input must still give different ids, or later lookups by id could not tell the two
    // apart.
    EXPECT_NE(targets[targets.size() - 1].id, targets[targets.size() - 2].id);
    EXPECT_EQ(targets.back().bundleIdentifier, "kimi");
    EXPECT_TRUE(targets.back().sendNewChatShortcut);
    EXPECT_EQ(stored().activeTargetID, targets.back().id);
    EXPECT_EQ(surface.notice, "已添加并启用 AI 目标「Kimi」");
    EXPECT_TRUE(model.installedAppStatus().contains(targets.back().id));
}

// A chosen desktop file overwrites what was typed, including the name. The steps share one form,
// so later checks build on what earlier ones left in it.
TEST_F(AskAITargetsModelTest, ChosenDesktopFileFillsTheFormOrIsRefused) {
    DesktopEntry entry;
    // A desktop file ID joins the subfolder and file name with a dash, so kde4/kimi.desktop
    // becomes kde4-kimi.
    entry.id = "kde4-kimi";
    entry.name = "Kimi";
    // The entry uses the locale key zh_CN while the setting says zh-Hans, so the model has to
    // match one to the other to find this name.
    entry.localizedNames = {{"zh_CN", "月之暗面"}};
    surface.desktopFiles["/usr/share/applications/kde4/kimi.desktop"] = entry;

    model.setNewTargetName("typed");
    model.setNewTargetBundleID("typed.id");
    model.applyChosenDesktopFile("/usr/share/applications/kde4/kimi.desktop");
    EXPECT_EQ(model.newTargetBundleID(), "kde4-kimi");
    EXPECT_EQ(model.newTargetAppPath(), "/usr/share/applications/kde4/kimi.desktop");
    EXPECT_EQ(model.newTargetName(), "Kimi");
    EXPECT_TRUE(model.canAddCustomTarget());

    // Clearing the chip keeps the id, so the form stays complete.
    model.clearNewTargetAppPath();
    EXPECT_EQ(model.newTargetAppPath(), "");
    EXPECT_TRUE(model.canAddCustomTarget());

    surface.configValue.language = "zh-Hans";
    model.applyChosenDesktopFile("/usr/share/applications/kde4/kimi.desktop");
    EXPECT_EQ(model.newTargetName(), "月之暗面");

    // Any other file: a clear notice and no change.
    surface.notice.reset();
    // No desktop file is registered under this path, so the form must keep the earlier path and
    // ID.
    model.applyChosenDesktopFile("/home/me/notes.txt");
    EXPECT_EQ(model.newTargetAppPath(), "/usr/share/applications/kde4/kimi.desktop");
    EXPECT_EQ(model.newTargetBundleID(), "kde4-kimi");
    ASSERT_TRUE(surface.notice);
    EXPECT_NE(surface.notice->find("无法读取"), std::string::npos);

    // An entry without an id keeps its path and says the id is missing, in either language.
    surface.desktopFiles["/home/me/odd.desktop"] = DesktopEntry{};
    for (const auto& [language, notice] : std::vector<std::pair<std::string, std::string>>{
             {"zh-Hans", "已选择应用路径（未检测到桌面文件 ID）"},
             {"en", "Selected app path (desktop file ID unavailable)"}}) {
        surface.configValue.language = language;
        model.applyChosenDesktopFile("/home/me/odd.desktop");
        EXPECT_EQ(model.newTargetAppPath(), "/home/me/odd.desktop");
        // The ID from the previous file must be cleared. Keeping kde4-kimi would pair it with the
        // path of another application.
        EXPECT_EQ(model.newTargetBundleID(), "");
        EXPECT_EQ(surface.notice, notice);
    }
}

TEST_F(AskAITargetsModelTest, OptionsOfTheActiveTargetAndTheCapsuleSwitch) {
    // No id is passed: both switches apply to the active target, claude-desktop in the fixture.
    model.setSendNewChat(true);
    model.setAutoSubmit(true);
    EXPECT_TRUE(storedTarget("claude-desktop").sendNewChatShortcut);
    EXPECT_TRUE(storedTarget("claude-desktop").autoSubmit);
    // The fallback preset is not in the list: nothing is written.
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.targets.clear(); });
    const int before = writes();
    model.setSendNewChat(true);
    model.commitActivePromptPrefix();
    EXPECT_EQ(writes(), before);

    surface.configValue.actionOrder.clear();
    // An empty action order counts as shown. Hiding therefore has to add an entry for askAI that
    // can record the off state.
    EXPECT_TRUE(model.isShownInCapsule());
    model.setShownInCapsule(false);
    ASSERT_EQ(surface.configValue.actionOrder.size(), 1u);
    EXPECT_EQ(surface.configValue.actionOrder[0].id, ActionKind::askAI);
    EXPECT_FALSE(model.isShownInCapsule());
}

TEST_F(AskAITargetsModelTest, URLTemplateStatusTexts) {
    // Pairs typed text with the status and the English line under the field. An empty field is not
    // an error and has no line; an address without a placeholder is accepted as a plain page.
    const std::vector<std::tuple<std::string, URLTemplateStatus, std::string>> cases{
        {"", URLTemplateStatus::none, ""},
        {"nope", URLTemplateStatus::invalid,
         "Invalid URL. Example: https://chatgpt.com/?q=*** or https://chat.deepseek.com/"},
        {"https://x.example/?q=***", URLTemplateStatus::withPlaceholder,
         "Valid template — selection will be RFC 3986 encoded into the placeholder"},
        {"https://x.example/", URLTemplateStatus::plainPage,
         "Valid web AI URL — opens the page with your prompt ready to paste"},
    };
    for (const auto& [typed, status, line] : cases) {
        model.setNewTargetURLTemplate(typed);
        EXPECT_EQ(model.urlTemplateStatus(), status) << typed;
        EXPECT_EQ(model.urlTemplateStatusText(), line) << typed;
    }
    EXPECT_TRUE(AskAITargetsModel::isBuiltIn("inline-api"));
    // Pins the number of built-in ids. Whoever adds or removes one must change this number too.
    EXPECT_EQ(AskAITargetsModel::builtInTargetIDs().size(), 11u);
}

}  // namespace
}  // namespace glimmet
