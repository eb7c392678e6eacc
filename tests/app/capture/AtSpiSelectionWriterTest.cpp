// Replacing the selection, the Edit-menu probe and manual accessibility.
#include <gtest/gtest.h>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/fake/FakeAccessibility.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

constexpr std::int32_t targetPID = 200;

// The fixture models one frontmost program whose focused text area holds ten characters with "old"
// selected. The members are initialised in declaration order, so the fakes, the height cache and
// the clock must stay above the reader that is built from them; app and field get their values in
// the constructor body.
class AtSpiReplaceTest : public ::testing::Test {
  protected:
    AtSpiReplaceTest() {
        workspace.addApplication(targetPID, "com.apple.textedit", "TextEdit");
        workspace.frontmostPID = targetPID;
        app = accessibility.addApplication(targetPID);
        // The values agree with each other: the range starts at 4 and is 3 long, the length of
        // "old", inside a count of 10. The hook below computes from them, so a test that changes
        // one may need to change the others.
        field = accessibility.add("field", targetPID,
                                  {{"role", std::string("textArea")},
                                   {"selectedText", std::string("old")},
                                   {"selectedTextRange", AtSpiRange{4, 3}},
                                   {"numberOfCharacters", std::int64_t{10}}});
        // Being writable is kept apart from having a value: the reader refuses a field whose
        // selectedText can be read but is not listed here.
        accessibility.node(field).settable.insert("selectedText");
        // The reader reaches the field through this attribute of the application, so a test moves
        // the focus by pointing it at another element.
        accessibility.node(app).attributes["focusedUIElement"] = field;
        // A text view: the new text replaces the selection and the caret follows it.
        accessibility.onWrite = [this](const AtSpiElement& element, const std::string& name,
                                       const AtSpiValue& value) {
            // With reacts off the hook leaves the range and the count alone, which is how a
            // program that accepts a write and ignores it looks to the reader.
            if (name != "selectedText" || !reacts) {
                return;
            }
            auto& attributes = accessibility.node(element).attributes;
            // size() counts bytes, which equals the number of characters only for ASCII text such
            // as these tests write.
            const auto inserted = static_cast<std::int64_t>(std::get<std::string>(value).size());
            // The range is copied before it is overwritten, because the count below still needs
            // the old length. Writing "new words" (9) over {4, 3} gives the range {13, 0} and a
            // count of 10 - 3 + 9 = 16.
            const auto range = std::get<AtSpiRange>(attributes["selectedTextRange"]);
            attributes["selectedTextRange"] = AtSpiRange{range.location + inserted, 0};
            attributes["numberOfCharacters"] =
                std::get<std::int64_t>(attributes["numberOfCharacters"]) - range.length + inserted;
            attributes["selectedText"] = std::string();
        };
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    VirtualScheduler clock;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    AtSpiSelectionReader reader{accessibility, workspace, screenHeight, clock};
    AtSpiElement app;
    AtSpiElement field;
    // The hook reads this at each write and not when it is installed, so a test can turn it off
    // after the fixture is built.
    bool reacts = true;
};

// Neither a process nor a bundle is given, so the target is the frontmost application. The write
// alone is not enough for success: the reader also has to see the moved caret or the changed count
// that the hook produces.
TEST_F(AtSpiReplaceTest, WritesAndVerifiesTheChange) {
    EXPECT_TRUE(reader.replaceFocusedSelection("new words", std::nullopt, std::nullopt));
    // This has to be an ASSERT, since the next line indexes the first write.
    ASSERT_EQ(accessibility.writes.size(), 1u);
    EXPECT_EQ(accessibility.writes[0].second, "selectedText");
    // Each timeout recorded on the way must be the one for focused elements; the menu probe
    // further down uses a different one.
    for (const auto& [element, timeout] : accessibility.timeouts) {
        EXPECT_EQ(timeout, AtSpiTimeouts::focused) << element.path;
    }
}

TEST_F(AtSpiReplaceTest, AnIgnoredWriteIsReportedAsFailure) {
    reacts = false;
    // The selection is made equal to the new text, so even the stored value gives no sign of a
    // change once the hook stays quiet.
    accessibility.node(field).attributes["selectedText"] = std::string("same");
    // The write stores "same" over "same": nothing moved, nothing changed.
    EXPECT_FALSE(reader.replaceFocusedSelection("same", targetPID, std::nullopt));
    // A changed count alone counts as done.
    accessibility.onWrite = [this](const AtSpiElement& element, const std::string&, const AtSpiValue&) {
        // The count goes from 10 to 11 while the range stays {4, 3} and the text stays "same", so
        // the count is the only evidence left. It works for one call only, as a further write
        // would find 11 already there.
        accessibility.node(element).attributes["numberOfCharacters"] = std::int64_t{11};
    };
    EXPECT_TRUE(reader.replaceFocusedSelection("same", targetPID, std::nullopt));
}

// The field is focused and writable here, so the bundle identifier alone causes the refusal.
TEST_F(AtSpiReplaceTest, ApplicationsThatPasteInsteadAreNotTouched) {
    for (const char* bundle :
         {"com.google.chrome", "md.obsidian", "com.apple.terminal", "com.apple.iwork.pages"}) {
        EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::string(bundle))) << bundle;
    }
    // Zero calls shows that the bundle is checked before the program is queried at all; a check
    // placed after the focus lookup would still return false but fail here.
    EXPECT_EQ(accessibility.totalCalls(), 0);
}

