#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/coordinator/OriginalSelectionReplacer.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
constexpr std::int32_t replacerOwnPID = 100;
constexpr std::int32_t replacerEditorPID = 200;
constexpr std::int32_t replacerTerminalPID = 300;

SelectionContext replacerEditorSelection() {
    SelectionContext context;
    context.text = "old text";
    context.sourcePID = replacerEditorPID;
    context.sourceBundleID = "org.editor";
    context.sourceAppName = "Editor";
    context.isEditable = true;
    context.takesClipboardKeys = true;
    return context;
}

// The desktop as the replacement sees it: who is in front before and after the focus return,
// whether the accessibility write takes, and what was pasted or copied.
class OriginalSelectionReplacerTest : public ::testing::Test {
  protected:
    OriginalSelectionReplacer& replacer() {
        if (replacer_) {
            return *replacer_;
        }
        FocusReturn::Workspace workspace{
            .ownProcessIdentifier = replacerOwnPID,
            .frontmostProcessIdentifier = [this] { return front; },
            .runningApplications =
                [] {
                    return std::vector<FocusReturn::RunningApplication>{
                        {replacerEditorPID, "org.editor", false},
                        {replacerTerminalPID, "org.terminal", false}};
                },
            .activate =
                [this](std::int32_t pid) {
                    activated.push_back(pid);
                    if (activationTakes) {
                        front = pid;
                    }
                },
        };
        replacer_ = std::make_unique<OriginalSelectionReplacer>(OriginalSelectionReplacer::Ports{
            .scheduler = scheduler,
            .workspace = workspace,
            .writeThroughAccessibility =
                [this](const std::string& text, std::optional<std::int32_t> pid,
                       std::optional<std::string> bundle, std::function<void(bool)> done) {
                    writes.push_back(text + "@" + (pid ? std::to_string(*pid) : "-") + "/" +
                                     bundle.value_or("-"));
                    // The answer comes from the write queue, later; or is held by the test.
                    if (holdWrites) {
                        heldWrites.push_back(std::move(done));
                        return;
                    }
                    scheduler->post([done, takes = accessibilityTakes] { done(takes); });
                },
            .pasteAndRestore =
                [this](const std::string& text, const SelectionContext&,
                       std::function<void(OriginalSelectionReplacer::PasteAnswer)> done) {
                    pasted.push_back(text);
                    // The clipboard settles on a later turn.
                    scheduler->post(
                        [done, takes = clipboardTakes, moved = frontMovesDuringPaste, manager = managerRuns] {
                            using Answer = OriginalSelectionReplacer::PasteAnswer;
                            done(manager ? Answer::clipboardManagerRuns
                                 : moved ? Answer::notInFront
                                 : takes ? Answer::pasted
                                         : Answer::clipboardRefused);
                        });
                },
            .copyToClipboard =
                [this](const std::string& text) {
                    copied.push_back(text);
                    return true;
                },
        });
        CoordinatorHooks hooks;
        hooks.dismissFloatingUI = [this](bool animated) {
            dismissals.push_back(animated);
            if (onDismiss) {
                onDismiss();
            }
        };
        hooks.log = [this](MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory, std::string line) {
            lines.push_back(std::string(rawValue(level)) + " " + line);
        };
        hooks.showNotice = [this](std::string text) { notices.push_back(std::move(text)); };
        hooks.hapticTap = [this] { ++taps; };
        replacer_->attach(std::move(hooks));
        return *replacer_;
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::optional<std::int32_t> front = replacerOwnPID;
    bool activationTakes = true;
    bool accessibilityTakes = false;
    bool clipboardTakes = true;
    // Another program comes to the front while the paste saves the clipboard: its key is refused.
    bool frontMovesDuringPaste = false;
    // A clipboard manager runs: the paste road leaves the clipboard alone.
    bool managerRuns = false;
    // What the dismissal of the panels does to the text and selection the caller passed.
    std::function<void()> onDismiss;
    bool holdWrites = false;
    std::vector<std::function<void(bool)>> heldWrites;
    std::vector<std::int32_t> activated;
    std::vector<std::string> writes;
    std::vector<std::string> pasted;
    std::vector<std::string> copied;
    std::vector<bool> dismissals;
    std::vector<std::string> lines;
    std::vector<std::string> notices;
    int taps = 0;

  private:
    std::unique_ptr<OriginalSelectionReplacer> replacer_;
};

TEST_F(OriginalSelectionReplacerTest, TextOfOnlyWhiteSpaceIsNeverWritten) {
    replacer().replaceOriginalSelection(" \n\t", replacerEditorSelection());
    scheduler->advance(1s);
    EXPECT_TRUE(dismissals.empty());
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(lines, std::vector<std::string>{"warning Did not replace the selection: the result is empty"});
}

TEST_F(OriginalSelectionReplacerTest, AccessibilityFirstAfterThePanelsCloseAndTheTargetIsBackInFront) {
    accessibilityTakes = true;
    replacer().replaceOriginalSelection("new text", replacerEditorSelection());
    EXPECT_EQ(dismissals, std::vector<bool>{false});
    scheduler->advance(14ms);
    EXPECT_TRUE(activated.empty());
    scheduler->advance(1s);
    EXPECT_EQ(activated, std::vector<std::int32_t>{replacerEditorPID});
    EXPECT_EQ(writes, std::vector<std::string>{"new text@200/org.editor"});
    EXPECT_TRUE(pasted.empty());
    EXPECT_TRUE(copied.empty());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "info Replaced original selection (8 chars) in Editor via accessibility"});
    EXPECT_EQ(taps, 1);
}

