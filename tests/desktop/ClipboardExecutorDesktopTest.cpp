// The capsule's copy, cut and paste on a GTK text view through the real clipboard, keystrokes and
// accessibility bus, read back with xclip (see run-under-xvfb).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "app/capture/AtSpiValues.h"
#include "app/executors/ClipboardExecutor.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/linux/XTestKeyboardPoster.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/CaptureRig.h"
// Last: it brings Xlib, whose macros break Qt headers that follow them.
#include "tests/desktop/StandInClipboardManager.h"

namespace glimmet {
namespace {

const QString probeText = QStringLiteral("Hello accessible world");

const auto* const clipboardEnvironment =
    ::testing::AddGlobalTestEnvironment(new rig::ApplicationEnvironment<QGuiApplication>(
        "test_desktop_executors", {.beforeStart = {},
                                   .afterStart = [] { rig::setAccessibilityEnabled(true); },
                                   .beforeEnd = [] { rig::setAccessibilityEnabled(false); }}));

QString xclipRead(const QString& target = QStringLiteral("UTF8_STRING")) {
    return rig::runSpinning(QStringLiteral("xclip"),
                            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                             QStringLiteral("-t"), target});
}

class ClipboardExecutorDesktopTest : public ::testing::Test {
  protected:
    // The probe text view; its Edit menu takes Ctrl+X for itself.
    void launchProbe() { launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)}); }

    // zenity's editable text view, where Ctrl+X cuts.
    void launchEditor() {
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("text.txt"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(probeText.toUtf8() + "\nsecond line of text\n");
        out.close();
        launch(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                          QStringLiteral("--filename=") + file});
    }

    void launch(const QString& program, const QStringList& arguments) {
        window = programs.launch(program, arguments);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(rig::spinUntil([&] {
            const auto front = workspace.frontmostApplication();
            return front && front->pid == programs.lastPID();
        }));
    }

    void selectFirstLine() {
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
        rig::spin(200);
    }

    // The text view's whole text, through the accessibility bus.
    std::string viewText() {
        const auto app = accessibility.applicationElement(programs.lastPID(), AtSpiTimeouts::focused);
        if (!app) {
            return "<no application>";
        }
        const auto focused =
            AtSpiValues::element(accessibility.attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
        if (!focused) {
            return "<no focus>";
        }
        return AtSpiValues::string(accessibility.attribute(*focused, "value", AtSpiTimeouts::focused))
            .value_or("");
    }

    std::string firstLine() {
        const std::string text = viewText();
        return text.substr(0, text.find('\n'));
    }

    // `keys`: what the capture found of the program, as it finds it in the GTK text views.
    ActionExecutionResult run(ActionKind kind, ActionModifierState modifiers, const std::string& selected,
                              bool keys = true) {
        ActionDescriptor action;
        action.kind = kind;
        SelectionContext context;
        context.text = selected;
        context.takesClipboardKeys = keys;
        context.sourcePID = programs.lastPID();
        if (const auto front = workspace.frontmostApplication()) {
            context.sourceBundleID = front->bundleID;
        }
        std::optional<ActionExecutionResult> result;
        executor.execute(ActionExecutionRequest{action, context, modifiers, AppConfig{}},
                         [&](ActionExecutionResult r) { result = std::move(r); });
        EXPECT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
        rig::spin(300);  // the text view handles the keystroke
        return result.value_or(ActionExecutionResult::failure("no result"));
    }

    QTemporaryDir folder;
    rig::Programs programs;
    QString window;
    QtScheduler scheduler;
    std::shared_ptr<SyntheticKeyLedger> ledger = std::make_shared<SyntheticKeyLedger>();
    X11Clipboard clipboard{X11Clipboard::Selection::clipboard};
    EwmhWorkspace workspace;
    AtspiAccessibility accessibility;
    ScreenHeightCache screen{[] { return std::optional<double>(1024); }};
    AtSpiSelectionReader reader{accessibility, workspace, screen, scheduler};
    XTestKeyboardPoster keyboard{ledger};
    SyntheticKeyPoster keys{keyboard};
    ThreadSerialQueue pasteboardQueue{"pasteboard"};
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler};
    X11Clipboard primary{X11Clipboard::Selection::primary};
    FakeHapticPerformer haptic;
    bool accessibilityReplaces = true;
    int replacements = 0;
    ThreadSerialQueue writeQueue{"accessibility-write"};
    AccessibilitySelectionWriter writer{reader, writeQueue, scheduler};
    ClipboardExecutor executor{{clipboard, snapshotter, keys, transientPaste, workspace, scheduler, haptic,
                                [this](const std::string& text, std::optional<std::int32_t> pid,
                                       std::optional<std::string> bundleID, std::function<void(bool)> done) {
                                    ++replacements;
                                    if (!accessibilityReplaces) {
                                        done(false);
                                        return;
                                    }
                                    writer.replace(text, pid, std::move(bundleID), std::move(done));
                                }}};
};