TEST_F(AtSpiReplaceTest, RefusesWhatCannotTakeText) {
    // The program's own process is refused both when it is named outright and, two lines below,
    // when it is found as the frontmost one.
    EXPECT_FALSE(reader.replaceFocusedSelection("x", workspace.self, std::nullopt));
    workspace.frontmostPID = workspace.self;
    EXPECT_FALSE(reader.replaceFocusedSelection("x", std::nullopt, std::nullopt));
    // The frontmost process is put back so that the refusals that follow come from the field and
    // not from the process.
    workspace.frontmostPID = targetPID;
    // The field keeps its selection and stays settable throughout the loop, which leaves the role
    // as the only reason to refuse.
    for (const char* role : {"secureTextField", "button", "staticText"}) {
        accessibility.node(field).attributes["role"] = std::string(role);
        EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt)) << role;
    }
    // This is checked before the last case on purpose: up to here a refusal must come before any
    // write, while the last case fails in the write itself.
    EXPECT_TRUE(accessibility.writes.empty());
    // A text role again, so that the role no longer hides the two remaining reasons: first an
    // attribute that cannot be set, then a write that the element rejects.
    accessibility.node(field).attributes["role"] = std::string("textField");
    accessibility.node(field).settable.clear();
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
    // Settable again, so the reader gets past that check and the failure comes from the rejected
    // write.
    accessibility.node(field).settable.insert("selectedText");
    accessibility.node(field).refusesWrites = true;
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
}

// Qt may name the viewport of a multi-line editor (QPlainTextEdit, QTextEdit) as the focus: the
// text it scrolls is written, as a read finds it; a container around anything else is no text.
TEST_F(AtSpiReplaceTest, AViewportHoldingTheFocusWritesTheTextItScrolls) {
    // The viewport has no selection of its own, only a parent whose role is a text area; the
    // reader has to step from the focus to that parent.
    const auto viewport = accessibility.add(
        "viewport", targetPID,
        {{"role", std::string("group")}, {"parent", field}, {"parentRole", std::string("textArea")}});
    accessibility.node(app).attributes["focusedUIElement"] = viewport;
    EXPECT_TRUE(reader.replaceFocusedSelection("new\nlines", targetPID, std::nullopt));
    ASSERT_EQ(accessibility.writes.size(), 1u);
    // The write must land on the field. Writing to the viewport would also give a count of one, so
    // the element is compared too.
    EXPECT_EQ(accessibility.writes[0].first, field);

    const auto panel = accessibility.add("panel", targetPID, {{"role", std::string("group")}});
    // The same shape as the viewport, but the parent is a plain group, so stepping up finds no
    // text and nothing is written.
    const auto around = accessibility.add(
        "around", targetPID,
        {{"role", std::string("group")}, {"parent", panel}, {"parentRole", std::string("group")}});
    accessibility.node(app).attributes["focusedUIElement"] = around;
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
    // Still the single write from the first half of the test.
    EXPECT_EQ(accessibility.writes.size(), 1u);
}

