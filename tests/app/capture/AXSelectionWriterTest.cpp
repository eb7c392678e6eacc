// Replacing the selection, the Edit-menu probe and manual accessibility.
#include <gtest/gtest.h>

#include "app/capture/AXSelectionReader.h"
#include "app/platform/fake/FakeAccessibility.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

// Runs the selection reader against fake accessibility, workspace and clock objects, so no real
// application or waiting is involved. Each test shapes a small element tree, calls the reader,
// then judges it by its result and by what the fakes recorded: writes, timeouts, calls per element
// and process probes. Replacement tests depend on a write callback that imitates an editor,
// because the reader reports success only when it sees the field change. Menu tests build a menu
// bar to learn which menus are opened and which item decides. The last group checks which
// processes are remembered after a switch and when dead ones are dropped.
constexpr std::int32_t targetPID = 200;

class AXReplaceTest : public ::testing::Test {
  protected:
    AXReplaceTest() {
        workspace.addApplication(targetPID, "com.apple.textedit", "TextEdit");
        workspace.frontmostPID = targetPID;
        app = accessibility.addApplication(targetPID);
        // The attributes must agree with each other: the selection starts at 4, spans the 3
        // characters of "old" and lies within 10 characters.
        field = accessibility.add("field", targetPID,
                                  {{"AXRole", std::string("AXTextArea")},
                                   {"AXSelectedText", std::string("old")},
                                   {"AXSelectedTextRange", AXRange{4, 3}},
                                   {"AXNumberOfCharacters", std::int64_t{10}}});
        // Without this entry the reader refuses the field before writing, as a later test shows by
        // clearing the set.
        accessibility.node(field).settable.insert("AXSelectedText");
        accessibility.node(app).attributes["AXFocusedUIElement"] = field;
        // A text view: the new text replaces the selection and the caret follows it.
        accessibility.onWrite = [this](const AXElement& element, const std::string& name,
                                       const AXValue& value) {
            // With reacts false the callback changes nothing, which stands for an application that
            // accepts a write and ignores it.
            if (name != "AXSelectedText" || !reacts) {
                return;
            }
            auto& attributes = accessibility.node(element).attributes;
            // size() counts bytes, which equals the character count for the ASCII texts used here.
            const auto inserted = static_cast<std::int64_t>(std::get<std::string>(value).size());
            // This is a copy, so the old length is still available after the attribute is
            // overwritten. For "new words" over {4, 3} the caret lands at 4 + 9 = 13 and the count
            // becomes 10 - 3 + 9 = 16.
            const auto range = std::get<AXRange>(attributes["AXSelectedTextRange"]);
            attributes["AXSelectedTextRange"] = AXRange{range.location + inserted, 0};
            attributes["AXNumberOfCharacters"] =
                std::get<std::int64_t>(attributes["AXNumberOfCharacters"]) - range.length + inserted;
            attributes["AXSelectedText"] = std::string();
        };
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    VirtualScheduler clock;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    // Members are initialised in declaration order, so the reader must stay below the four objects
    // passed to it.
    AXSelectionReader reader{accessibility, workspace, screenHeight, clock};
    AXElement app;
    AXElement field;
    bool reacts = true;
};

TEST_F(AXReplaceTest, WritesAndVerifiesTheChange) {
    // With no process given, the reader falls back to the frontmost one, which the fixture set to
    // targetPID.
    EXPECT_TRUE(reader.replaceFocusedSelection("new words", std::nullopt, std::nullopt));
    ASSERT_EQ(accessibility.writes.size(), 1u);
    EXPECT_EQ(accessibility.writes[0].second, "AXSelectedText");
    for (const auto& [element, timeout] : accessibility.timeouts) {
        EXPECT_EQ(timeout, AXTimeouts::focused) << element.path;
    }
}

TEST_F(AXReplaceTest, AnIgnoredWriteIsReportedAsFailure) {
    reacts = false;
    // The old text equals the new one, so comparing the selected text cannot reveal a change.
    accessibility.node(field).attributes["AXSelectedText"] = std::string("same");
    // The write stores "same" over "same": nothing moved, nothing changed.
    EXPECT_FALSE(reader.replaceFocusedSelection("same", targetPID, std::nullopt));
    // A changed count alone counts as done.
    accessibility.onWrite = [this](const AXElement& element, const std::string&, const AXValue&) {
        // Only the count moves, from 10 to 11; text and range stay as they were, so the success
        // below rests on the count.
        accessibility.node(element).attributes["AXNumberOfCharacters"] = std::int64_t{11};
    };
    EXPECT_TRUE(reader.replaceFocusedSelection("same", targetPID, std::nullopt));
}

TEST_F(AXReplaceTest, ApplicationsThatPasteInsteadAreNotTouched) {
    for (const char* bundle :
         {"com.google.chrome", "md.obsidian", "com.apple.terminal", "com.apple.iwork.pages"}) {
        EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::string(bundle))) << bundle;
    }
    // Zero calls means the bundle identifier is judged before any element is queried, so these
    // applications are not even read.
    EXPECT_EQ(accessibility.totalCalls(), 0);
}

