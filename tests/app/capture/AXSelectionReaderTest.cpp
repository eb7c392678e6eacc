/*
 * Drives the selection reader against fake accessibility trees, a fake window list and a virtual
 * clock. A fixture sets up an editor in front; tests give it elements with attributes, then read
 * either as a hotkey does, from the keyboard focus, or as a mouse does, from the element under a
 * point. Besides the results, several tests check the fakes' records of calls, attribute reads and
 * time-outs, so how much is asked of other programs matters too. Rectangles go in measured from
 * the top and come out flipped around a screen height of 1000.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/capture/AXSelectionReader.h"
#include "app/platform/fake/FakeAccessibility.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

constexpr std::int32_t editorPID = 200;
constexpr std::int32_t panelPID = 300;

// Attributes of a text area with a selection. The character count is fixed at 40 and does not
// follow the text; passing nullopt for editable leaves AXEditable out, which is not the same as
// setting it to false.
AXAttributes textArea(std::string selected, AXRange range, std::optional<bool> editable = true) {
    AXAttributes attributes{{"AXRole", std::string("AXTextArea")},
                            {"AXSelectedText", std::move(selected)},
                            {"AXSelectedTextRange", range},
                            {"AXNumberOfCharacters", std::int64_t{40}}};
    if (editable) {
        attributes["AXEditable"] = *editable;
    }
    return attributes;
}

// The starting scene is a frontmost editor with one 800 by 600 window on layer 0 and an
// application element without a focused child, so a test adds just what it is about. The mouse
// tests derive from it.
class AXSelectionReaderTest : public ::testing::Test {
  protected:
    AXSelectionReaderTest() {
        workspace.addApplication(editorPID, "com.apple.textedit", "TextEdit");
        workspace.addApplication(panelPID, "com.example.panel", "Panel");
        workspace.frontmostPID = editorPID;
        workspace.windows = std::vector<WindowDescription>{
            {editorPID, "TextEdit", 11, 0, 1.0, AXRect{0, 0, 800, 600}},
        };
        app = accessibility.addApplication(editorPID);
    }

    // The editor holds the keyboard focus on a text area with `attributes`.
    AXElement focusText(AXAttributes attributes, std::optional<AXRect> bounds = AXRect{10, 20, 30, 15},
                        const std::string& id = "field") {
        // The id turns into the element's path, so the default one can be found again as /field
        // under :200.
        const auto field = accessibility.add(id, editorPID, std::move(attributes));
        accessibility.node(app).attributes["AXFocusedUIElement"] = field;
        accessibility.focusedApp = app;
        if (bounds) {
            accessibility.node(field).parameterized["AXBoundsForRange"] = [bounds](const AXValue&) {
                return std::optional<AXValue>(*bounds);
            };
        }
        return field;
    }

    // For calls straight to the probes, which have to be told which process is this program
    // itself.
    AXReadScope selfScope() const {
        AXReadScope scope;
        scope.selfPID = workspace.self;
        return scope;
    }

    // A request without a mouse point stands for a hotkey, so reading starts from the focus.
    AXReadRequest keyboard() const {
        AXReadRequest request;
        request.primaryScreenHeight = 1000;
        return request;
    }

    AXReadRequest mouse(AXPoint point) const {
        AXReadRequest request = keyboard();
        request.mouseScreenPointAX = point;
        return request;
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    VirtualScheduler clock;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    // The reader is built from the members above it, so it has to stay below them: members are
    // initialised in the order of declaration.
    AXSelectionReader reader{accessibility, workspace, screenHeight, clock};
    AXElement app;
};

TEST_F(AXSelectionReaderTest, KeyboardReadGivesTextRectEditabilityIdentityAndLayer) {
    focusText(textArea("hello", {0, 5}));
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "hello");
    // The y value turns over: a box 15 high at 20 from the top has its lower edge at 1000 - 20 -
    // 15 = 965 from the bottom.
    EXPECT_EQ(result.selectionRect, (SelectionRect{10, 1000 - 20 - 15, 30, 15}));
    EXPECT_TRUE(result.isEditable);
    EXPECT_TRUE(result.isHitTargetEditable);
    EXPECT_TRUE(result.isTargetKeyboardFocused);
    EXPECT_FALSE(result.isProtectedOrExcluded || result.isSecureField || result.isExcludedChrome);
    EXPECT_EQ(result.pid, editorPID);
    EXPECT_EQ(result.bundleID, "com.apple.textedit");
    EXPECT_EQ(result.appName, "TextEdit");
    EXPECT_EQ(result.targetWindowLayer, 0);
    // The focused element is read in one batch with the longer time-out.
    EXPECT_EQ(accessibility.calls("copyAttributes"), 1);
    for (const auto& [element, timeout] : accessibility.timeouts) {
        if (element.path == "/field") {
            EXPECT_LE(timeout, AXTimeouts::focused);
        }
    }
}

// A rectangle needs a positive size below 4000 wide and below 2000 high, and no NaN: 3999 by 1999
// passes, 4000 by 15 does not. Refusing the rectangle leaves the text in place.
TEST_F(AXSelectionReaderTest, ImplausibleBoundsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        AXRect bounds;
        bool kept;
    } cases[] = {
        {{10, 20, 3999, 1999}, true},  {{10, 20, 4000, 15}, false}, {{10, 20, 30, 2000}, false},
        {{10, 20, 4000, 2000}, false}, {{10, 20, 0, 15}, false},    {{10, 20, 30, -1}, false},
        {{nan, 20, 30, 15}, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A new id per row gives a new element, so no handler from the row before stays in use.
        focusText(textArea("hello", {0, 5}), c.bounds, "field" + std::to_string(index++));
        const auto result = reader.readSelection(keyboard());
        EXPECT_EQ(result.text, "hello");
        EXPECT_EQ(result.selectionRect.has_value(), c.kept) << c.bounds.width << "x" << c.bounds.height;
    }
}

// The field does offer AXSelectedText, but the result carries the flag and the process, not the
// content. A manual trigger does not lift this, unlike an application rule.
TEST_F(AXSelectionReaderTest, SecureFieldFocusedIsSilentWhateverTheTrigger) {
    focusText(
        AXAttributes{{"AXRole", std::string("AXSecureTextField")}, {"AXSelectedText", std::string("pw")}});
    auto result = reader.readSelection(keyboard());
    EXPECT_TRUE(result.isSecureField);
    EXPECT_EQ(result.text, std::nullopt);
    EXPECT_EQ(result.pid, editorPID);
    AXReadRequest manual = keyboard();
    manual.isManualTrigger = true;
    EXPECT_TRUE(reader.readSelection(manual).isSecureField);
}

// The protected mark comes with pid and bundle identifier filled in, so a caller can tell this
// program's own focus from an application held back by a rule.
TEST_F(AXSelectionReaderTest, FocusOnThisProgramIsProtected) {
    const auto self = accessibility.addApplication(workspace.self);
    accessibility.focusedApp = self;
    const auto result = reader.readSelection(keyboard());
    EXPECT_TRUE(result.isProtectedOrExcluded);
    EXPECT_EQ(result.pid, workspace.self);
    EXPECT_EQ(result.bundleID, "app.harbisle.glimmet");
}

// The same request with the same rules is read once isManualTrigger is set: the exclusion stops
// automatic reads, not a user who asks.
TEST_F(AXSelectionReaderTest, RulesHoldBackOnlyTheAutomaticTrigger) {
    focusText(textArea("hello", {0, 5}));
    AppRuleConfig rules;
    rules.excludedBundleIDs = {"com.apple.textedit"};
    AXReadRequest automatic = keyboard();
    automatic.rulesConfig = rules;
    EXPECT_TRUE(reader.readSelection(automatic).isProtectedOrExcluded);
    automatic.isManualTrigger = true;
    EXPECT_EQ(reader.readSelection(automatic).text, "hello");
}

// Without a focused application from the system, the frontmost process is asked for its own
// focused element. With no frontmost process either there is no target, and the result stays at
// its defaults.
TEST_F(AXSelectionReaderTest, NoFocusedApplicationFallsBackToTheTarget) {
    focusText(textArea("hello", {0, 5}));
    accessibility.focusedApp.reset();
    auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "hello");
    EXPECT_EQ(result.pid, editorPID);
    workspace.frontmostPID.reset();
    result = reader.readSelection(keyboard());
    EXPECT_EQ(result, AXReadResult{});
}

// A range of length 0 settles that nothing is selected. The bounds handler and the marker range
// are both there to be asked, so the zero counts show that the reader stops early instead of
// asking and finding nothing.
TEST_F(AXSelectionReaderTest, CaretWithoutSelectionHasNoRectAndSkipsTextMarkers) {
    focusText(AXAttributes{{"AXRole", std::string("AXTextField")},
                           {"AXSelectedTextRange", AXRange{3, 0}},
                           {"AXEditable", true},
                           {"AXSelectedTextMarkerRange", AXTextMarkerRange{"m"}}});
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, std::nullopt);
    EXPECT_EQ(result.selectionRect, std::nullopt);
    EXPECT_EQ(accessibility.calls("parameterizedAttribute"), 0);
    EXPECT_EQ(std::count(accessibility.attributeReads.begin(), accessibility.attributeReads.end(),
                         "AXSelectedTextMarkerRange"),
              0);
}

// This element has no AXSelectedTextRange, so text and rectangle both come from the marker range.
// The box 20 high at 100 from the top gives y = 1000 - 100 - 20 = 880.
TEST_F(AXSelectionReaderTest, WebAreaWithoutRangeIsReadThroughTextMarkers) {
    const auto web = focusText(AXAttributes{{"AXRole", std::string("AXWebArea")},
                                            {"AXSelectedTextMarkerRange", AXTextMarkerRange{"m"}}},
                               std::nullopt);
    accessibility.node(web).parameterized["AXStringForTextMarkerRange"] = [](const AXValue&) {
        return std::optional<AXValue>(std::string("web words"));
    };
    accessibility.node(web).parameterized["AXBoundsForTextMarkerRange"] = [](const AXValue&) {
        return std::optional<AXValue>(AXRect{100, 100, 50, 20});
    };
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "web words");
    EXPECT_EQ(result.selectionRect, (SelectionRect{100, 880, 50, 20}));
    EXPECT_FALSE(result.isEditable);
}

// An empty AXSelectedText beside a range with a length leads to the range's own string, up to a
// length of 200000. At 200001 that string is not used and the text stays empty, not nullopt.
TEST_F(AXSelectionReaderTest, EmptyTextFallsBackToTheStringOfTheRangeWithinItsBound) {
    for (const std::int64_t length : {std::int64_t{5}, std::int64_t{200000}, std::int64_t{200001}}) {
        const auto field =
            focusText(textArea("", {0, length}), AXRect{1, 1, 5, 5}, "f" + std::to_string(length));
        accessibility.node(field).parameterized["AXStringForRange"] = [](const AXValue&) {
            return std::optional<AXValue>(std::string("ranged"));
        };
        const auto result = reader.readSelection(keyboard());
        EXPECT_EQ(result.text,
                  length <= 200000 ? std::optional<std::string>("ranged") : std::optional<std::string>(""));
    }
}

// The element answers nothing, but its process is known without it, so pid is still filled in
// while the text stays unset.
TEST_F(AXSelectionReaderTest, SilentApplicationGivesTheTargetWithoutText) {
    focusText(textArea("hello", {0, 5}));
    accessibility.node(AXElement{":200", "/field"}).silent = true;
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, std::nullopt);
    EXPECT_EQ(result.pid, editorPID);
    EXPECT_FALSE(result.isEditable);
}

TEST_F(AXSelectionReaderTest, StaticTextIsEditableOnlyInsideAnEditableArea) {
    const auto area = accessibility.add("area", editorPID, {{"AXRole", std::string("AXTextArea")}});
    accessibility.node(area).settable.insert("AXValue");
    const auto label = accessibility.add("label", editorPID, {{"AXRole", std::string("AXGroup")}});
    const auto inArea = accessibility.add("inArea", editorPID,
                                          {{"AXRole", std::string("AXStaticText")}, {"AXEditable", false}});
    const auto inLabel = accessibility.add("inLabel", editorPID,
                                           {{"AXRole", std::string("AXStaticText")}, {"AXEditable", false}});
    accessibility.adopt(area, {inArea});
    accessibility.adopt(label, {inLabel});
    // The last argument allows the look at the ancestors: with true, inArea is editable through
    // its parent's settable AXValue, and with false it is not. The parent of inLabel is a plain
    // group, so there the look does not help.
    AXElementProbes& probes = reader.probes();
    EXPECT_TRUE(probes.isEditableElement(inArea, std::string("AXStaticText"), false, true));
    EXPECT_FALSE(probes.isEditableElement(inLabel, std::string("AXStaticText"), false, true));
    EXPECT_FALSE(probes.isEditableElement(inArea, std::string("AXStaticText"), false, false));
}

TEST_F(AXSelectionReaderTest, EditableAncestorWalkStopsAfterFourLevels) {
    std::vector<AXElement> chain;
    chain.push_back(
        accessibility.add("top", editorPID, {{"AXRole", std::string("AXGroup")}, {"AXEditable", true}}));
    // chain[0] is the editable group and chain[i + 1] is level i, so the index of an element is
    // its distance from that group.
    for (int i = 0; i < 5; ++i) {
        const auto child =
            accessibility.add("level" + std::to_string(i), editorPID, {{"AXRole", std::string("AXGroup")}});
        accessibility.adopt(chain.back(), {child});
        chain.push_back(child);
    }
    // The editable group is the fifth parent of the last element, the fourth of the one above it.
    EXPECT_FALSE(reader.probes().hasEditableAncestor(chain[5]));
    EXPECT_TRUE(reader.probes().hasEditableAncestor(chain[4]));
}

TEST_F(AXSelectionReaderTest, AProgramInFrontOffTheBusIsReadAsItselfNotAsTheBussFocus) {
    // A terminal in front that exposes no tree; behind it, a program whose text keeps the bus's
    // focus and a selection.
    constexpr std::int32_t terminalPID = 400;
    workspace.addApplication(terminalPID, "xterm", "XTerm");
    workspace.frontmostPID = terminalPID;
    // The list runs from front to back, so the terminal has to go in at the start; the point (50,
    // 50) lies in both windows and the first one decides.
    workspace.windows->insert(workspace.windows->begin(),
                              WindowDescription{terminalPID, "XTerm", 12, 0, 1.0, AXRect{0, 0, 400, 300}});
    const auto behind = accessibility.addApplication(panelPID);
    const auto field = accessibility.add("behind", panelPID, textArea("behind", {0, 6}));
    accessibility.node(behind).attributes["AXFocusedUIElement"] = field;
    accessibility.focusedApp = behind;

    for (const bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "a double click on the terminal" : "a hotkey");
        // The fake's counters add up over the whole test, so the loop compares with the count from
        // before this read.
        const int before = accessibility.calls("focusedApplication");
        const auto result = reader.readSelection(byMouse ? mouse({50, 50}) : keyboard());
        EXPECT_EQ(result.text, std::nullopt);
        EXPECT_EQ(result.pid, terminalPID);
        EXPECT_EQ(result.appName, "XTerm");
        EXPECT_EQ(accessibility.calls("focusedApplication"), before) << "the bus was asked for its focus";
    }
}

// Mouse triggers.

class AXSelectionReaderMouseTest : public AXSelectionReaderTest {
  protected:
    // Adds an element that the owning application returns for points in the region, registering an
    // application for a pid other than the editor's. This does not give the element the focus.
    AXElement under(const std::string& id, AXAttributes attributes, AXRect region,
                    std::int32_t pid = editorPID) {
        const auto element = accessibility.add(id, pid, std::move(attributes));
        const auto owner = pid == editorPID ? app : accessibility.addApplication(pid);
        accessibility.node(owner).hitRegions.emplace_back(region, element);
        return element;
    }
};

// The parent decides for AXValueIndicator: in a scroll bar it is chrome, in a slider it is not. A
// button is excluded by its close subrole, not by its role. The regions are 10 wide and start 20
// apart, so x = 5, 25, 45, 65 and 85 hit one each.
TEST_F(AXSelectionReaderMouseTest, ChromeUnderThePointerIsExcluded) {
    const auto bar = accessibility.add("bar", editorPID, {{"AXRole", std::string("AXScrollBar")}});
    const auto thumb = under("thumb", {{"AXRole", std::string("AXValueIndicator")}}, {0, 0, 10, 10});
    accessibility.adopt(bar, {thumb});
    const auto slider = accessibility.add("slider", editorPID, {{"AXRole", std::string("AXSlider")}});
    const auto knob = under("knob", {{"AXRole", std::string("AXValueIndicator")}}, {20, 0, 10, 10});
    accessibility.adopt(slider, {knob});
    under("close", {{"AXRole", std::string("AXButton")}, {"AXSubrole", std::string("AXCloseButton")}},
          {40, 0, 10, 10});
    under("button", {{"AXRole", std::string("AXButton")}}, {60, 0, 10, 10});
    under("menubar", {{"AXRole", std::string("AXMenuBar")}}, {80, 0, 10, 10});

    EXPECT_TRUE(reader.readSelection(mouse({5, 5})).isExcludedChrome);
    EXPECT_FALSE(reader.readSelection(mouse({25, 5})).isExcludedChrome);
    EXPECT_TRUE(reader.readSelection(mouse({45, 5})).isExcludedChrome);
    EXPECT_FALSE(reader.readSelection(mouse({65, 5})).isExcludedChrome);
    const auto onMenuBar = reader.readSelection(mouse({85, 5}));
    EXPECT_TRUE(onMenuBar.isExcludedChrome);
    EXPECT_EQ(onMenuBar.pid, editorPID);
    EXPECT_EQ(onMenuBar.text, std::nullopt);
}

TEST_F(AXSelectionReaderMouseTest, OwnWindowsProtectUnlessClickThrough) {
    under("text", textArea("below", {0, 5}), {0, 0, 800, 600});
    accessibility.node(AXElement{":200", "/text"}).parameterized["AXBoundsForRange"] = [](const AXValue&) {
        return std::optional<AXValue>(AXRect{1, 1, 10, 10});
    };
    // Put at the front of the list, this window covers the point and keeps the editor's text from
    // being read until its number 77 is among the ignored ones.
    workspace.windows->insert(workspace.windows->begin(), WindowDescription{workspace.self, "glimmet", 77, 3,
                                                                            1.0, AXRect{0, 0, 100, 100}});
    auto result = reader.readSelection(mouse({50, 50}));
    EXPECT_TRUE(result.isProtectedOrExcluded);
    EXPECT_EQ(result.pid, workspace.self);

    AXReadRequest through = mouse({50, 50});
    through.ignoredSelfWindowNumbers = {77};
    result = reader.readSelection(through);
    EXPECT_EQ(result.text, "below");
    EXPECT_EQ(result.pid, editorPID);

    // No window under the point, but inside one of this program's visible frames.
    workspace.windows->clear();
    // The frame reaches from 850 to 950 both ways and holds (900, 900), so the frames alone are
    // enough when the window list is empty.
    AXReadRequest framed = mouse({900, 900});
    framed.selfVisibleWindowFramesAX = {AXRect{850, 850, 100, 100}};
    EXPECT_TRUE(reader.readSelection(framed).isProtectedOrExcluded);
}

TEST_F(AXSelectionReaderMouseTest, FloatingPanelWithoutElementPassesToTheNormalWindow) {
    accessibility.addApplication(panelPID);
    // The panel sits on layer 8 and has an application element but no hit region, so it is asked
    // first and finds nothing; the editor is the second of the two calls counted below.
    workspace.windows->insert(workspace.windows->begin(),
                              WindowDescription{panelPID, "Panel", 5, 8, 1.0, AXRect{0, 0, 200, 200}});
    under("text", textArea("below", {0, 5}), {0, 0, 800, 600});
    auto result = reader.readSelection(mouse({50, 50}));
    EXPECT_EQ(result.text, "below");
    EXPECT_EQ(result.pid, editorPID);
    EXPECT_EQ(accessibility.calls("elementAtPoint"), 2);

    // Only panels on other layers, none answering: the first panel's owner is named.
    (*workspace.windows)[1].layer = 4;
    accessibility.node(app).hitRegions.clear();
    const auto candidates = reader.probes().windowHitCandidates({50, 50}, selfScope());
    ASSERT_EQ(candidates.size(), 2u);
    // The outcome is present even though no element was found: noElement with the identity of the
    // frontmost panel is different from an empty optional.
    const auto outcome = reader.probes().hitTest({50, 50}, selfScope());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, HitTestOutcome::Kind::noElement);
    EXPECT_EQ(outcome->identity.pid, panelPID);
}

TEST_F(AXSelectionReaderMouseTest, WindowListFiltersAndBounds) {
    // Dropped in turn: process 0, two system owners, a window with alpha 0.01, a negative layer
    // and one just 2 wide. A missing alpha counts as visible, and process 406 appears once, with
    // its first window. The result ends at three candidates, so 409 is left out although it is on
    // layer 0.
    workspace.windows = std::vector<WindowDescription>{
        {0, "nobody", 1, 0, 1.0, AXRect{0, 0, 100, 100}},
        {401, "Dock", 2, 0, 1.0, AXRect{0, 0, 100, 100}},
        {402, "Window Server", 3, 0, 1.0, AXRect{0, 0, 100, 100}},
        {403, "clear", 4, 0, 0.01, AXRect{0, 0, 100, 100}},
        {404, "negative", 5, -1, 1.0, AXRect{0, 0, 100, 100}},
        {405, "thin", 6, 0, 1.0, AXRect{0, 0, 2, 100}},
        {406, "a", 7, 5, std::nullopt, AXRect{0, 0, 100, 100}},
        {406, "a again", 8, 5, 1.0, AXRect{0, 0, 100, 100}},
        {407, "b", 9, 6, 1.0, AXRect{0, 0, 100, 100}},
        {408, "c", 10, 7, 1.0, AXRect{0, 0, 100, 100}},
        {409, "d", 11, 0, 1.0, AXRect{0, 0, 100, 100}},
    };
    const auto candidates = reader.probes().windowHitCandidates({50, 50}, selfScope());
    EXPECT_EQ(candidates,
              (std::vector<WindowHitCandidate>{{406, 5, false}, {407, 6, false}, {408, 7, false}}));
    // An absent window list is handled like one without matches: no candidates and no layer, not a
    // failure.
    workspace.windows.reset();
    EXPECT_TRUE(reader.probes().windowHitCandidates({50, 50}, selfScope()).empty());
    EXPECT_EQ(
        reader.probes().resolveTargetWindowLayer(editorPID, AXPoint{1, 1}, std::nullopt, std::nullopt, 1000),
        std::nullopt);
}

// Empty text alone could also mean a field that did not answer. Here the focused element under the
// pointer is editable, has its caret at 0 and reports 0 characters, and the result carries the
// confirmed flag.
TEST_F(AXSelectionReaderMouseTest, ClickIntoAnEmptyEditableFieldIsConfirmedEmpty) {
    const auto field = under("field",
                             {{"AXRole", std::string("AXTextField")},
                              {"AXSelectedTextRange", AXRange{0, 0}},
                              {"AXEditable", true},
                              {"AXNumberOfCharacters", std::int64_t{0}}},
                             {0, 0, 300, 30});
    accessibility.node(app).attributes["AXFocusedUIElement"] = field;
    const auto result = reader.readSelection(mouse({10, 10}));
    EXPECT_TRUE(result.text.value_or("").empty());
    EXPECT_TRUE(result.isEditable);
    EXPECT_TRUE(result.isHitTargetEditable);
    EXPECT_TRUE(result.isConfirmedEmptyEditable);
}

TEST_F(AXSelectionReaderMouseTest, AHitElementHoldingTheFocusIsTheFocusedElementWithoutAskingForIt) {
    // The application would answer the same element, at the cost of a walk of its window.
    auto attributes = textArea("dragged words", {0, 13});
    attributes["AXFocused"] = true;
    const auto field = under("field", attributes, {0, 0, 300, 100});
    accessibility.node(app).attributes["AXFocusedUIElement"] = field;
    accessibility.node(field).parameterized["AXBoundsForRange"] = [](const AXValue&) {
        return std::optional<AXValue>(AXRect{10, 10, 80, 14});
    };
    // The reads are counted over the whole test, so 0 after the first read and 1 after the second
    // mean one question in total.
    const auto asked = [&] {
        return std::count(accessibility.attributeReads.begin(), accessibility.attributeReads.end(),
                          "AXFocusedUIElement");
    };
    const auto focusedHit = reader.readSelection(mouse({20, 20}));
    EXPECT_EQ(focusedHit.text, "dragged words");
    EXPECT_TRUE(focusedHit.isEditable);
    EXPECT_EQ(asked(), 0);

    // A hit element without the focus: the application is asked, and the answer is the same.
    accessibility.node(field).attributes["AXFocused"] = false;
    const auto asking = reader.readSelection(mouse({20, 20}));
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(asking, focusedHit);
}

TEST_F(AXSelectionReaderMouseTest, DragEndingOnTextIsReadFromTheEndPointAndNearPointsProbedOnce) {
    // The focused element has an empty selection and the drag starts on an image, so the text has
    // to come from the end point. Its box gives y = 1000 - 10 - 12 = 978.
    const auto focused = accessibility.add(
        "focused", editorPID, {{"AXRole", std::string("AXTextArea")}, {"AXSelectedText", std::string("")}});
    accessibility.node(app).attributes["AXFocusedUIElement"] = focused;
    under("image", {{"AXRole", std::string("AXImage")}}, {0, 0, 100, 100});
    const auto end = under("end", textArea("dragged", {0, 7}, false), {100, 0, 100, 100});
    accessibility.node(end).parameterized["AXBoundsForRange"] = [](const AXValue&) {
        return std::optional<AXValue>(AXRect{120, 10, 40, 12});
    };
    AXReadRequest drag = mouse({50, 50});
    drag.secondaryMousePointAX = AXPoint{150, 50};
    const auto result = reader.readSelection(drag);
    EXPECT_EQ(result.text, "dragged");
    EXPECT_EQ(result.selectionRect, (SelectionRect{120, 978, 40, 12}));

    const int before = accessibility.calls("elementAtPoint");
    AXReadRequest close = mouse({50, 50});
    // Half a point away in both directions counts as the same place, so one hit test serves for
    // both ends.
    close.secondaryMousePointAX = AXPoint{50.5, 50.5};
    reader.readSelection(close);
    EXPECT_EQ(accessibility.calls("elementAtPoint") - before, 1);
}

TEST_F(AXSelectionReaderMouseTest, HitTestsUseTheShortTimeOut) {
    under("text", textArea("x", {0, 1}), {0, 0, 800, 600});
    reader.probes().hitTest({5, 5}, selfScope());
    for (const auto& [element, timeout] : accessibility.timeouts) {
        EXPECT_EQ(timeout, AXTimeouts::probe) << element.path;
    }
}

TEST_F(AXSelectionReaderMouseTest, DialogSearchIsBoundedTo24Nodes) {
    const auto window = accessibility.add(
        "window", editorPID, {{"AXRole", std::string("AXWindow")}, {"AXSubrole", std::string("AXDialog")}});
    std::vector<AXElement> groups;
    for (int i = 0; i < 30; ++i) {
        groups.push_back(
            accessibility.add("g" + std::to_string(i), editorPID, {{"AXRole", std::string("AXGroup")}}));
    }
    accessibility.adopt(window, groups);
    const auto text = accessibility.add("deep", editorPID, textArea("found", {0, 5}));
    // Level by level, the window and its 30 groups come before this text, 31 nodes together, so a
    // search that stops at 24 cannot get to it even though it hangs from the first group.
    accessibility.adopt(groups[0], {text});
    // The text sits at depth 2 but the queue is already full of the window's children.
    EXPECT_FALSE(reader.probes().searchSelection(window, 1000));
    EXPECT_EQ(accessibility.calls("copyAttributes"), 24);

    // With few siblings the text is reached.
    const auto small = accessibility.add(
        "small", editorPID, {{"AXRole", std::string("AXWindow")}, {"AXSubrole", std::string("AXDialog")}});
    const auto group = accessibility.add("group", editorPID, {{"AXRole", std::string("AXGroup")}});
    const auto found = accessibility.add("found", editorPID, textArea("here", {0, 4}));
    accessibility.adopt(small, {group});
    accessibility.adopt(group, {found});
    // Here the text is the third node in line, well inside the bound.
    const auto answer = reader.probes().searchSelection(small, 1000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "here");
}

// A rectangle keeps its size and gets y = 1000 - 20 - 40 = 940. A point becomes a box 2 wide and
// 36 high centred on it: the flipped y is 980, so the box starts at 980 - 18 = 962, and x starts
// at 10 - 1 = 9.
TEST(AXSelectionReaderConversion, CoordinatesFlipAroundThePrimaryScreenHeight) {
    EXPECT_EQ(AXElementProbes::convertAXRectToAppKit({10, 20, 30, 40}, 1000),
              (SelectionRect{10, 940, 30, 40}));
    EXPECT_EQ(AXSelectionReader::convertAXPointToAppKit({10, 20}, 1000), (SelectionRect{9, 962, 2, 36}));
}

}  // namespace
}  // namespace glimmet