// Replacing nothing with nothing could never show a change, so it is refused before the write and
// not reported as a failed one.
TEST_F(AtSpiReplaceTest, EmptyOverEmptyIsRefused) {
    auto& attributes = accessibility.node(field).attributes;
    attributes["selectedText"] = std::string();
    attributes["selectedTextRange"] = AtSpiRange{4, 0};
    EXPECT_FALSE(reader.replaceFocusedSelection("", targetPID, std::nullopt));
    EXPECT_TRUE(accessibility.writes.empty());
    // With neither a range nor a selected text the reader cannot tell what would be replaced, so
    // even non-empty text is refused.
    attributes.erase("selectedTextRange");
    attributes.erase("selectedText");
    EXPECT_FALSE(reader.replaceFocusedSelection("x", targetPID, std::nullopt));
    EXPECT_TRUE(accessibility.writes.empty());
}

// When the application names no focus, the system-wide focused application is a second way to the
// field. That answer belongs to whatever is in front, so it may be used only while the target is
// frontmost.
TEST_F(AtSpiReplaceTest, WithoutAFocusedElementAsksTheSystemOnlyForTheFrontmostTarget) {
    accessibility.node(app).attributes.erase("focusedUIElement");
    const auto systemApp = accessibility.add("sysapp", targetPID, {{"focusedUIElement", field}});
    accessibility.focusedApp = systemApp;
    EXPECT_TRUE(reader.replaceFocusedSelection("new", targetPID, std::nullopt));
    // The system still offers the same field, but process 200 is no longer in front, so the second
    // way is closed.
    workspace.frontmostPID = 999;
    EXPECT_FALSE(reader.replaceFocusedSelection("new", targetPID, std::nullopt));
}

// The Edit menu.

class AtSpiMenuTest : public ::testing::Test {
  protected:
    // The application starts without a menu bar, which lets a test ask before calling menuBar.
    AtSpiMenuTest() { app = accessibility.addApplication(200); }

    // Top-level items with these titles; returns the menus' item lists to fill.
    std::vector<AtSpiElement> menuBar(const std::vector<std::string>& titles) {
        // The tree is bar, titled item, menu, entries. The bar hangs on the application as an
        // attribute, and the items are adopted one by one, so their order, which the probe's index
        // rules depend on, is that of the titles.
        const auto bar = accessibility.add("bar", 200);
        accessibility.node(app).attributes["menuBar"] = bar;
        std::vector<AtSpiElement> menus;
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto item = accessibility.add("top" + std::to_string(i), 200, {{"title", titles[i]}});
            const auto menu = accessibility.add("menu" + std::to_string(i), 200);
            accessibility.adopt(bar, {item});
            accessibility.adopt(item, {menu});
            menus.push_back(menu);
        }
        return menus;
    }

    void addItem(const AtSpiElement& menu, const std::string& id, AtSpiAttributes attributes) {
        accessibility.adopt(menu, {accessibility.add(id, 200, std::move(attributes))});
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    VirtualScheduler clock;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    AtSpiSelectionReader reader{accessibility, workspace, screenHeight, clock};
    AtSpiElement app;
};

TEST_F(AtSpiMenuTest, TitledEditMenuIsTriedFirstThenTheUsualPlaces) {
    const auto menus = menuBar({"Apple", "File", "Bearbeiten", "View"});
    // The entry has a lower-case "x" and no modifiers attribute, and still counts as the plain cut
    // shortcut.
    addItem(menus[3], "cut3", {{"menuItemCmdChar", std::string("x")}, {"enabled", true}});
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), true);
    // Candidates 2 (by title) and 3: menu 2 was opened before menu 3.
    const auto opened = [&](const AtSpiElement& e) { return accessibility.callsOn(e); };
    EXPECT_EQ(opened(menus[2]), 1);
    EXPECT_EQ(opened(menus[3]), 1);
    // "File" sits at index 1, which is opened only when its title is an Edit title.
    EXPECT_EQ(opened(menus[1]), 0);
    EXPECT_EQ(opened(menus[0]), 0);
    for (const auto& [element, timeout] : accessibility.timeouts) {
        EXPECT_EQ(timeout, AtSpiTimeouts::menu) << element.path;
    }
}

// Both entries carry the letter X. The shifted one comes first and is enabled, so a probe that
// stopped at the first match would answer true; modifiers 0 must win with its false.
TEST_F(AtSpiMenuTest, PlainCombinationDecidesOverShiftedOne) {
    const auto menus = menuBar({"Apple", "File", "Edit"});
    addItem(menus[2], "shifted",
            {{"menuItemCmdChar", std::string("X")},
             {"menuItemCmdModifiers", std::int64_t{1}},
             {"enabled", true}});
    addItem(menus[2], "plain",
            {{"menuItemCmdChar", std::string("X")},
             {"menuItemCmdModifiers", std::int64_t{0}},
             {"enabled", false}});
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), false);
}