TEST_F(OriginalSelectionReplacerTest, WithoutAccessibilityItPastesIntoTheTargetInFront) {
    replacer().replaceOriginalSelection("new text", replacerEditorSelection());
    scheduler->advance(1s);
    EXPECT_EQ(pasted, std::vector<std::string>{"new text"});
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "info Replaced original selection (8 chars) in Editor via clipboard paste"});
}

TEST_F(OriginalSelectionReplacerTest, AnAccessibilityWriteThatHasNotAnsweredHoldsNothingBack) {
    // The program behind the write answers late, or its time-out does.
    holdWrites = true;
    replacer().replaceOriginalSelection("new text", replacerEditorSelection());
    scheduler->advance(1s);
    ASSERT_EQ(heldWrites.size(), 1u);
    EXPECT_TRUE(pasted.empty()) << "no paste while the write may still take";
    EXPECT_TRUE(lines.empty());
    int served = 0;
    const auto other = scheduler->schedule(5ms, [&served] { ++served; });
    scheduler->advance(10ms);
    EXPECT_EQ(served, 1) << "the main thread went on meanwhile";

    heldWrites.front()(false);
    EXPECT_EQ(pasted, std::vector<std::string>{"new text"});
    scheduler->runPosted();  // the paste settles
    EXPECT_EQ(lines, std::vector<std::string>{
                         "info Replaced original selection (8 chars) in Editor via clipboard paste"});
}

// The bubble's Replace hands over the text the bubble shows, and the replacement closes the bubble,
// which clears that text: what is written is still the whole text that was shown.
TEST_F(OriginalSelectionReplacerTest, TheShownTextIsWrittenWholeAfterThePanelsThatHeldItClose) {
    struct Case {
        const char* name;
        bool accessibilityTakes;
        const char* expectedLine;
    };
    const Case cases[] = {
        {"accessibility", true, "info Replaced original selection (13 chars) in Editor via accessibility"},
        {"paste", false, "info Replaced original selection (13 chars) in Editor via clipboard paste"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accessibilityTakes = c.accessibilityTakes;
        writes.clear();
        pasted.clear();
        lines.clear();
        // Owned by the panels, as the bubble's content and the palette's selection are.
        auto shown = std::make_unique<std::string>("Hello, world!");
        auto selection = std::make_unique<SelectionContext>(replacerEditorSelection());
        onDismiss = [&] {
            shown->assign(64, 'x');
            shown.reset();
            selection.reset();
        };
        replacer().replaceOriginalSelection(*shown, *selection);
        scheduler->advance(1s);
        EXPECT_EQ(writes, std::vector<std::string>{"Hello, world!@200/org.editor"});
        EXPECT_EQ(pasted, c.accessibilityTakes ? std::vector<std::string>{}
                                               : std::vector<std::string>{"Hello, world!"});
        EXPECT_EQ(lines, std::vector<std::string>{c.expectedLine});
        onDismiss = nullptr;
    }
}

// A clipboard that refuses the text gets no paste key (it would insert what it held before), and
// the user hears of it instead of a success.
TEST_F(OriginalSelectionReplacerTest, APasteTheClipboardRefusedIsSaidAndNotCountedAsDone) {
    clipboardTakes = false;
    replacer().replaceOriginalSelection("new text", replacerEditorSelection());
    scheduler->advance(1s);
    EXPECT_EQ(pasted, std::vector<std::string>{"new text"});
    EXPECT_EQ(notices, std::vector<std::string>{"无法写入剪贴板"});
    EXPECT_EQ(lines, std::vector<std::string>{
                         "warning Did not replace the selection in Editor: the clipboard refused 8 chars"});
    EXPECT_EQ(taps, 0);
}

// Ctrl+V goes to whatever is in front: a multi-line polish must never land in a terminal.
TEST_F(OriginalSelectionReplacerTest, AnotherProgramInFrontGetsNoPasteTheTextStaysOnTheClipboard) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> frontBefore;
        bool activationTakes;
    };
    const Case cases[] = {
        {"a terminal came forward meanwhile", replacerTerminalPID, true},
        {"the target did not come back", replacerOwnPID, false},
        {"nothing in front", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        front = c.frontBefore;
        activationTakes = c.activationTakes;
        pasted.clear();
        copied.clear();
        notices.clear();
        lines.clear();
        replacer().replaceOriginalSelection("rm -rf x\nls\n", replacerEditorSelection());
        scheduler->advance(1s);
        EXPECT_TRUE(pasted.empty());
        EXPECT_EQ(copied, std::vector<std::string>{"rm -rf x\nls\n"});
        ASSERT_EQ(notices.size(), 1u);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("warning Did not paste 12 chars: Editor is no longer in front"));
        EXPECT_EQ(lines[0].find("rm -rf"), std::string::npos);
    }
}