TEST_F(AXReplaceTest, RefusesWhatCannotTakeText) {
    EXPECT_FALSE(reader.replaceFocusedSelection("x", workspace.self, std::nullopt));
    // The same refusal must hold when the reader's own process is reached through the frontmost
    // fallback instead of being named.
    workspace.frontmostPID = workspace.self;
    EXPECT_FALSE(reader.replaceFocusedSelection("x", std::nullopt, std::nullopt));
    workspace.frontmostPID = targetPID;
    for (const char* role : {"AXSecureTextField", "AXButton", "AXStaticText"}) {
        accessibility.node(field).attributes["AXRole"] = std::string(role);
        EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt)) << role;
    }
    EXPECT_TRUE(accessibility.writes.empty());
    // The role is acceptable again, so the missing settable entry is the only reason left for
    // refusal.
    accessibility.node(field).attributes["AXRole"] = std::string("AXTextField");
    accessibility.node(field).settable.clear();
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
    accessibility.node(field).settable.insert("AXSelectedText");
    // The field now passes the checks made beforehand, and the failure comes from the write call
    // itself.
    accessibility.node(field).refusesWrites = true;
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
}

TEST_F(AXReplaceTest, EmptyOverEmptyIsRefused) {
    auto& attributes = accessibility.node(field).attributes;
    attributes["AXSelectedText"] = std::string();
    attributes["AXSelectedTextRange"] = AXRange{4, 0};
    EXPECT_FALSE(reader.replaceFocusedSelection("", targetPID, std::nullopt));
    EXPECT_TRUE(accessibility.writes.empty());
    // With neither a range nor a selected text to compare against, even a non-empty replacement is
    // refused before writing.
    attributes.erase("AXSelectedTextRange");
    attributes.erase("AXSelectedText");
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
    EXPECT_TRUE(accessibility.writes.empty());
}

TEST_F(AXReplaceTest, WithoutAFocusedElementAsksTheSystemOnlyForTheFrontmostTarget) {
    accessibility.node(app).attributes.erase("AXFocusedUIElement");
    // The application no longer names a focused element, so the field is reachable only through
    // the system-wide focused application.
    const auto systemApp = accessibility.add("sysapp", targetPID, {{"AXFocusedUIElement", field}});
    accessibility.focusedApp = systemApp;
    EXPECT_TRUE(reader.replaceFocusedSelection("new", targetPID, std::nullopt));
    // The first write left the caret at 7, and another would move it to 10, so a second attempt
    // would be noticed. The refusal therefore comes from the target no longer being frontmost.
    workspace.frontmostPID = 999;
    EXPECT_FALSE(reader.replaceFocusedSelection("new", targetPID, std::nullopt));
}

// The Edit menu.

class AXMenuTest : public ::testing::Test {
  protected:
    AXMenuTest() { app = accessibility.addApplication(200); }

    // Top-level items with these titles; returns the menus' item lists to fill.
    std::vector<AXElement> menuBar(const std::vector<std::string>& titles) {
        const auto bar = accessibility.add("bar", 200);
        accessibility.node(app).attributes["AXMenuBar"] = bar;
        std::vector<AXElement> menus;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto item = accessibility.add("top" + std::to_string(i), 200, {{"AXTitle", titles[i]}});
            const auto menu = accessibility.add("menu" + std::to_string(i), 200);
            accessibility.adopt(bar, {item});
            accessibility.adopt(item, {menu});
            menus.push_back(menu);
        }
        return menus;
    }

    void addItem(const AXElement& menu, const std::string& id, AXAttributes attributes) {
        accessibility.adopt(menu, {accessibility.add(id, 200, std::move(attributes))});
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    VirtualScheduler clock;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    AXSelectionReader reader{accessibility, workspace, screenHeight, clock};
    AXElement app;
};

TEST_F(AXMenuTest, TitledEditMenuIsTriedFirstThenTheUsualPlaces) {
    const auto menus = menuBar({"Apple", "File", "Bearbeiten", "View"});
    // The lower-case "x" and the absent modifiers attribute still count as the plain cut shortcut.
    addItem(menus[3], "cut3", {{"AXMenuItemCmdChar", std::string("x")}, {"AXEnabled", true}});
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), true);
    // Candidates 2 (by title) and 3: menu 2 was opened before menu 3.
    const auto opened = [&](const AXElement& e) { return accessibility.callsOn(e); };
    EXPECT_EQ(opened(menus[2]), 1);
    EXPECT_EQ(opened(menus[3]), 1);
    EXPECT_EQ(opened(menus[1]), 0);
    EXPECT_EQ(opened(menus[0]), 0);
    for (const auto& [element, timeout] : accessibility.timeouts) {
        EXPECT_EQ(timeout, AXTimeouts::menu) << element.path;
    }
}