TEST_F(AtSpiMenuTest, NoAnswerWhenMenusDoNotTell) {
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), std::nullopt);  // no menu bar
    const auto menus = menuBar({"Apple", "File"});
    // The entry would match if its menu were opened, so the missing answer comes from the choice
    // of menus and not from the entry.
    addItem(menus[1], "cut", {{"menuItemCmdChar", std::string("X")}, {"enabled", true}});
    // Two items: index 1 is looked at only by title, and "File" is no Edit title.
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), std::nullopt);
}

TEST_F(AtSpiMenuTest, OtherTitlesAreProbedAtThreeTwoFourAndAtMostFourMenus) {
    const auto menus = menuBar({"A", "Edit", "C", "D", "E", "F"});
    // The entry is in the last place that still counts: index 1 is taken by title, and 2, 3 and 4
    // are the usual places, which makes four menus. Indexes 0 and 5 stay unopened.
    addItem(menus[4], "cut", {{"menuItemCmdChar", std::string("X")}, {"enabled", true}});
    EXPECT_EQ(reader.isCutMenuItemEnabled(app), true);
    EXPECT_EQ(accessibility.callsOn(menus[5]), 0);
    EXPECT_EQ(accessibility.callsOn(menus[0]), 0);
}

// Manual accessibility.

class ManualAccessibilityTest : public AtSpiMenuTest {};

TEST_F(ManualAccessibilityTest, SwitchedOncePerProcessAndFailuresRetried) {
    reader.enableManualAccessibilityIfNeeded(app, 200);
    reader.enableManualAccessibilityIfNeeded(app, 200);
    EXPECT_EQ(accessibility.writes.size(), 1u);
    const auto other = accessibility.addApplication(201);
    // A refused write is still recorded by the fake, so two failing attempts add two writes to the
    // first one, 3 in all.
    accessibility.node(other).refusesWrites = true;
    reader.enableManualAccessibilityIfNeeded(other, 201);
    reader.enableManualAccessibilityIfNeeded(other, 201);
    EXPECT_EQ(accessibility.writes.size(), 3u);
    // Only a successful switch is remembered, which is why 200 is not written twice and 201 is
    // tried again.
    EXPECT_EQ(reader.manualAccessibilityPIDs(), (std::set<std::int32_t>{200}));
}

TEST_F(ManualAccessibilityTest, The64thProcessPrunesDeadOnesAndSoDoes300Seconds) {
    clock.advance(std::chrono::seconds(1));
    // The same element is passed for all 64 numbers, so the set is keyed by process and not by
    // element. The size is checked before the new process is added: the last one here finds 63 and
    // prunes nothing.
    for (std::int32_t pid = 1000; pid < 1064; ++pid) {
        reader.enableManualAccessibilityIfNeeded(app, pid);
    }
    EXPECT_EQ(workspace.processProbes, 0);
    workspace.deadPIDs = {1000, 1001, 1002};
    reader.enableManualAccessibilityIfNeeded(app, 2000);  // the set holds 64 > 63
    // All 64 remembered processes are probed, 3 are dropped and 2000 is added: 64 - 3 + 1 = 62.
    EXPECT_EQ(workspace.processProbes, 64);
    EXPECT_EQ(reader.manualAccessibilityPIDs().size(), 62u);

    workspace.processProbes = 0;
    // One second short of the interval since the last pruning, and with 62 entries, neither limit
    // is met; 2001 is added without a probe and makes 63.
    clock.advance(std::chrono::seconds(299));
    reader.enableManualAccessibilityIfNeeded(app, 2001);
    EXPECT_EQ(workspace.processProbes, 0);
    clock.advance(std::chrono::seconds(1));
    // Now the time alone triggers the pruning, as 63 entries are not over the limit. 2000 is
    // dropped, and 2002 is added after the probes, so it is not among the 63.
    workspace.deadPIDs = {2000};
    reader.enableManualAccessibilityIfNeeded(app, 2002);
    EXPECT_EQ(workspace.processProbes, 63);
    EXPECT_FALSE(reader.manualAccessibilityPIDs().contains(2000));
    EXPECT_TRUE(reader.manualAccessibilityPIDs().contains(2002));
}

}  // namespace
}  // namespace glimmet