TEST_F(ClipboardExecutorDesktopTest, CopyAndCutMoveTheSelectedText) {
    launchEditor();
    selectFirstLine();
    EXPECT_EQ(run(ActionKind::copy, {}, "stale capture"), ActionExecutionResult::success("已复制"));
    EXPECT_EQ(xclipRead(), probeText) << "the program's own copy, not the captured text";

    EXPECT_EQ(run(ActionKind::copy, ActionModifierState::shift, "plain words"),
              ActionExecutionResult::success("已复制纯文本"));
    EXPECT_EQ(xclipRead(), QStringLiteral("plain words"));

    selectFirstLine();
    EXPECT_EQ(run(ActionKind::cut, {}, probeText.toStdString()), ActionExecutionResult::success("已剪切"));
    EXPECT_EQ(xclipRead(), probeText);
    EXPECT_EQ(firstLine(), "");

    // Shift+cut: removed through accessibility, the plain text on the clipboard.
    rig::xdotool({QStringLiteral("type"), QStringLiteral("cut me plainly")});
    selectFirstLine();
    EXPECT_EQ(run(ActionKind::cut, ActionModifierState::shift, "cut me plainly"),
              ActionExecutionResult::success("已剪切纯文本"));
    EXPECT_EQ(xclipRead(), QStringLiteral("cut me plainly"));
    EXPECT_EQ(firstLine(), "");
}

TEST_F(ClipboardExecutorDesktopTest, PasteAndShiftPasteReplaceTheSelection) {
    launchProbe();
    ASSERT_TRUE(clipboard.write(
        {{{ClipboardSnapshotter::stringType, "pasted words"}, {"text/html", "<b>rich</b>"}}}));
    selectFirstLine();
    EXPECT_EQ(run(ActionKind::paste, {}, probeText.toStdString()), ActionExecutionResult::success("已粘贴"));
    EXPECT_EQ(firstLine(), "pasted words");

    selectFirstLine();
    EXPECT_EQ(run(ActionKind::paste, ActionModifierState::shift, "pasted words"),
              ActionExecutionResult::success("已粘贴纯文本"));
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(firstLine(), "pasted words");
    EXPECT_EQ(xclipRead(QStringLiteral("text/html")), QStringLiteral("<b>rich</b>")) << "the clipboard stays";
}

TEST_F(ClipboardExecutorDesktopTest, TheShiftPasteFallBackRestoresTheClipboardOnlyAfterTheTargetFetched) {
    launchProbe();
    accessibilityReplaces = false;
    ASSERT_TRUE(
        clipboard.write({{{ClipboardSnapshotter::stringType, "plain fallback"}, {"text/html", "<i>x</i>"}}}));
    selectFirstLine();
    const std::int64_t fetchesBefore = clipboard.fetchCount().value_or(-1);
    ASSERT_GE(fetchesBefore, 0) << "the X11 clipboard counts the requests it answers";
    EXPECT_EQ(run(ActionKind::paste, ActionModifierState::shift, probeText.toStdString()),
              ActionExecutionResult::success("已粘贴纯文本"));
    EXPECT_GT(clipboard.fetchCount().value_or(-1), fetchesBefore) << "the text view fetched the pasted text";
    EXPECT_EQ(firstLine(), "plain fallback");
    EXPECT_EQ(xclipRead(QStringLiteral("text/html")), QStringLiteral("<i>x</i>"))
        << "restored after the fetch";
    EXPECT_EQ(xclipRead(), QStringLiteral("plain fallback"));
}

// A terminal takes no key of the program: neither a paste key (it would run the clipboard as a
// command) nor anything through PRIMARY. The user's selection and clipboard stay.
TEST_F(ClipboardExecutorDesktopTest, XtermGetsNoKeyAndKeepsTheUsersSelectionAndClipboard) {
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.filePath(QStringLiteral("out"));
    launch(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("/bin/bash"),
                                     QStringLiteral("--norc"), QStringLiteral("--noprofile")});
    rig::spin(500);  // bash reads its first line
    const std::string command = "printf '%s\\n' 'from the clipboard' > " + out.toStdString();
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, command}}}));
    ASSERT_TRUE(primary.write({{{ClipboardSnapshotter::stringType, "the user's selection"}}}));
    for (const auto modifiers : {ActionModifierState{}, ActionModifierState{ActionModifierState::shift}}) {
        EXPECT_EQ(run(ActionKind::paste, modifiers, "", false),
                  ActionExecutionResult::failure("此处无法粘贴").withNotice());
    }
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    rig::spin(500);
    EXPECT_FALSE(QFile::exists(out)) << "the clipboard reached the shell";
    EXPECT_EQ(rig::runSpinning(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                                         QStringLiteral("primary"), QStringLiteral("-o")}),
              QStringLiteral("the user's selection"));
    EXPECT_EQ(xclipRead(), QString::fromStdString(command));
}

// A plain-text paste over the slow peer's selected word.
ActionExecutionRequest plainPasteOverSlowWord(const QProcess& peer) {
    ActionDescriptor action;
    action.kind = ActionKind::paste;
    SelectionContext context;
    context.text = "slowword";
    context.sourcePID = static_cast<std::int32_t>(peer.processId());
    context.takesClipboardKeys = true;
    return ActionExecutionRequest{action, context, ActionModifierState::shift, AppConfig{}};
}

