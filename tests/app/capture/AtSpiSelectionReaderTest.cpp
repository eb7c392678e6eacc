/*
 * Drives a selection reader against a fake accessibility tree, window list and scheduler, and
 * checks the text, rectangle and flags it reports. A test plants elements, mostly through
 * focusText or under, builds a request with keyboard() or mouse(), and compares the result or the
 * fake's call log. A keyboard request carries no point, so the read starts from the focus; a mouse
 * request carries one, and the element under it is looked up too. The logs add up over a test
 * body, which is why some tests clear them or take a baseline between reads. Rectangles go in with
 * y growing downwards and come out measured up from the bottom of a primary screen 1000 high.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/fake/FakeAccessibility.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

// Some tests build the editor's elements by hand as AtSpiElement{":200", "/field"}, so the bus
// name holds this number as text. Changing it here means changing those strings as well.
constexpr std::int32_t editorPID = 200;
constexpr std::int32_t panelPID = 300;

// Describes a text area as the bus would report it. The character count stays 40 whatever is
// selected, so an empty `selected` means "nothing selected in a field with content", not "an empty
// field"; a test that needs an empty field writes its attributes out. Passing nullopt for
// `editable` leaves the key out, so the element says nothing of its editability instead of denying
// it.
AtSpiAttributes textArea(std::string selected, AtSpiRange range, std::optional<bool> editable = true) {
    AtSpiAttributes attributes{{"role", std::string("textArea")},
                               {"selectedText", std::move(selected)},
                               {"selectedTextRange", range},
                               {"numberOfCharacters", std::int64_t{40}}};
    if (editable) {
        attributes["editable"] = *editable;
    }
    return attributes;
}

// Gives every test a fresh set of fakes and a reader built on them. The editor is in front with
// one window, and nothing has the focus until a test sets it.
class AtSpiSelectionReaderTest : public ::testing::Test {
  protected:
    AtSpiSelectionReaderTest() {
        workspace.addApplication(editorPID, "com.apple.textedit", "TextEdit");
        workspace.addApplication(panelPID, "com.example.panel", "Panel");
        workspace.frontmostPID = editorPID;
        // The editor's window covers x 0 to 800 and y 0 to 600 on layer 0. A point such as {500,
        // 500} therefore lands on the editor even where no element is planted, while {900, 900}
        // lies outside it.
        workspace.windows = std::vector<WindowDescription>{
            {editorPID, "TextEdit", 11, 0, 1.0, AtSpiRect{0, 0, 800, 600}},
        };
        app = accessibility.addApplication(editorPID);
    }

    // The editor holds the keyboard focus on a text area with `attributes`.
    AtSpiElement focusText(AtSpiAttributes attributes,
                           std::optional<AtSpiRect> bounds = AtSpiRect{10, 20, 30, 15},
                           const std::string& id = "field") {
        // The focus is recorded in two places: the application names its focused element, and the
        // fake names the focused application. A keyboard read follows the second to the first.
        // Loops pass a new `id` for each case, so that no case inherits handlers, silence or call
        // counts from the one before.
        const auto field = accessibility.add(id, editorPID, std::move(attributes));
        accessibility.node(app).attributes["focusedUIElement"] = field;
        accessibility.focusedApp = app;
        // The handler returns the same rectangle whatever range it is asked about. Without
        // `bounds` no handler is planted here, which is how a test gets an element that cannot
        // place its selection by range.
        if (bounds) {
            accessibility.node(field).parameterized["boundsForRange"] = [bounds](const AtSpiValue&) {
                return std::optional<AtSpiValue>(*bounds);
            };
        }
        return field;
    }

    // Used by the tests that call the probes directly, without a request. It names this program's
    // own process and leaves the other scope fields at their defaults, so no window of its own is
    // let through.
    AtSpiReadScope selfScope() const {
        AtSpiReadScope scope;
        scope.selfPID = workspace.self;
        return scope;
    }

    // The plain automatic read: no mouse point and no manual trigger. Tests switch on what they
    // need in the copy they get back.
    AtSpiReadRequest keyboard() const {
        AtSpiReadRequest request;
        request.primaryScreenHeight = 1000;
        return request;
    }

    // The point is in the bus's coordinates, with y growing downwards from the top of the primary
    // screen, like the window and element rectangles it is matched against.
    AtSpiReadRequest mouse(AtSpiPoint point) const {
        AtSpiReadRequest request = keyboard();
        request.mouseScreenPointAX = point;
        return request;
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    VirtualScheduler clock;
    // Answers the same 1000 that keyboard() puts in the request, so the expected rectangles hold
    // whichever of the two heights is used.
    ScreenHeightCache screenHeight{[] { return std::optional<double>(1000); }};
    // Built from the four members above, so it has to stay declared after them: members are
    // initialised in the order of their declaration. Tests go on changing the fakes afterwards and
    // expect the next read to see the change.
    AtSpiSelectionReader reader{accessibility, workspace, screenHeight, clock};
    AtSpiElement app;
};

TEST_F(AtSpiSelectionReaderTest, KeyboardReadGivesTextRectEditabilityIdentityAndLayer) {
    focusText(textArea("hello", {0, 5}));
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "hello");
    // The bus gives the top edge measured downwards, the result gives the bottom edge measured
    // upwards. For y 20 and height 15 that is 1000 - 20 - 15 = 965; x and the size stay as they
    // are.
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
    // Just an upper limit is checked, since probes with a shorter wait may reach the same field
    // during the read.
    for (const auto& [element, timeout] : accessibility.timeouts) {
        if (element.path == "/field") {
            EXPECT_LE(timeout, AtSpiTimeouts::focused);
        }
    }
}

// The hotkey's key grab takes the focus from the program in front and gives it back just as the
// read starts: the hotkey's questions for the focused program and element wait longer for a busy
// program's answers (LibreOffice's); any other read keeps the short bound.
TEST_F(AtSpiSelectionReaderTest, TheHotkeysQuestionsForTheFocusedElementWaitLonger) {
    focusText(textArea("hello", {0, 5}));
    for (const bool hotkey : {true, false}) {
        SCOPED_TRACE(hotkey ? "hotkey" : "keyboard");
        // Without this the second pass would still see the long waits of the hotkey's read and
        // take them for its own.
        accessibility.timeouts.clear();
        auto request = keyboard();
        request.isManualTrigger = hotkey;
        EXPECT_EQ(reader.readSelection(request).text, "hello");
        // The longest wait on the focused program and on the focused field (probes wait less).
        for (const std::string path : {"/", "/field"}) {
            // The maximum is taken because one read may ask the same element several times with
            // different waits. A path that was not asked at all leaves it at zero and fails the
            // comparison too.
            AtSpiTimeout longest{0};
            for (const auto& [element, timeout] : accessibility.timeouts) {
                if (element.path == path) {
                    longest = std::max(longest, timeout);
                }
            }
            EXPECT_EQ(longest, hotkey ? AtSpiTimeouts::afterHotkey : AtSpiTimeouts::focused) << path;
        }
    }
}

// Words from a program whose bus tells a hidden field itself (GTK 3) say so; another's, and a read
// without words, do not.
TEST_F(AtSpiSelectionReaderTest, WordsFromAProgramWhoseBusTellsHiddenFieldsSaySo) {
    focusText(textArea("hello", {0, 5}));
    EXPECT_FALSE(reader.readSelection(keyboard()).masksHiddenFields);
    // The same field is read before and after this line, so the program's membership of the set is
    // the one thing that can change the flag. It stays in the set for the last read, where the
    // lack of words alone has to turn the flag off.
    accessibility.maskingPIDs.insert(editorPID);
    EXPECT_TRUE(reader.readSelection(keyboard()).masksHiddenFields);
    focusText(textArea("", {0, 0}), AtSpiRect{10, 20, 30, 15}, "empty");
    EXPECT_FALSE(reader.readSelection(keyboard()).masksHiddenFields);
}

// Whether the bus said what holds the keyboard focus: only then may a key be typed there.
TEST_F(AtSpiSelectionReaderTest, TheFocusIsDescribedOnlyWhenItsRoleWasRead) {
    const struct {
        const char* name;
        bool silent;
        bool focusedKnown;
        bool described;
    } cases[] = {
        {"the field answered", false, true, true},
        {"the field let its read run out", true, true, false},
        {"no focused element", false, false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto field =
            focusText(textArea("", {0, 0}), AtSpiRect{10, 20, 30, 15}, "described" + std::to_string(index++));
        accessibility.node(field).silent = c.silent;
        // Resetting focusedApp alone would not do: the reader then falls back to the program in
        // front and would still find the field through that program's attribute. Both links have
        // to go for the focus to be unknown.
        if (!c.focusedKnown) {
            accessibility.node(app).attributes.erase("focusedUIElement");
            accessibility.focusedApp.reset();
        }
        EXPECT_EQ(reader.readSelection(keyboard()).isFocusDescribed, c.described);
        // No element is planted at {500, 500}, so the mouse read has to reach the same verdict
        // from the focus. The row with a silent field shows that knowing which element has the
        // focus is not enough when its role never arrived.
        EXPECT_EQ(reader.readSelection(mouse({500, 500})).isFocusDescribed, c.described);
    }
}

// A program that keeps its contents off the bus may report its window, or a container around
// what really holds the focus, as the focused element: that tells nothing of where a key goes.
TEST_F(AtSpiSelectionReaderTest, AWindowOrContainerHoldingTheFocusDoesNotDescribeIt) {
    // The role decides first: static text, a web area and a button count as a description even
    // when they are not editable or say nothing of it. A window, an application and the container
    // roles do not, whether `editable` is false or absent. The last row is the exception, where an
    // editable group counts although a plain one does not.
    const struct {
        const char* role;
        std::optional<bool> editable;
        bool described;
    } cases[] = {
        {"textArea", true, true},
        {"textField", true, true},
        {"staticText", false, true},
        {"webArea", false, true},
        {"button", std::nullopt, true},
        {"window", std::nullopt, false},
        {"application", false, false},
        {"group", false, false},
        {"scrollArea", false, false},
        {"splitGroup", std::nullopt, false},
        // A page's editable section holds the caret itself.
        {"group", true, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.editable.value_or(false) ? ", editable" : ""));
        AtSpiAttributes attributes{{"role", std::string(c.role)}};
        // An absent key and an explicit false are different answers from the bus, and the table
        // holds both kinds, so the key is written just when the row gives a value.
        if (c.editable) {
            attributes["editable"] = *c.editable;
        }
        focusText(std::move(attributes), AtSpiRect{10, 20, 30, 15}, "focus" + std::to_string(index++));
        EXPECT_EQ(reader.readSelection(keyboard()).isFocusDescribed, c.described);
        EXPECT_EQ(reader.readSelection(mouse({500, 500})).isFocusDescribed, c.described);
    }
}

TEST_F(AtSpiSelectionReaderTest, ImplausibleBoundsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits are exclusive and apply to each side by itself: 3999 by 1999 is kept, while a
    // width of 4000 or a height of 2000 is refused even when the other side is small. Zero and
    // negative sizes are refused as well. NaN needs its own row because it compares false with
    // everything, so a check written as "refuse when too large" would let it through.
    const struct {
        AtSpiRect bounds;
        bool kept;
    } cases[] = {
        {{10, 20, 3999, 1999}, true},  {{10, 20, 4000, 15}, false}, {{10, 20, 30, 2000}, false},
        {{10, 20, 4000, 2000}, false}, {{10, 20, 0, 15}, false},    {{10, 20, 30, -1}, false},
        {{nan, 20, 30, 15}, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        focusText(textArea("hello", {0, 5}), c.bounds, "field" + std::to_string(index++));
        const auto result = reader.readSelection(keyboard());
        // Refused bounds cost the rectangle alone. The words are still reported, so a caller has
        // to be ready for text without a place.
        EXPECT_EQ(result.text, "hello");
        EXPECT_EQ(result.selectionRect.has_value(), c.kept) << c.bounds.width << "x" << c.bounds.height;
    }
}

// The field offers "pw" as its selected text, yet the result carries no text, just the secure flag
// and the process. A manual trigger changes nothing here, unlike with the exclusion rules, which
// it overrides.
TEST_F(AtSpiSelectionReaderTest, SecureFieldFocusedIsSilentWhateverTheTrigger) {
    focusText(AtSpiAttributes{{"role", std::string("secureTextField")}, {"selectedText", std::string("pw")}});
    auto result = reader.readSelection(keyboard());
    EXPECT_TRUE(result.isSecureField);
    EXPECT_EQ(result.text, std::nullopt);
    EXPECT_EQ(result.pid, editorPID);
    AtSpiReadRequest manual = keyboard();
    manual.isManualTrigger = true;
    EXPECT_TRUE(reader.readSelection(manual).isSecureField);
}

// The editor is still the program in front, and it is on the bus, so the bus is asked for its
// focus and names this program. The answer about the focus outweighs the front program: the result
// is protected and carries this program's own identity, not the editor's.
TEST_F(AtSpiSelectionReaderTest, FocusOnThisProgramIsProtected) {
    const auto self = accessibility.addApplication(workspace.self);
    accessibility.focusedApp = self;
    const auto result = reader.readSelection(keyboard());
    EXPECT_TRUE(result.isProtectedOrExcluded);
    EXPECT_EQ(result.pid, workspace.self);
    EXPECT_EQ(result.bundleID, "app.harbisle.glimmet");
}

TEST_F(AtSpiSelectionReaderTest, RulesHoldBackOnlyTheAutomaticTrigger) {
    focusText(textArea("hello", {0, 5}));
    AppRuleConfig rules;
    rules.excludedBundleIDs = {"com.apple.textedit"};
    AtSpiReadRequest automatic = keyboard();
    automatic.rulesConfig = rules;
    EXPECT_TRUE(reader.readSelection(automatic).isProtectedOrExcluded);
    // The same request with the same rules is sent again and differs in this flag alone, so the
    // flag is what turns a protected result into the words.
    automatic.isManualTrigger = true;
    EXPECT_EQ(reader.readSelection(automatic).text, "hello");
}

TEST_F(AtSpiSelectionReaderTest, NoFocusedApplicationFallsBackToTheTarget) {
    focusText(textArea("hello", {0, 5}));
    // With no focused application on the bus, the reader goes to the program in front (200) and
    // follows that program's focusedUIElement to the same field. Once frontmostPID is gone too
    // there is nothing left to start from, and the result equals a default-built one in every
    // field it compares.
    accessibility.focusedApp.reset();
    auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "hello");
    EXPECT_EQ(result.pid, editorPID);
    workspace.frontmostPID.reset();
    result = reader.readSelection(keyboard());
    EXPECT_EQ(result, AtSpiReadResult{});
}

// A range of length zero, here {3, 0}, is a firm answer that nothing is selected. The reader must
// stop there: focusText has planted a bounds handler and the element offers a text marker range,
// and neither may be asked for, as each question would be one more wait for the program.
TEST_F(AtSpiSelectionReaderTest, CaretWithoutSelectionHasNoRectAndSkipsTextMarkers) {
    focusText(AtSpiAttributes{{"role", std::string("textField")},
                              {"selectedTextRange", AtSpiRange{3, 0}},
                              {"editable", true},
                              {"selectedTextMarkerRange", AtSpiTextMarkerRange{"m"}}});
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, std::nullopt);
    EXPECT_EQ(result.selectionRect, std::nullopt);
    EXPECT_EQ(accessibility.calls("parameterizedAttribute"), 0);
    EXPECT_EQ(std::count(accessibility.attributeReads.begin(), accessibility.attributeReads.end(),
                         "selectedTextMarkerRange"),
              0);
}

// A cell selected whole (a spreadsheet's, a list's) shows no text selection: its words as they
// stand are read, from its text where it has one (its name is then its address, never its words,
// even when the text did not come in time), else from its name, with its frame and the editability
// the bus gives it.
TEST_F(AtSpiSelectionReaderTest, AFocusedCellWithoutATextSelectionIsReadWhole) {
    // The first two rows have no selected text and give the whole cell. `wordsOfARange` tells
    // which rectangle is expected: that of the selected words or the frame of the cell. In the
    // fourth row the count of 18 characters shows that the cell has a text although its value is
    // absent, so "C3" must not be taken for the contents.
    const struct {
        const char* name;
        AtSpiAttributes attributes;
        std::optional<std::string> text;
        bool editable;
        bool wordsOfARange;
    } cases[] = {
        {"a spreadsheet's editable cell",
         {{"selectedTextRange", AtSpiRange{0, 0}},
          {"value", std::string("Lighthouse keepers")},
          {"title", std::string("A1")},
          {"editable", true}},
         "Lighthouse keepers",
         true,
         false},
        {"a list's cell with a name alone",
         {{"title", std::string("north wind")}, {"editable", false}},
         "north wind",
         false,
         false},
        {"an empty cell with an address",
         {{"value", std::string()}, {"title", std::string("B2")}},
         std::nullopt,
         false,
         false},
        {"a cell whose text did not come in time, with an address",
         {{"numberOfCharacters", std::int64_t{18}}, {"title", std::string("C3")}, {"editable", true}},
         std::nullopt,
         false,
         false},
        {"a cell with a text selection in it",
         {{"selectedText", std::string("keepers")},
          {"selectedTextRange", AtSpiRange{11, 7}},
          {"value", std::string("Lighthouse keepers")},
          {"editable", true}},
         "keepers",
         true,
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto attributes = c.attributes;
        attributes["role"] = std::string("cell");
        attributes["position"] = AtSpiPoint{100, 200};
        attributes["size"] = AtSpiSize{120, 20};
        // The bounds handler is planted for the whole-cell rows as well, with a rectangle unlike
        // the frame. A read that asked for range bounds where there is no selection would show up
        // as the wrong rectangle.
        focusText(std::move(attributes), AtSpiRect{110, 202, 40, 16}, "cell" + std::to_string(index++));
        // The point lies outside the cell and on no planted element, so the mouse read also has to
        // find the cell through the focus and agree with the keyboard read.
        for (const auto& request : {keyboard(), mouse({500, 500})}) {
            const auto result = reader.readSelection(request);
            if (c.text) {
                EXPECT_EQ(result.text, *c.text);
                EXPECT_EQ(result.isEditable, c.editable);
                // The two differ in x, width and y, so they cannot be confused: the words end up
                // at y 1000 - 202 - 16 = 782, the frame at 1000 - 200 - 20 = 780.
                const SelectionRect words{110, 1000 - 202 - 16, 40, 16};
                const SelectionRect frame{100, 1000 - 200 - 20, 120, 20};
                EXPECT_EQ(result.selectionRect, c.wordsOfARange ? words : frame);
            } else {
                // Both an absent text and an empty one are accepted for a cell without words; what
                // matters is that its address does not come through.
                EXPECT_TRUE(result.text.value_or("").empty());
            }
        }
    }
}

// The element has no selectedTextRange at all, which is what opens the way to the text markers; a
// range of length zero would close it, as in the caret test above. The marker range is passed back
// to the two handlers for the words and their bounds. The bounds flip to y 1000 - 100 - 20 = 880.
TEST_F(AtSpiSelectionReaderTest, WebAreaWithoutRangeIsReadThroughTextMarkers) {
    const auto web = focusText(AtSpiAttributes{{"role", std::string("webArea")},
                                               {"selectedTextMarkerRange", AtSpiTextMarkerRange{"m"}}},
                               std::nullopt);
    accessibility.node(web).parameterized["stringForTextMarkerRange"] = [](const AtSpiValue&) {
        return std::optional<AtSpiValue>(std::string("web words"));
    };
    accessibility.node(web).parameterized["boundsForTextMarkerRange"] = [](const AtSpiValue&) {
        return std::optional<AtSpiValue>(AtSpiRect{100, 100, 50, 20});
    };
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "web words");
    EXPECT_EQ(result.selectionRect, (SelectionRect{100, 880, 50, 20}));
    EXPECT_FALSE(result.isEditable);
}

TEST_F(AtSpiSelectionReaderTest, EmptyTextFallsBackToTheStringOfTheRangeWithinItsBound) {
    // Checks both sides of the limit. The selected text comes back empty while the range is not,
    // so the string of the range is asked for: at 5 and at exactly 200000 characters it gives
    // "ranged". At 200001 the question is not put, and the empty text stands as it was, present
    // but empty.
    for (const std::int64_t length : {std::int64_t{5}, std::int64_t{200000}, std::int64_t{200001}}) {
        const auto field =
            focusText(textArea("", {0, length}), AtSpiRect{1, 1, 5, 5}, "f" + std::to_string(length));
        accessibility.node(field).parameterized["stringForRange"] = [](const AtSpiValue&) {
            return std::optional<AtSpiValue>(std::string("ranged"));
        };
        const auto result = reader.readSelection(keyboard());
        EXPECT_EQ(result.text,
                  length <= 200000 ? std::optional<std::string>("ranged") : std::optional<std::string>(""));
    }
}

TEST_F(AtSpiSelectionReaderTest, TheWordsOfTheRangeComeWithTheirBoundsInOneExchange) {
    // Each exchange with the bus is a wait for the program read: the range's words and their
    // rectangle are asked together, never one after the other.
    const auto field = focusText(textArea("", {0, 6}), AtSpiRect{100, 200, 40, 16});
    accessibility.node(field).parameterized["stringForRange"] = [](const AtSpiValue&) {
        return std::optional<AtSpiValue>(std::string("ranged"));
    };
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, "ranged");
    EXPECT_EQ(result.selectionRect, (SelectionRect{100, 784, 40, 16}));
    EXPECT_EQ(accessibility.calls("textAndBounds"), 1);
    EXPECT_EQ(accessibility.calls("parameterizedAttribute"), 0) << "asked one after the other";
}

TEST_F(AtSpiSelectionReaderTest, BoundsReadWithTheWordsAreNotAskedForAgain) {
    const struct {
        const char* what;
        // These bounds arrive with the attributes, while the handler planted by focusText would
        // answer {1, 1, 5, 5}. Asking again would show both in the rectangle and in the call
        // counts. The second row has a width of zero: a refused rectangle is final too and is not
        // a reason to ask once more.
        AtSpiRect bounds;
        std::optional<SelectionRect> rect;
    } cases[] = {
        {"plausible bounds", AtSpiRect{100, 200, 40, 16}, SelectionRect{100, 784, 40, 16}},
        {"bounds of nothing", AtSpiRect{100, 200, 0, 16}, std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        auto attributes = textArea("hello", {0, 5});
        attributes["selectedTextBounds"] = c.bounds;
        focusText(attributes, AtSpiRect{1, 1, 5, 5}, "f" + std::to_string(index++));
        const auto result = reader.readSelection(keyboard());
        EXPECT_EQ(result.text, "hello") << c.what;
        EXPECT_EQ(result.selectionRect, c.rect) << c.what;
        EXPECT_EQ(accessibility.calls("parameterizedAttribute"), 0) << c.what;
        EXPECT_EQ(accessibility.calls("textAndBounds"), 0) << c.what;
    }
}

TEST_F(AtSpiSelectionReaderTest, SilentApplicationGivesTheTargetWithoutText) {
    focusText(textArea("hello", {0, 5}));
    // The field stays in the tree and is still named as the focused element, but its own read gets
    // no answer. The words "hello" and its editable flag are therefore never learnt, and the
    // result falls back to no text and not editable. The process is still reported, since it does
    // not depend on the field.
    accessibility.node(AtSpiElement{":200", "/field"}).silent = true;
    const auto result = reader.readSelection(keyboard());
    EXPECT_EQ(result.text, std::nullopt);
    EXPECT_EQ(result.pid, editorPID);
    EXPECT_FALSE(result.isEditable);
}

TEST_F(AtSpiSelectionReaderTest, StaticTextIsEditableOnlyInsideAnEditableArea) {
    const auto area = accessibility.add("area", editorPID, {{"role", std::string("textArea")}});
    // The area has no editable attribute, so its role and its settable value are all the probe can
    // go by. The label's group has neither, and the static text inside it stays read-only.
    accessibility.node(area).settable.insert("value");
    const auto label = accessibility.add("label", editorPID, {{"role", std::string("group")}});
    const auto inArea =
        accessibility.add("inArea", editorPID, {{"role", std::string("staticText")}, {"editable", false}});
    const auto inLabel =
        accessibility.add("inLabel", editorPID, {{"role", std::string("staticText")}, {"editable", false}});
    accessibility.adopt(area, {inArea});
    accessibility.adopt(label, {inLabel});
    AtSpiElementProbes& probes = reader.probes();
    EXPECT_TRUE(probes.isEditableElement(inArea, std::string("staticText"), false, true));
    EXPECT_FALSE(probes.isEditableElement(inLabel, std::string("staticText"), false, true));
    // Differs from the first call in the last argument alone. That argument is what lets the
    // parents count; without it the text is judged by itself and is not editable.
    EXPECT_FALSE(probes.isEditableElement(inArea, std::string("staticText"), false, false));
}

TEST_F(AtSpiSelectionReaderTest, EditableAncestorWalkStopsAfterFourLevels) {
    std::vector<AtSpiElement> chain;
    chain.push_back(
        accessibility.add("top", editorPID, {{"role", std::string("group")}, {"editable", true}}));
    // Leaves chain[0] as the editable top and chain[i] as the element i levels below it, six
    // elements in all, each adopted by the one before.
    for (int i = 0; i < 5; ++i) {
        const auto child =
            accessibility.add("level" + std::to_string(i), editorPID, {{"role", std::string("group")}});
        accessibility.adopt(chain.back(), {child});
        chain.push_back(child);
    }
    // The editable group is the fifth parent of the last element, the fourth of the one above it.
    EXPECT_FALSE(reader.probes().hasEditableAncestor(chain[5]));
    EXPECT_TRUE(reader.probes().hasEditableAncestor(chain[4]));
}

TEST_F(AtSpiSelectionReaderTest, AProgramInFrontOffTheBusIsReadAsItselfNotAsTheBussFocus) {
    // A terminal in front that exposes no tree; behind it, a program whose text keeps the bus's
    // focus and a selection.
    constexpr std::int32_t terminalPID = 400;
    workspace.addApplication(terminalPID, "xterm", "XTerm");
    workspace.frontmostPID = terminalPID;
    // The list runs from front to back, so the terminal's window has to go in first. At {50, 50}
    // it lies over the editor's window, and the mouse read must settle on the terminal.
    workspace.windows->insert(workspace.windows->begin(),
                              WindowDescription{terminalPID, "XTerm", 12, 0, 1.0, AtSpiRect{0, 0, 400, 300}});
    const auto behind = accessibility.addApplication(panelPID);
    const auto field = accessibility.add("behind", panelPID, textArea("behind", {0, 6}));
    accessibility.node(behind).attributes["focusedUIElement"] = field;
    accessibility.focusedApp = behind;

    for (const bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "a double click on the terminal" : "a hotkey");
        // The count covers the whole test, so the check is on what this read adds. The terminal
        // was never added to the accessibility tree, and the read must see that before it asks for
        // the focus: the answer would be the program behind, whose words would then pass for the
        // terminal's.
        const int before = accessibility.calls("focusedApplication");
        const auto result = reader.readSelection(byMouse ? mouse({50, 50}) : keyboard());
        EXPECT_EQ(result.text, std::nullopt);
        EXPECT_EQ(result.pid, terminalPID);
        EXPECT_EQ(result.appName, "XTerm");
        EXPECT_EQ(accessibility.calls("focusedApplication"), before) << "the bus was asked for its focus";
    }
}

// Mouse triggers.

class AtSpiSelectionReaderMouseTest : public AtSpiSelectionReaderTest {
  protected:
    // Plants an element that a hit test finds inside `region`, and leaves the focus alone, unlike
    // focusText. The region belongs to the application that owns the element. Which application is
    // asked at a point depends on the window list, so the point has to lie in a window of that
    // owner as well. No bounds handler is planted.
    AtSpiElement under(const std::string& id, AtSpiAttributes attributes, AtSpiRect region,
                       std::int32_t pid = editorPID) {
        const auto element = accessibility.add(id, pid, std::move(attributes));
        const auto owner = pid == editorPID ? app : accessibility.addApplication(pid);
        accessibility.node(owner).hitRegions.emplace_back(region, element);
        return element;
    }
};

// The thumb and the knob share the role valueIndicator and are told apart by their parents: inside
// a scroll bar it is chrome, inside a slider it is not. The close button is caught by its subrole,
// as the plain button next to it is let through, and the menu bar by its own role. The regions are
// 10 wide and start at x 0, 20, 40, 60 and 80, so the points below hit their middles.
TEST_F(AtSpiSelectionReaderMouseTest, ChromeUnderThePointerIsExcluded) {
    const auto bar = accessibility.add("bar", editorPID, {{"role", std::string("scrollBar")}});
    const auto thumb = under("thumb", {{"role", std::string("valueIndicator")}}, {0, 0, 10, 10});
    accessibility.adopt(bar, {thumb});
    const auto slider = accessibility.add("slider", editorPID, {{"role", std::string("slider")}});
    const auto knob = under("knob", {{"role", std::string("valueIndicator")}}, {20, 0, 10, 10});
    accessibility.adopt(slider, {knob});
    under("close", {{"role", std::string("button")}, {"subrole", std::string("closeButton")}},
          {40, 0, 10, 10});
    under("button", {{"role", std::string("button")}}, {60, 0, 10, 10});
    under("menubar", {{"role", std::string("menuBar")}}, {80, 0, 10, 10});

    EXPECT_TRUE(reader.readSelection(mouse({5, 5})).isExcludedChrome);
    EXPECT_FALSE(reader.readSelection(mouse({25, 5})).isExcludedChrome);
    EXPECT_TRUE(reader.readSelection(mouse({45, 5})).isExcludedChrome);
    EXPECT_FALSE(reader.readSelection(mouse({65, 5})).isExcludedChrome);
    const auto onMenuBar = reader.readSelection(mouse({85, 5}));
    EXPECT_TRUE(onMenuBar.isExcludedChrome);
    // An excluded read still names the program under the pointer; just its text is held back.
    EXPECT_EQ(onMenuBar.pid, editorPID);
    EXPECT_EQ(onMenuBar.text, std::nullopt);
}

TEST_F(AtSpiSelectionReaderMouseTest, OwnWindowsProtectUnlessClickThrough) {
    under("text", textArea("below", {0, 5}), {0, 0, 800, 600});
    accessibility.node(AtSpiElement{":200", "/text"}).parameterized["boundsForRange"] =
        [](const AtSpiValue&) {
            return std::optional<AtSpiValue>(AtSpiRect{1, 1, 10, 10});
        };
    // This program's window 77 goes to the front of the list and covers {50, 50} together with the
    // editor's window. The editor has a selection at that point, so the first read would return
    // "below" if the window in front did not decide.
    workspace.windows->insert(workspace.windows->begin(), WindowDescription{workspace.self, "glimmet", 77, 3,
                                                                            1.0, AtSpiRect{0, 0, 100, 100}});
    auto result = reader.readSelection(mouse({50, 50}));
    EXPECT_TRUE(result.isProtectedOrExcluded);
    EXPECT_EQ(result.pid, workspace.self);

    AtSpiReadRequest through = mouse({50, 50});
    // Windows are let through by number, not by process. With 77 ignored, the next window at the
    // point is the editor's, and its text is read as if nothing lay above it.
    through.ignoredSelfWindowNumbers = {77};
    result = reader.readSelection(through);
    EXPECT_EQ(result.text, "below");
    EXPECT_EQ(result.pid, editorPID);

    // No window under the point, but inside one of this program's visible frames.
    workspace.windows->clear();
    AtSpiReadRequest framed = mouse({900, 900});
    framed.selfVisibleWindowFramesAX = {AtSpiRect{850, 850, 100, 100}};
    EXPECT_TRUE(reader.readSelection(framed).isProtectedOrExcluded);
}

TEST_F(AtSpiSelectionReaderMouseTest, FloatingPanelWithoutElementPassesToTheNormalWindow) {
    accessibility.addApplication(panelPID);
    workspace.windows->insert(workspace.windows->begin(),
                              WindowDescription{panelPID, "Panel", 5, 8, 1.0, AtSpiRect{0, 0, 200, 200}});
    under("text", textArea("below", {0, 5}), {0, 0, 800, 600});
    auto result = reader.readSelection(mouse({50, 50}));
    EXPECT_EQ(result.text, "below");
    EXPECT_EQ(result.pid, editorPID);
    // One question for the panel in front, which is on the bus but has no element at the point,
    // and one for the editor below it.
    EXPECT_EQ(accessibility.calls("elementAtPoint"), 2);

    // Only panels on other layers, none answering: the first panel's owner is named.
    (*workspace.windows)[1].layer = 4;
    accessibility.node(app).hitRegions.clear();
    const auto candidates = reader.probes().windowHitCandidates({50, 50}, selfScope());
    ASSERT_EQ(candidates.size(), 2u);
    const auto outcome = reader.probes().hitTest({50, 50}, selfScope());
    ASSERT_TRUE(outcome);
    // Finding no element is still an outcome with an identity, not an empty optional. Both
    // programs were candidates, and the one nearest the front, the panel, gives its process.
    EXPECT_EQ(outcome->kind, HitTestOutcome::Kind::noElement);
    EXPECT_EQ(outcome->identity.pid, panelPID);
}

TEST_F(AtSpiSelectionReaderMouseTest, WindowListFiltersAndBounds) {
    // The first rows each have one thing that rules them out, such as process 0, a system owner's
    // name, an opacity of 0.01 or a layer below zero. An unknown opacity does not count against a
    // window, so 406 is taken, and its second window adds no second candidate. With 406, 407 and
    // 408 the list is full at three programs, and 409 is left out although its window is an
    // ordinary one.
    workspace.windows = std::vector<WindowDescription>{
        {0, "nobody", 1, 0, 1.0, AtSpiRect{0, 0, 100, 100}},
        {401, "Dock", 2, 0, 1.0, AtSpiRect{0, 0, 100, 100}},
        {402, "Window Server", 3, 0, 1.0, AtSpiRect{0, 0, 100, 100}},
        {403, "clear", 4, 0, 0.01, AtSpiRect{0, 0, 100, 100}},
        {404, "negative", 5, -1, 1.0, AtSpiRect{0, 0, 100, 100}},
        {405, "thin", 6, 0, 1.0, AtSpiRect{0, 0, 2, 100}},
        {406, "a", 7, 5, std::nullopt, AtSpiRect{0, 0, 100, 100}},
        {406, "a again", 8, 5, 1.0, AtSpiRect{0, 0, 100, 100}},
        {407, "b", 9, 6, 1.0, AtSpiRect{0, 0, 100, 100}},
        {408, "c", 10, 7, 1.0, AtSpiRect{0, 0, 100, 100}},
        {409, "d", 11, 0, 1.0, AtSpiRect{0, 0, 100, 100}},
    };
    const auto candidates = reader.probes().windowHitCandidates({50, 50}, selfScope());
    EXPECT_EQ(candidates,
              (std::vector<WindowHitCandidate>{{406, 5, false}, {407, 6, false}, {408, 7, false}}));
    // No window list is treated as "unknown": there are no candidates to ask, and the layer is
    // absent instead of 0, which would mean a normal window.
    workspace.windows.reset();
    EXPECT_TRUE(reader.probes().windowHitCandidates({50, 50}, selfScope()).empty());
    EXPECT_EQ(reader.probes().resolveTargetWindowLayer(editorPID, AtSpiPoint{1, 1}, std::nullopt,
                                                       std::nullopt, 1000),
              std::nullopt);
}

TEST_F(AtSpiSelectionReaderMouseTest, ClickIntoAnEmptyEditableFieldIsConfirmedEmpty) {
    // The verdict needs more than missing text. Here the field is editable, holds a caret with no
    // selection, reports 0 characters and is both under the pointer and focused. An element made
    // by textArea() would report 40 characters and so could not show this.
    const auto field = under("field",
                             {{"role", std::string("textField")},
                              {"selectedTextRange", AtSpiRange{0, 0}},
                              {"editable", true},
                              {"numberOfCharacters", std::int64_t{0}}},
                             {0, 0, 300, 30});
    accessibility.node(app).attributes["focusedUIElement"] = field;
    const auto result = reader.readSelection(mouse({10, 10}));
    EXPECT_TRUE(result.text.value_or("").empty());
    EXPECT_TRUE(result.isEditable);
    EXPECT_TRUE(result.isHitTargetEditable);
    EXPECT_TRUE(result.isConfirmedEmptyEditable);
}

// A drag over a text while a cell holds the focus gives the dragged words, not the cell's.
TEST_F(AtSpiSelectionReaderMouseTest, TheWordsDraggedOverOutweighTheFocusedCell) {
    const auto cell = accessibility.add(
        "cell", editorPID,
        {{"role", std::string("cell")}, {"value", std::string("whole cell")}, {"editable", true}});
    // focusedApp stays unset here. The mouse read starts from the program under the pointer and
    // the keyboard read from the one in front; both are the editor, and both can reach the cell
    // through this attribute.
    accessibility.node(app).attributes["focusedUIElement"] = cell;
    under("label", textArea("dragged words", {0, 13}, false), {0, 0, 300, 100});
    // Both reads see the same tree, and the trigger alone decides. With a point, the selection
    // under it wins; without one, the cell is the starting point and, having no selection of its
    // own, gives its whole value.
    EXPECT_EQ(reader.readSelection(mouse({20, 20})).text, "dragged words");
    EXPECT_EQ(reader.readSelection(keyboard()).text, "whole cell");
}

TEST_F(AtSpiSelectionReaderMouseTest, AHitElementHoldingTheFocusIsTheFocusedElementWithoutAskingForIt) {
    // The application would answer the same element, at the cost of a walk of its window.
    auto attributes = textArea("dragged words", {0, 13});
    attributes["focused"] = true;
    const auto field = under("field", attributes, {0, 0, 300, 100});
    accessibility.node(app).attributes["focusedUIElement"] = field;
    accessibility.node(field).parameterized["boundsForRange"] = [](const AtSpiValue&) {
        return std::optional<AtSpiValue>(AtSpiRect{10, 10, 80, 14});
    };
    // Counts from the start of the test, not per read, so the 0 after the first read and the 1
    // after the second mean that the second read asked exactly once.
    const auto asked = [&] {
        return std::count(accessibility.attributeReads.begin(), accessibility.attributeReads.end(),
                          "focusedUIElement");
    };
    const auto focusedHit = reader.readSelection(mouse({20, 20}));
    EXPECT_EQ(focusedHit.text, "dragged words");
    EXPECT_TRUE(focusedHit.isEditable);
    EXPECT_EQ(asked(), 0);

    // A hit element without the focus: the application is asked, and the answer is the same.
    accessibility.node(field).attributes["focused"] = false;
    const auto asking = reader.readSelection(mouse({20, 20}));
    EXPECT_EQ(asked(), 1);
    // Compares the whole result, so taking the hit element for the focused one may save a question
    // but may not alter any field the comparison covers.
    EXPECT_EQ(asking, focusedHit);
}

TEST_F(AtSpiSelectionReaderMouseTest, TheParentOfTheTextReadIsAskedWithItsAttributesAndLookedAtOnce) {
    // A toolkit's password field may hold a text part of its own, which is what takes the focus
    // and what a hit test finds.
    const struct {
        const char* what;
        const char* parentRole;
        bool byMouse;
        bool secure;
    } cases[] = {
        {"a click into a password field", "secureTextField", true, true},
        {"a password field holding the focus", "secureTextField", false, true},
        {"a click into a plain text", "scrollArea", true, false},
        {"a plain text holding the focus", "scrollArea", false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string id = std::to_string(index++);
        const auto parent =
            accessibility.add("parent" + id, editorPID, {{"role", std::string(c.parentRole)}});
        auto attributes = textArea("hunter2", {0, 7});
        attributes["focused"] = true;
        const auto inner = under("inner" + id, attributes, {0, 0, 300, 30});
        // Replaces the list instead of adding to it. The regions of all rows have the same place
        // and size, so an inner element left over from an earlier row could otherwise answer the
        // hit test.
        accessibility.node(app).hitRegions = {{AtSpiRect{0, 0, 300, 30}, inner}};
        accessibility.adopt(parent, {inner});
        accessibility.node(app).attributes["focusedUIElement"] = inner;
        accessibility.focusedApp = app;
        // Marks where this row's reads begin in the shared log. From here on "parent" must not
        // turn up as a single read, because the link to the parent has to come with the element's
        // other attributes.
        const auto reads = accessibility.attributeReads.size();
        const auto result = reader.readSelection(c.byMouse ? mouse({10, 10}) : keyboard());
        EXPECT_EQ(result.isSecureField, c.secure) << c.what;
        EXPECT_EQ(result.text.has_value(), !c.secure) << c.what;
        EXPECT_EQ(std::count(accessibility.attributeReads.begin() + static_cast<std::ptrdiff_t>(reads),
                             accessibility.attributeReads.end(), "parent"),
                  0)
            << c.what;
        // The ids are new in each row, so this count belongs to one read: the parent is asked for
        // its role once, even where the element is both hit and focused.
        EXPECT_EQ(accessibility.callsOn(parent), 1) << c.what;
    }
}

// A backend that reads the parent's role with the element's own attributes spares the parent a
// question of its own, and the verdict is the same.
TEST_F(AtSpiSelectionReaderMouseTest, AParentsRoleReadWithTheAttributesDecidesWithoutAskingTheParent) {
    const struct {
        const char* what;
        const char* parentRole;
        // A null leaves the parentSubrole key out of the attributes. In the third row the role is
        // that of a plain text field and the subrole alone marks it as secure, so both have to be
        // checked.
        const char* parentSubrole;
        bool byMouse;
        bool secure;
    } cases[] = {
        {"a click into a password field's text", "secureTextField", nullptr, true, true},
        {"a password field's text holding the focus", "secureTextField", nullptr, false, true},
        {"a click into a text inside a field whose subrole is a password's", "textField", "secureTextField",
         true, true},
        {"a click into a plain text", "scrollArea", nullptr, true, false},
        {"a plain text holding the focus", "scrollArea", nullptr, false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string id = std::to_string(index++);
        // The parent itself would tell otherwise: only the role read with the text counts.
        const auto parent = accessibility.add("parent" + id, editorPID, {{"role", std::string("group")}});
        auto attributes = textArea("hunter2", {0, 7});
        attributes["focused"] = true;
        attributes["parentRole"] = std::string(c.parentRole);
        if (c.parentSubrole != nullptr) {
            attributes["parentSubrole"] = std::string(c.parentSubrole);
        }
        const auto inner = under("inner" + id, attributes, {0, 0, 300, 30});
        accessibility.node(app).hitRegions = {{AtSpiRect{0, 0, 300, 30}, inner}};
        accessibility.adopt(parent, {inner});
        accessibility.node(app).attributes["focusedUIElement"] = inner;
        accessibility.focusedApp = app;
        const auto result = reader.readSelection(c.byMouse ? mouse({10, 10}) : keyboard());
        EXPECT_EQ(result.isSecureField, c.secure) << c.what;
        EXPECT_EQ(result.text.has_value(), !c.secure) << c.what;
        // Zero here against one in the test above: once the role has come with the text's own
        // attributes, there is nothing left to ask the parent.
        EXPECT_EQ(accessibility.callsOn(parent), 0) << c.what;
    }
}

TEST_F(AtSpiSelectionReaderMouseTest, DragEndingOnTextIsReadFromTheEndPointAndNearPointsProbedOnce) {
    // The focused element has an empty selection and the drag starts on an image, so neither can
    // supply words. Those at the second point, {150, 50}, are the only ones to be found, and their
    // bounds flip to y 1000 - 10 - 12 = 978.
    const auto focused = accessibility.add(
        "focused", editorPID, {{"role", std::string("textArea")}, {"selectedText", std::string("")}});
    accessibility.node(app).attributes["focusedUIElement"] = focused;
    under("image", {{"role", std::string("image")}}, {0, 0, 100, 100});
    const auto end = under("end", textArea("dragged", {0, 7}, false), {100, 0, 100, 100});
    accessibility.node(end).parameterized["boundsForRange"] = [](const AtSpiValue&) {
        return std::optional<AtSpiValue>(AtSpiRect{120, 10, 40, 12});
    };
    AtSpiReadRequest drag = mouse({50, 50});
    drag.secondaryMousePointAX = AtSpiPoint{150, 50};
    const auto result = reader.readSelection(drag);
    EXPECT_EQ(result.text, "dragged");
    EXPECT_EQ(result.selectionRect, (SelectionRect{120, 978, 40, 12}));

    const int before = accessibility.calls("elementAtPoint");
    AtSpiReadRequest close = mouse({50, 50});
    // The two points are half a unit apart on each axis, which counts as the same spot. The image
    // there yields no text, which would be the reason to try the second point, yet just one hit
    // test may be added to the count taken before.
    close.secondaryMousePointAX = AtSpiPoint{50.5, 50.5};
    reader.readSelection(close);
    EXPECT_EQ(accessibility.calls("elementAtPoint") - before, 1);
}

TEST_F(AtSpiSelectionReaderMouseTest, HitTestsUseTheShortTimeOut) {
    under("text", textArea("x", {0, 1}), {0, 0, 800, 600});
    reader.probes().hitTest({5, 5}, selfScope());
    // An exact match, not an upper limit: whatever element the hit test touches, its parents
    // included, has to be asked with the probe's time-out, because these questions come on top of
    // the read itself.
    for (const auto& [element, timeout] : accessibility.timeouts) {
        EXPECT_EQ(timeout, AtSpiTimeouts::probe) << element.path;
    }
}

TEST_F(AtSpiSelectionReaderMouseTest, DialogSearchIsBoundedTo24Nodes) {
    const auto window = accessibility.add(
        "window", editorPID, {{"role", std::string("window")}, {"subrole", std::string("dialog")}});
    std::vector<AtSpiElement> groups;
    for (int i = 0; i < 30; ++i) {
        groups.push_back(
            accessibility.add("g" + std::to_string(i), editorPID, {{"role", std::string("group")}}));
    }
    accessibility.adopt(window, groups);
    const auto text = accessibility.add("deep", editorPID, textArea("found", {0, 5}));
    accessibility.adopt(groups[0], {text});
    // The text sits at depth 2 but the queue is already full of the window's children.
    EXPECT_FALSE(reader.probes().searchSelection(window, 1000));
    // The search goes level by level and reads the window first, then 23 of its 30 groups, which
    // makes 24. In that order the text would come after the window and all the groups, as number
    // 32. The limit keeps a large dialog from costing an unbounded number of waits.
    EXPECT_EQ(accessibility.calls("copyAttributes"), 24);

    // With few siblings the text is reached.
    const auto small = accessibility.add(
        "small", editorPID, {{"role", std::string("window")}, {"subrole", std::string("dialog")}});
    const auto group = accessibility.add("group", editorPID, {{"role", std::string("group")}});
    const auto found = accessibility.add("found", editorPID, textArea("here", {0, 4}));
    accessibility.adopt(small, {group});
    accessibility.adopt(group, {found});
    // The same depth as before, but the text is now the third node in line after the window and
    // its one group, so it is reached well within the limit.
    const auto answer = reader.probes().searchSelection(small, 1000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "here");
}

TEST(SelectionReaderConversion, CoordinatesFlipAroundThePrimaryScreenHeight) {
    // Worked through: y becomes 1000 - 20 - 40 = 940, the lower edge of the rectangle measured
    // from the bottom of the screen.
    EXPECT_EQ(AtSpiElementProbes::convertAXRectToAppKit({10, 20, 30, 40}, 1000),
              (SelectionRect{10, 940, 30, 40}));
    // A point becomes a small box centred on it, 2 wide and 36 high, so that it can stand in where
    // a selection rectangle is expected. The flipped point is at y 1000 - 20 = 980; half the
    // height below that is 962, and half the width left of x 10 is 9.
    EXPECT_EQ(AtSpiSelectionReader::convertAXPointToAppKit({10, 20}, 1000), (SelectionRect{9, 962, 2, 36}));
}

}  // namespace
}  // namespace glimmet
