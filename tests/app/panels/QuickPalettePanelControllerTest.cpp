/*
 * Drives the palette's controller against a fake window, workspace, screen list and virtual clock,
 * with the real view model between them. Keys enter through the handler the controller gave the
 * window and move the selection in the model; a chosen row comes back through the run handler, a
 * close through the dismiss handler, and requests to focus another program gather in
 * workspace.activations. The presentation, the end of a confirmation and the second look after a
 * lost keyboard wait for the scheduler, so a test has to advance it before it checks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/panels/PaletteRowView.h"
#include "app/panels/QuickPalettePanelController.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

// The palette's window as the controller sees it; ordering out loses the keyboard, as on a desktop.
class FakePalettePanelWindow final : public PalettePanelWindow {
  public:
    bool visible = false;
    SelectionRect currentFrame;
    double alpha = 0;
    // A count rather than a flag, so that a test can tell one activation from two.
    int activations = 0;
    // The focus stays with the window after it lost the keyboard (a key grab).
    bool keepsFocus = false;
    KeyHandler keyHandler;
    std::function<void()> resignKeyHandler;

    bool isVisible() const override { return visible; }
    SelectionRect frame() const override { return currentFrame; }
    void setFrame(const SelectionRect& frame) override { currentFrame = frame; }
    void setAlpha(double value) override { alpha = value; }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++activations;
    }
    void orderOut() override {
        visible = false;
        // The handler runs inside orderOut, so the controller is called back in the middle of its
        // own close and has to cope with that. It is empty until the controller sets it.
        if (resignKeyHandler) {
            resignKeyHandler();
        }
    }
    void setKeyHandler(KeyHandler handler) override { keyHandler = std::move(handler); }
    void setResignKeyHandler(std::function<void()> handler) override {
        resignKeyHandler = std::move(handler);
    }
    // A hidden window reports no focus even with keepsFocus left on.
    bool keepsKeyboardFocus() override { return visible && keepsFocus; }

    // What the window does with a key: the handler first, else the search field.
    bool press(PaletteKeyPress key) { return keyHandler ? keyHandler(key) : false; }
};

// An editable selection of plain words. Its rectangle starts at x = 2000, which is on the
// fixture's second screen (1440 to 3360), so a palette placed for it cannot be mistaken for one on
// the first.
SelectionContext paletteTextSelection() {
    SelectionContext context;
    context.text = "some plain words here";
    context.isEditable = true;
    context.analysis.trimmedText = context.text;
    // Bytes equal characters here because the text is plain ASCII.
    context.analysis.characterCount = static_cast<std::int64_t>(context.text.size());
    context.analysis.lineCount = 1;
    context.selectionRect = SelectionRect{2000, 500, 50, 16};
    return context;
}

// Sets Ctrl alone among the modifiers; a test that needs Shift, Alt, Super or a composing input
// method sets that field on the result.
PaletteKeyPress paletteKey(PaletteKeyPress::Key key, std::string characters = "", bool ctrl = false) {
    PaletteKeyPress press;
    press.key = key;
    press.characters = std::move(characters);
    press.ctrl = ctrl;
    return press;
}

// One call of the run handler. activationsBefore is a copy of the focus requests made up to that
// call, which is what lets a test prove that the focus was handed back before the action ran.
struct PaletteRun {
    std::string id;
    ActionModifierState modifiers;
    bool hadContext = false;
    std::vector<std::int32_t> activationsBefore;
};

// Two screens side by side and xterm as process 42, the program the palette was opened over. Tests
// read the outcome from visibility, runs and dismissals, which the handlers fill.
class QuickPalettePanelControllerTest : public ::testing::Test {
  protected:
    QuickPalettePanelControllerTest() {
        screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}},
                              {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}};
        workspace.addApplication(42, std::string("org.xterm"));
        controller.setOnVisibilityChanged([this](bool visible) { visibility.push_back(visible); });
    }

    // Shows the palette and runs the step that show leaves for the next turn, so a test starts
    // with a presented palette. Tests about the time before that step, or about other handlers,
    // call controller.show themselves.
    void open(std::optional<SelectionContext> context = paletteTextSelection()) {
        controller.show(
            context, AppConfig::defaultConfig(), false, RunningApplication{42, std::string("org.xterm"), {}},
            [this](const PaletteItem& item, ActionModifierState modifiers,
                   const std::optional<SelectionContext>& c) {
                runs.push_back({item.id, modifiers, c.has_value(), workspace.activations});
            },
            [this] { ++dismissals; });
        scheduler.advance(std::chrono::milliseconds(0));
    }

    FakePalettePanelWindow window;
    QuickPaletteViewModel model{"/home/user", [](const std::string&) { return false; }};
    FakeWorkspace workspace;
    FakeScreenList screens;
    VirtualScheduler scheduler;
    // Empty means that the pointer's place is unknown.
    std::optional<PalettePoint> mouse;
    int pointerAsks = 0;
    // Declared after the fakes and the model it is built from, so that they exist before it and
    // outlive it. The lambda counts the questions for the pointer as well as answering them.
    QuickPalettePanelController controller{{window, model, workspace, screens, scheduler, [this] {
                                                ++pointerAsks;
                                                return mouse;
                                            }}};
    std::vector<bool> visibility;
    std::vector<PaletteRun> runs;
    int dismissals = 0;
};

TEST_F(QuickPalettePanelControllerTest, ShowPlacesOnTheSelectionsScreenAndPresentsOnTheNextTurn) {
    controller.show(paletteTextSelection(), AppConfig::defaultConfig(), false, std::nullopt, {}, {});
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(window.activations, 1);
    EXPECT_EQ(window.alpha, 1);
    // Centred on the selection's screen, not on the selection: 1440 + 1920 / 2 - 564 / 2 = 2118.
    // The middle of the frame is at 360 + 223 = 583, which is 54% of the height of 1080.
    EXPECT_EQ(controller.panelFrame(), (SelectionRect{2118, 360, 564, 446}));
    // The list is filled within show, while the presented state waits for the next turn.
    EXPECT_FALSE(model.isPresented());
    EXPECT_FALSE(model.items().empty());
    scheduler.advance(std::chrono::milliseconds(0));
    EXPECT_TRUE(model.isPresented());
    EXPECT_EQ(visibility, std::vector<bool>{true});
    EXPECT_TRUE(controller.contains({2200, 500}));
    // The same height on the first screen, so x alone decides.
    EXPECT_FALSE(controller.contains({100, 500}));
}

TEST_F(QuickPalettePanelControllerTest, WithoutAnchorOrScreensItFallsBack) {
    mouse = PalettePoint{1500, 100};
    controller.show(std::nullopt, AppConfig::defaultConfig(), true, std::nullopt, {}, {});
    // With no selection the pointer picks the screen: x = 1500 is on the second one, whose middle
    // is 1440 + 960, and 282 is half the palette's width.
    EXPECT_EQ(controller.panelFrame().x, 1440 + 960 - 282);
    screens.screenList.clear();
    controller.show(std::nullopt, AppConfig::defaultConfig(), true, std::nullopt, {}, {});
    // With no screen at all the frame is the one a 1440 by 900 screen would give: 720 - 282 = 438,
    // and 263 + 223 = 486 is 54% of 900.
    EXPECT_EQ(controller.panelFrame(), (SelectionRect{438, 263, 564, 446}));
}

// The pointer's place is a round trip to the X server on the way to the map: one screen needs none.
TEST_F(QuickPalettePanelControllerTest, OnOneScreenThePaletteOpensThereWithoutAskingForThePointer) {
    mouse = PalettePoint{1500, 100};
    controller.show(std::nullopt, AppConfig::defaultConfig(), true, std::nullopt, {}, {});
    // With two screens and no selection the pointer is needed, which gives the count that must not
    // grow below.
    EXPECT_EQ(pointerAsks, 1);
    screens.screenList.resize(1);
    // The selection at x = 2000 now lies outside the single screen, and the palette still opens on
    // that screen.
    for (const auto& context : {std::optional<SelectionContext>(), std::optional(paletteTextSelection())}) {
        controller.show(context, AppConfig::defaultConfig(), true, std::nullopt, {}, {});
        EXPECT_EQ(controller.panelFrame(), (SelectionRect{438, 263, 564, 446}));
    }
    EXPECT_EQ(pointerAsks, 1);
}

// Every row of the key table, from a freshly opened palette with row 0 highlighted.
TEST_F(QuickPalettePanelControllerTest, KeyTable) {
    using Key = PaletteKeyPress::Key;
    struct Case {
        const char* name;
        PaletteKeyPress press;
        bool consumed;
        // 1000 stands for the last row, whose index is known only once the list has been built.
        int selected;  // -1: the palette closed
    };
    PaletteKeyPress ctrlP = paletteKey(Key::p, "p", true);
    // Super must not act as Ctrl does: this press has to reach the search field as a letter.
    PaletteKeyPress superP = paletteKey(Key::p, "p");
    superP.super = true;
    PaletteKeyPress composingDown = paletteKey(Key::downArrow);
    composingDown.composing = true;
    // A press that is not consumed goes on to the search field. That holds for Ctrl+0, since the
    // jumps count from 1, for characters that are more than one digit, and for an arrow that
    // belongs to an input method still composing.
    const Case cases[] = {
        {"down", paletteKey(Key::downArrow), true, 1},
        {"up wraps", paletteKey(Key::upArrow), true, 1000},
        {"ctrl+p", ctrlP, true, 1000},
        {"ctrl+n", paletteKey(Key::n, "n", true), true, 1},
        {"p types", paletteKey(Key::p, "p"), false, 0},
        {"super+p types", superP, false, 0},
        {"n types", paletteKey(Key::n, "n"), false, 0},
        {"escape", paletteKey(Key::escape), true, -1},
        {"ctrl+a", paletteKey(Key::other, "a", true), false, 0},
        {"ctrl+0", paletteKey(Key::other, "0", true), false, 0},
        {"ctrl+12", paletteKey(Key::other, "12", true), false, 0},
        {"5 types", paletteKey(Key::other, "5"), false, 0},
        {"composing", composingDown, false, 0},
    };
    for (const Case& c : cases) {
        // Most cases leave the palette open, so it is closed first to start the next one from row
        // 0.
        controller.dismiss(false);
        open();
        const int last = static_cast<int>(model.items().size()) - 1;
        EXPECT_EQ(window.press(c.press), c.consumed) << c.name;
        if (c.selected < 0) {
            EXPECT_FALSE(controller.isVisible()) << c.name;
        } else {
            EXPECT_TRUE(controller.isVisible()) << c.name;
            // Up from row 0 wraps round to the last row, as Ctrl+P does.
            EXPECT_EQ(model.selectedIndex(), c.selected == 1000 ? last : c.selected) << c.name;
        }
    }
    EXPECT_TRUE(runs.empty());
}

// Held keys reach the action under other names: Ctrl as command, Alt as option, Super as control,
// while Shift stays shift. The keypad's Enter counts as Return.
TEST_F(QuickPalettePanelControllerTest, ReturnRunsTheSelectedItemWithTheHeldModifiers) {
    using Key = PaletteKeyPress::Key;
    struct Case {
        PaletteKeyPress press;
        ActionModifierState expected;
    };
    PaletteKeyPress ctrlReturn = paletteKey(Key::returnKey, "\r", true);
    PaletteKeyPress shiftAltEnter = paletteKey(Key::keypadEnter, "\r");
    shiftAltEnter.shift = true;
    shiftAltEnter.alt = true;
    PaletteKeyPress superReturn = paletteKey(Key::returnKey, "\r");
    superReturn.super = true;
    const Case cases[] = {
        {paletteKey(Key::returnKey, "\r"), {}},
        {ctrlReturn, ActionModifierState::command},
        {shiftAltEnter, {ActionModifierState::shift, ActionModifierState::option}},
        {superReturn, ActionModifierState::control},
    };
    for (const Case& c : cases) {
        runs.clear();
        open();
        // Moves off row 0, so that running the first row regardless of the selection would fail
        // the test.
        window.press(paletteKey(Key::downArrow));
        // Read before the press, because running the row closes the palette and empties the list.
        const std::string expectedID = model.items()[1].id;
        EXPECT_TRUE(window.press(c.press));
        ASSERT_EQ(runs.size(), 1U);
        EXPECT_EQ(runs[0].id, expectedID);
        EXPECT_EQ(runs[0].modifiers, c.expected);
        EXPECT_TRUE(runs[0].hadContext);
        EXPECT_FALSE(controller.isVisible());
    }
}

// A row the capsule would confirm runs only on a second Enter or click within the capsule's
// confirmation time; the first one arms it, in sight, and the time out disarms it.
TEST_F(QuickPalettePanelControllerTest, ADangerousCommandRunsOnASecondChoiceWithinTheConfirmationTime) {
    using Key = PaletteKeyPress::Key;
    SelectionContext dangerous = paletteTextSelection();
    dangerous.text = "rm -rf ~/Documents";
    dangerous.isEditable = false;
    dangerous.analysis = TextContextDetector::analyzeWithoutFiles(dangerous.text, "/home/user");
    ASSERT_TRUE(dangerous.analysis.isDangerousCommand);
    open(dangerous);
    const auto& items = model.items();
    const auto row = std::find_if(items.begin(), items.end(), [](const PaletteItem& item) {
        const auto* action = item.execution.as<PaletteItem::ExecutionPayload::action>();
        return action != nullptr && action->descriptor.kind == ActionKind::terminal;
    });
    ASSERT_NE(row, items.end());
    // The id and the row are copied, since a close empties the list and a new query rebuilds it,
    // after which the iterator must not be used.
    const std::string terminalID = row->id;
    const PaletteItem terminal = *row;
    EXPECT_TRUE(PaletteRowView::needsConfirmation(terminal));

    // Chosen by a click: armed and selected, nothing runs.
    controller.execute(terminal, {});
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(model.confirmingItemID(), terminalID);
    // A click selects the row it arms, so the Enter further down acts on that same row.
    ASSERT_TRUE(model.selectedItem());
    EXPECT_EQ(model.selectedItem()->id, terminalID);
    // The confirmation time passes: disarmed, and the next Enter only arms again.
    scheduler.advance(QuickPalettePanelController::confirmationTime);
    EXPECT_EQ(model.confirmingItemID(), std::nullopt);
    EXPECT_TRUE(window.press(paletteKey(Key::returnKey, "\r")));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(model.confirmingItemID(), terminalID);
    // A second Enter within the time runs it.
    scheduler.advance(QuickPalettePanelController::confirmationTime - std::chrono::milliseconds(1));
    // One millisecond before the end the arming still holds; the full confirmationTime above had
    // already ended it.
    EXPECT_TRUE(window.press(paletteKey(Key::returnKey, "\r")));
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].id, terminalID);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(model.confirmingItemID(), std::nullopt);

    // Typing rebuilds the list and takes the arming back; other rows run at once.
    runs.clear();
    open(dangerous);
    controller.execute(terminal, {});
    model.setQuery("r");
    EXPECT_EQ(model.confirmingItemID(), std::nullopt);
    model.setQuery("");
    // Takes the first row that is not the terminal command, so a single choice is enough to run
    // it.
    controller.execute(model.items().front().id == terminalID ? model.items().at(1) : model.items().front(),
                       {});
    EXPECT_EQ(runs.size(), 1U);
}

// Ctrl is part of the shortcut itself and is therefore taken out of the modifiers given to the
// action; Shift, held as well, is passed on.
TEST_F(QuickPalettePanelControllerTest, QuickJumpRunsThatRowWithoutTheCommandModifier) {
    using Key = PaletteKeyPress::Key;
    open();
    const std::string first = model.items()[0].id;
    PaletteKeyPress ctrlShift1 = paletteKey(Key::other, "1", true);
    ctrlShift1.shift = true;
    EXPECT_TRUE(window.press(ctrlShift1));
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].id, first);
    EXPECT_EQ(runs[0].modifiers, ActionModifierState::shift);

    // Four items: Ctrl+5 reaches the search field, Ctrl+4 runs the fourth.
    open();
    model.setQuery("copy");
    // Each added y narrows the matches until at most four rows remain; the checks below apply when
    // exactly four do.
    while (model.items().size() > 4) {
        model.setQuery(model.query() + "y");
    }
    if (model.items().size() == 4) {
        // There is no fifth row, so the key is not consumed and nothing runs.
        EXPECT_FALSE(window.press(paletteKey(Key::other, "5", true)));
        EXPECT_EQ(runs.size(), 1U);
        EXPECT_TRUE(window.press(paletteKey(Key::other, "4", true)));
        EXPECT_EQ(runs.size(), 2U);
    }
}

// With no row to run, Return is still consumed, whereas Ctrl+1 finds no first row and passes
// through to the search field. Neither closes the palette.
TEST_F(QuickPalettePanelControllerTest, ReturnWithAnEmptyListIsSwallowed) {
    open();
    model.setQuery("zzqqxxjjvv");
    ASSERT_TRUE(model.items().empty());
    EXPECT_TRUE(window.press(paletteKey(PaletteKeyPress::Key::returnKey, "\r")));
    EXPECT_FALSE(window.press(paletteKey(PaletteKeyPress::Key::other, "1", true)));
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(controller.isVisible());
}

// Which ways of closing give xterm its focus back, and whether the close handler runs.
TEST_F(QuickPalettePanelControllerTest, FocusReturn) {
    struct Case {
        const char* name;
        std::function<void()> close;
        bool restores;
        // Zero for the two cases that run a row: the run handler is called then in place of the
        // dismiss handler.
        int dismissHandlerCalls;
    };
    // Focus goes back to xterm when the user ends the palette or runs a row. It is left alone when
    // the keyboard has already gone elsewhere or the caller passes false to dismiss.
    const Case cases[] = {
        {"escape", [this] { window.press(paletteKey(PaletteKeyPress::Key::escape)); }, true, 1},
        {"chip", [this] { controller.dismiss(true); }, true, 1},
        {"run", [this] { window.press(paletteKey(PaletteKeyPress::Key::returnKey, "\r")); }, true, 0},
        {"click", [this] { controller.execute(model.items().at(2), ActionModifierState::option); }, true, 0},
        {"resign key", [this] { window.resignKeyHandler(); }, false, 1},
        {"all panels close", [this] { controller.dismiss(false); }, false, 1},
    };
    for (const Case& c : cases) {
        open();
        // Cleared after the opening, so that what is recorded from here on comes from the close
        // alone.
        workspace.activations.clear();
        dismissals = 0;
        runs.clear();
        visibility.clear();
        c.close();
        EXPECT_FALSE(controller.isVisible()) << c.name;
        EXPECT_EQ(workspace.activations,
                  c.restores ? std::vector<std::int32_t>{42} : std::vector<std::int32_t>{})
            << c.name;
        EXPECT_EQ(dismissals, c.dismissHandlerCalls) << c.name;
        EXPECT_TRUE(model.items().empty()) << c.name;
        EXPECT_FALSE(model.isPresented()) << c.name;
        // Ordering out loses the keyboard; that must not close a second time.
        EXPECT_EQ(visibility, std::vector<bool>{false}) << c.name;
        // A run happens after the previous application was asked for the focus.
        for (const PaletteRun& run : runs) {
            // The copy taken inside the run handler must already hold 42. In the cases that run
            // nothing this loop has no turns.
            EXPECT_EQ(run.activationsBefore, std::vector<std::int32_t>{42}) << c.name;
        }
        // A key after the close passes through.
        EXPECT_FALSE(window.press(paletteKey(PaletteKeyPress::Key::downArrow))) << c.name;
    }
}

// A global hotkey's key grab takes the keyboard while this program stays in front.
TEST_F(QuickPalettePanelControllerTest, LosingTheKeyboardWhileInFrontIsLookedAtAgain) {
    workspace.addApplication(workspace.self, std::string("app.harbisle.glimmet"));
    open();
    workspace.frontmostPID = workspace.self;
    // This program is in front at the moment of the loss, so the controller puts off the decision
    // by resignSettleDelay instead of closing.
    window.resignKeyHandler();
    EXPECT_TRUE(controller.isVisible()) << "a grab";
    scheduler.advance(QuickPalettePanelController::resignSettleDelay);
    EXPECT_TRUE(controller.isVisible()) << "still in front";

    // A click into xterm: the window manager moves the focus a moment later.
    window.resignKeyHandler();
    // Changed after the loss was reported, so the first look still saw this program in front and
    // only the delayed one can find xterm there.
    workspace.frontmostPID = 42;
    scheduler.advance(QuickPalettePanelController::resignSettleDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(controller.isVisible());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(workspace.activations.empty()) << "the focus stays where the user put it";

    // A pending look dies with a close.
    open();
    workspace.frontmostPID = workspace.self;
    window.resignKeyHandler();
    workspace.frontmostPID = 42;
    window.press(paletteKey(PaletteKeyPress::Key::escape));
    scheduler.advance(std::chrono::seconds(1));
    // Escape makes the second dismissal. The look left pending would have found xterm in front,
    // and it must not act on a palette that is already closed.
    EXPECT_EQ(dismissals, 2);
}

// The window manager never sees a window it does not manage as active: with no program in front,
// the window's own focus tells a key grab from the focus gone elsewhere.
TEST_F(QuickPalettePanelControllerTest, WithNoProgramInFrontTheWindowsFocusDecides) {
    open();
    workspace.frontmostPID.reset();
    window.keepsFocus = true;
    // With nobody in front and the window still holding the focus, the loss is treated as a grab
    // and looked at again after the delay.
    window.resignKeyHandler();
    scheduler.advance(QuickPalettePanelController::resignSettleDelay);
    EXPECT_TRUE(controller.isVisible()) << "a grab: the focus stayed";

    // The grab ended and another look finds the focus gone (Alt+Tab to xterm).
    window.keepsFocus = false;
    workspace.frontmostPID = 42;
    window.resignKeyHandler();
    // Another program in front settles the matter, so the palette closes without the scheduler
    // being advanced.
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(workspace.activations.empty()) << "the focus stays where the user put it";

    // Focus gone to a window no manager manages either: closed at once.
    open();
    workspace.frontmostPID.reset();
    // keepsFocus is still false from the step above, so neither sign speaks for a grab.
    window.resignKeyHandler();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissals, 2);

    // The focus leaves while the loss settles.
    open();
    window.keepsFocus = true;
    window.resignKeyHandler();
    // The delayed look asks the window afresh; an answer remembered from the moment of the loss
    // would keep the palette open.
    window.keepsFocus = false;
    scheduler.advance(QuickPalettePanelController::resignSettleDelay);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissals, 3);
}

TEST_F(QuickPalettePanelControllerTest, NeverActivatesAQuitApplicationOrItself) {
    open();
    // xterm quits while the palette is open, so whether it still runs has to be asked at the
    // close, not at the opening.
    workspace.deadPIDs.insert(42);
    window.press(paletteKey(PaletteKeyPress::Key::escape));
    EXPECT_TRUE(workspace.activations.empty());

    // The program in front before the palette was this one, so there is no other program to give
    // the focus back to.
    controller.show(std::nullopt, AppConfig::defaultConfig(), false,
                    RunningApplication{workspace.self, {}, {}}, {}, {});
    controller.dismiss(true);
    EXPECT_TRUE(workspace.activations.empty());
}

TEST_F(QuickPalettePanelControllerTest, ShowingAgainReplacesTheHandlersAndReplaces) {
    open();
    int secondDismissals = 0;
    model.setQuery("copy");
    // Shown again with no close in between. The first dismiss handler is dropped without being
    // called, which is why dismissals stays 0 below.
    controller.show(std::nullopt, AppConfig::defaultConfig(), true, std::nullopt, {},
                    [&] { ++secondDismissals; });
    EXPECT_TRUE(model.query().empty());
    EXPECT_TRUE(model.isChineseUI());
    // With neither a selection nor a known pointer the frame is that of the first screen, 1440 by
    // 900.
    EXPECT_EQ(controller.panelFrame(), (SelectionRect{438, 263, 564, 446}));
    controller.dismiss(true);
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(secondDismissals, 1);
    // Closing again reports invisibility again but runs no handler twice.
    controller.dismiss(true);
    EXPECT_EQ(secondDismissals, 1);
}

TEST_F(QuickPalettePanelControllerTest, APendingPresentationDiesWithTheClose) {
    controller.show(paletteTextSelection(), AppConfig::defaultConfig(), false, std::nullopt, {}, {});
    // Closed before the step left by show has run; carried out late, that step would mark a hidden
    // palette as presented.
    controller.dismiss(false);
    scheduler.advance(std::chrono::milliseconds(10));
    EXPECT_FALSE(model.isPresented());
}

}  // namespace
}  // namespace glimmet