// Starts the slow accessibility peer and brings its window to the front.
void startSlowPeer(QProcess& peer, const QStringList& arguments, QByteArray& said) {
    peer.start(QStringLiteral(GLIMMET_SLOW_PEER), arguments);
    ASSERT_TRUE(peer.waitForStarted(rig::waitLimitMs));
    ASSERT_TRUE(rig::spinUntil([&] {
        said += peer.readAllStandardOutput();
        return said.contains("ready");
    }));
    const QString peerWindow = rig::windowOfProcess(peer.processId());
    ASSERT_FALSE(peerWindow.isEmpty());
    rig::Programs::activate(peerWindow);
}

TEST_F(ClipboardExecutorDesktopTest,
       AnAccessibilityWriteThatIsNeverAnsweredLeavesTheEventLoopServingInOrder) {
    // A program on the bus that takes the write calls and never answers them.
    QProcess peer;
    QByteArray said;
    ASSERT_NO_FATAL_FAILURE(startSlowPeer(peer, {QStringLiteral("--never-write")}, said));
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "pasted text"}}}));
    const std::int64_t clipboardBefore = clipboard.changeCount();

    // Events served while the write hangs, each noting whether the program holds the write and the
    // fallback paste has not begun yet.
    std::vector<int> order;
    int servedWhileHanging = 0;
    const auto serve = [&](int number) {
        order.push_back(number);
        said += peer.readAllStandardOutput();
        if (said.contains("write pending") && clipboard.changeCount() == clipboardBefore) {
            ++servedWhileHanging;
        }
    };
    std::optional<ActionExecutionResult> result;
    executor.execute(plainPasteOverSlowWord(peer), [&](ActionExecutionResult r) { result = std::move(r); });
    int posted = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const int number = ++posted;
        QTimer::singleShot(0, [&serve, number] { serve(number); });
    });
    ticker.start(2);
    ASSERT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
    ticker.stop();
    rig::spin(50);

    EXPECT_EQ(*result, ActionExecutionResult::success("已粘贴纯文本")) << "pasted once the write gave up";
    EXPECT_TRUE(said.contains("write pending")) << said.toStdString();
    EXPECT_GT(servedWhileHanging, 0) << "events were served while the program held the write";
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "in the order they were posted";
    peer.kill();
    peer.waitForFinished(rig::waitLimitMs);
}

// A busy program that takes the insertion but answers after the write's limit: the text it shows
// tells the write went in, so nothing is pasted after it and the text is in once.
TEST_F(ClipboardExecutorDesktopTest, AnInsertionAnsweredLateIsNotPastedASecondTime) {
    QProcess peer;
    QByteArray said;
    ASSERT_NO_FATAL_FAILURE(startSlowPeer(peer, {QStringLiteral("--late-insert=400")}, said));
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "pasted"}}}));
    const std::int64_t clipboardBefore = clipboard.changeCount();
    std::optional<ActionExecutionResult> result;
    executor.execute(plainPasteOverSlowWord(peer), [&](ActionExecutionResult r) { result = std::move(r); });
    ASSERT_TRUE(rig::spinUntil([&] { return result.has_value(); }));
    rig::spin(600);  // the late answer comes in
    said += peer.readAllStandardOutput();
    EXPECT_NE(result->asSuccess(), nullptr) << result->message();
    EXPECT_EQ(clipboard.changeCount(), clipboardBefore) << "nothing went through the clipboard";
    const QByteArray last = said.mid(said.lastIndexOf("text: "));
    EXPECT_EQ(last.trimmed().toStdString(), "text: pasted and more words");
    peer.kill();
    peer.waitForFinished(rig::waitLimitMs);
}

// What the program put on the clipboard outlives it: at quit the clipboard manager gets the
// targets and the text, within the time limit; without a manager nothing waits.
TEST(ClipboardManagerDesktopTest, AtQuitTheClipboardManagerReceivesTheProgramsText) {
    {
        X11Clipboard alone(X11Clipboard::Selection::clipboard);
        ASSERT_TRUE(alone.write({{{ClipboardSnapshotter::stringType, "no manager"}}}));
        // No manager to wait for: even a limit of a day returns at once rather than running into
        // the test's own time-out.
        EXPECT_FALSE(alone.handOverToClipboardManager(std::chrono::hours(24)));
    }
    rig::StandInClipboardManager manager;
    X11Clipboard clipboard(X11Clipboard::Selection::clipboard);
    ASSERT_TRUE(clipboard.write({{{ClipboardSnapshotter::stringType, "kept after quit"}}}));
    EXPECT_TRUE(clipboard.handOverToClipboardManager(std::chrono::seconds(2)));
    EXPECT_EQ(manager.savedText(), std::optional<std::string>("kept after quit"));
    const std::vector<std::string> targets = manager.savedTargets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "UTF8_STRING"), targets.end());
    // Nothing of ours to hand over any more: the manager owns the clipboard now.
    EXPECT_FALSE(clipboard.handOverToClipboardManager(std::chrono::seconds(2)));
}

}  // namespace
}  // namespace glimmet