// The paste's key found another program in front once the clipboard was saved: nothing was
// pasted, the text stays on the clipboard and the user is told, as when it is found before.
TEST_F(OriginalSelectionReplacerTest,
       AProgramThatCameForwardDuringThePasteGetsNothingTheTextStaysOnTheClipboard) {
    frontMovesDuringPaste = true;
    replacer().replaceOriginalSelection("rm -rf x\nls\n", replacerEditorSelection());
    scheduler->advance(1s);
    EXPECT_EQ(pasted, std::vector<std::string>{"rm -rf x\nls\n"});
    EXPECT_EQ(copied, std::vector<std::string>{"rm -rf x\nls\n"});
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("warning Did not paste 12 chars: Editor is no longer in front"))
        << lines[0];
    EXPECT_EQ(taps, 0);
}

// Where the accessibility write failed and the capture found nothing that says the paste key
// pastes there (a terminal would run the text), the text stays on the clipboard and the user is told.
TEST_F(OriginalSelectionReplacerTest, WithoutEvidenceForThePasteKeyTheTextStaysOnTheClipboard) {
    auto context = replacerEditorSelection();
    context.takesClipboardKeys = false;
    replacer().replaceOriginalSelection("rm -rf x\nls\n", context);
    scheduler->advance(1s);
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(copied, std::vector<std::string>{"rm -rf x\nls\n"});
    EXPECT_EQ(notices.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("warning Did not paste 12 chars: nothing tells that Ctrl+V pastes in Editor"));
    EXPECT_EQ(lines[0].find("rm -rf"), std::string::npos);
}

// A clipboard manager would keep both the pasted text and the restore: the result goes onto the
// clipboard once, for the person to paste, and they are told why.
TEST_F(OriginalSelectionReplacerTest, WithAClipboardManagerTheTextIsLeftOnTheClipboardOnce) {
    managerRuns = true;
    replacer().replaceOriginalSelection("new text", replacerEditorSelection());
    scheduler->advance(1s);
    EXPECT_EQ(pasted, std::vector<std::string>{"new text"}) << "the road was asked";
    EXPECT_EQ(copied, std::vector<std::string>{"new text"});
    EXPECT_EQ(notices, std::vector<std::string>{"剪贴板管理器正在运行，未自动粘贴，文本已复制到剪贴板"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "warning Did not paste 8 chars: a clipboard manager runs; the text was left on the clipboard");
    EXPECT_EQ(taps, 0);
}

TEST_F(OriginalSelectionReplacerTest, ASelectionThatNamesNoProgramTargetsTheFrontmostOne) {
    front = replacerTerminalPID;
    SelectionContext context;
    context.text = "x";
    context.takesClipboardKeys = true;
    replacer().replaceOriginalSelection("y", context);
    scheduler->advance(1s);
    EXPECT_TRUE(activated.empty());
    EXPECT_EQ(writes, std::vector<std::string>{"y@300/org.terminal"});
    EXPECT_EQ(pasted, std::vector<std::string>{"y"});
    EXPECT_EQ(lines, std::vector<std::string>{
                         "info Replaced original selection (1 chars) in Unknown via clipboard paste"});
}

TEST_F(OriginalSelectionReplacerTest, ItsFirstWaitIsHeldOnlyUntilTheFocusReturnStarts) {
    auto context = replacerEditorSelection();
    replacer().replaceOriginalSelection("new", context);
    EXPECT_EQ(replacer().pendingCount(), 1u);
    scheduler->advance(15ms);
    EXPECT_EQ(replacer().pendingCount(), 0u);
    scheduler->advance(1s);
    EXPECT_EQ(pasted.size(), 1u);
}

}  // namespace
}  // namespace glimmet