TEST_F(AXMenuTest, PlainCombinationDecidesOverShiftedOne) {
    const auto menus = menuBar({"Apple", "File", "Edit"});
    // The shifted item comes first and is enabled, so a reader that stopped at the first "X" would
    // answer true.
    addItem(menus[2], "shifted",
            {{"AXMenuItemCmdChar", std::string("X")},
             {"AXMenuItemCmdModifiers", std::int64_t{1}},
             {"AXEnabled", true}});
    addItem(menus[2], "plain",
            {{"AXMenuItemCmdChar", std::string("X")},
             {"AXMenuItemCmdModifiers", std::int64_t{0}},
             {"AXEnabled", false}});
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), false);
}

TEST_F(AXMenuTest, NoAnswerWhenMenusDoNotTell) {
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), std::nullopt);  // no menu bar
    const auto menus = menuBar({"Apple", "File"});
    addItem(menus[1], "cut", {{"AXMenuItemCmdChar", std::string("X")}, {"AXEnabled", true}});
    // Two items: index 1 is looked at only by title, and "File" is no Edit title.
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), std::nullopt);
}

TEST_F(AXMenuTest, OtherTitlesAreProbedAtThreeTwoFourAndAtMostFourMenus) {
    const auto menus = menuBar({"A", "Edit", "C", "D", "E", "F"});
    // The title match gives index 1, then come 3, 2 and 4. The item sits in the fourth and last
    // menu allowed, so index 5 stays unopened.
    addItem(menus[4], "cut", {{"AXMenuItemCmdChar", std::string("X")}, {"AXEnabled", true}});
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), true);
    EXPECT_EQ(accessibility.callsOn(menus[5]), 0);
    EXPECT_EQ(accessibility.callsOn(menus[0]), 0);
}

// Manual accessibility.

class AXManualAccessibilityTest : public AXMenuTest {};

TEST_F(AXManualAccessibilityTest, SwitchedOncePerProcessAndFailuresRetried) {
    reader.enableManualAccessibilityIfNeeded(app, 200);
    reader.enableManualAccessibilityIfNeeded(app, 200);
    EXPECT_EQ(accessibility.writes.size(), 1u);
    const auto other = accessibility.addApplication(201);
    accessibility.node(other).refusesWrites = true;
    reader.enableManualAccessibilityIfNeeded(other, 201);
    reader.enableManualAccessibilityIfNeeded(other, 201);
    // One write for process 200 plus two refused attempts for 201; the fake records refused writes
    // too. A refused process is not remembered, which is why it is tried again.
    EXPECT_EQ(accessibility.writes.size(), 3u);
    EXPECT_EQ(reader.manualAccessibilityPIDs(), (std::set<std::int32_t>{200}));
}

TEST_F(AXManualAccessibilityTest, The64thProcessPrunesDeadOnesAndSoDoes300Seconds) {
    clock.advance(std::chrono::seconds(1));
    // The same element serves for all numbers, since the reader keeps its record by the process
    // number passed in. The 64th call finds 63 entries, which is not above the limit, so nothing
    // is probed.
    for (std::int32_t pid = 1000; pid < 1064; ++pid) {
        reader.enableManualAccessibilityIfNeeded(app, pid);
    }
    EXPECT_EQ(workspace.processProbes, 0);
    workspace.deadPIDs = {1000, 1001, 1002};
    reader.enableManualAccessibilityIfNeeded(app, 2000);  // the set holds 64 > 63
    EXPECT_EQ(workspace.processProbes, 64);
    // 64 entries minus 3 dead ones plus the new 2000 gives 62.
    EXPECT_EQ(reader.manualAccessibilityPIDs().size(), 62u);

    workspace.processProbes = 0;
    clock.advance(std::chrono::seconds(299));
    // 299 seconds after the last pruning and with 62 entries, neither trigger applies; adding 2001
    // makes 63.
    reader.enableManualAccessibilityIfNeeded(app, 2001);
    EXPECT_EQ(workspace.processProbes, 0);
    clock.advance(std::chrono::seconds(1));
    workspace.deadPIDs = {2000};
    // 63 entries do not exceed the limit, so the 300 seconds elapsed cause this pruning. All 63
    // are probed before 2002 is added.
    reader.enableManualAccessibilityIfNeeded(app, 2002);
    EXPECT_EQ(workspace.processProbes, 63);
    EXPECT_FALSE(reader.manualAccessibilityPIDs().contains(2000));
    EXPECT_TRUE(reader.manualAccessibilityPIDs().contains(2002));
}

}  // namespace
}  // namespace glimmet
