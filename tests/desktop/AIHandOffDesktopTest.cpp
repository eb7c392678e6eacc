// The desktop AI hand-off on a real X server with openbox (see run-under-xvfb): a receiver program
// of our own, registered by a desktop entry in a private data folder, is started through GIO,
// brought to the front, is read over AT-SPI and /proc for the synthetic-key rule, gets the prompt
// pasted and Return pressed, and the clipboard the user had is back afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/BrowserDomainReader.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/DesktopCaptureEnvironment.h"
#include "app/capture/KeyTargetReader.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/executors/DesktopAIHandOff.h"
#include "app/executors/TransientPaste.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/GioDesktopAppLauncher.h"
#include "app/platform/linux/NoHapticPerformer.h"
#include "app/platform/linux/ProcMapsToolkits.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/SyntheticKeyLedger.h"
#include "app/platform/linux/X11Clipboard.h"
#include "app/platform/linux/XTestKeyboardPoster.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "tests/desktop/AIReceiverEntry.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/ClipboardReads.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

constexpr int waitLimitMs = 15000;

// The private data folder must be in place before GIO first reads the environment.
QTemporaryDir& dataFolder() {
    static QTemporaryDir folder;
    return folder;
}

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new rig::ApplicationEnvironment<QGuiApplication>(
        "test_desktop_ai_handoff",
        {.beforeStart = [] { qputenv("XDG_DATA_HOME", dataFolder().path().toUtf8()); },
         .afterStart = {},
         .beforeEnd = {}}));

bool spinUntil(const std::function<bool()>& condition, int limitMs = waitLimitMs) {
    return rig::spinUntil(condition, limitMs);
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class AIHandOffDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_TRUE(dataFolder().isValid());
        // As a screen reader would: the receiver's widgets go on the bus, where the rule reads its
        // focused field.
        rig::setAccessibilityEnabled(true);
        const QString applications = dataFolder().path() + "/applications";
        ASSERT_TRUE(QDir().mkpath(applications));
        output = dataFolder().path() + "/received.txt";
        ASSERT_TRUE(rig::writeAIReceiverEntry(
            applications + "/glimmet-ai-receiver.desktop",
            QStringLiteral("%1 %2").arg(QStringLiteral(GLIMMET_AI_RECEIVER), output)));
        // One start ahead loads the receiver's libraries, so that the start under test fits the
        // launch deadline on a busy machine too (without arguments it quits at once).
        QProcess::execute(QStringLiteral(GLIMMET_AI_RECEIVER), {});
        // The entries are read off this thread; until then every question is "not known yet".
        catalogue.prepare();
        ASSERT_TRUE(spinUntil([this] { return catalogue.lookup("").known; }));
    }
    void TearDown() override {
        // The receiver quits on Return; one left waiting is ended by its process id.
        for (const std::int32_t pid : started) {
            QProcess::execute(QStringLiteral("kill"), {QString::number(pid)});
        }
    }

    std::optional<ActionExecutionResult> handOffOnce(const AskAITargetConfig& target) {
        AppConfig config;
        config.clipboardProtectionEnabled = true;
        config.hapticFeedbackEnabled = false;
        const ActionExecutionRequest request{{}, {}, {}, config};
        std::optional<ActionExecutionResult> result;
        handOff.handOff("What is a lighthouse?", target, request, {},
                        [&](ActionExecutionResult r) { result = std::move(r); });
        spinUntil([&] { return result.has_value(); }, 30000);
        if (const auto front = workspace.frontmostApplication()) {
            started.push_back(front->pid);
        }
        return result;
    }

    QString output;
    std::vector<std::int32_t> started;
    XdgApplicationCatalogue catalogue{{dataFolder().path().toStdString()}};
    GioDesktopAppLauncher launcher;
    EwmhWorkspace workspace;
    std::shared_ptr<SyntheticKeyLedger> ledger = std::make_shared<SyntheticKeyLedger>();
    XTestKeyboardPoster keyboard{ledger};
    SyntheticKeyPoster keys{keyboard};
    X11Clipboard clipboard{X11Clipboard::Selection::clipboard};
    QtScheduler scheduler;
    NoHapticPerformer haptic;
    ThreadSerialQueue pasteboardQueue{"pasteboard"};
    ClipboardReader pasteboardReader{pasteboardQueue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler};
    AtspiAccessibility accessibility;
    ScreenHeightCache screen{[] { return std::optional<double>(1024); }};
    AtSpiSelectionReader reader{accessibility, workspace, screen, scheduler};
    ThreadSerialQueue domainQueue{"domain"};
    BrowserDomainReader domains{accessibility, scheduler, domainQueue, workspace.selfPID()};
    ProcMapsToolkits toolkits;
    DesktopCaptureEnvironment captureEnvironment{
        reader,
        domains,
        accessibility,
        catalogue,
        {.primaryOwnerPID = [] { return std::optional<std::int32_t>(); },
         .ownWindows = [] { return OwnWindows{}; },
         .mouseLocation = [] { return ScreenPoint{}; },
         .processFacts = [this](std::int32_t pid) { return toolkits.facts(pid); }}};
    ThreadSerialQueue busQueue{"bus"};
    KeyTargetReader keyTargets{captureEnvironment, busQueue, scheduler};
    // A loaded test machine can take longer than a person's desktop to start the receiver.
    DesktopAIHandOff handOff{{catalogue, launcher, workspace, keys, clipboard, transientPaste, scheduler,
                              haptic, keyTargets, std::chrono::seconds(20)}};
};

TEST_F(AIHandOffDesktopTest, ReceiverIsStartedGetsThePromptAndTheClipboardComesBack) {
    ASSERT_TRUE(clipboard.write({ClipboardItem{{"text/plain;charset=utf-8", "the user's clipboard"}}}));
    AskAITargetConfig target;
    target.name = "Receiver";
    target.launchMode = AskAILaunchMode::desktopApp;
    target.bundleIdentifier = "glimmet-ai-receiver";
    target.autoSubmit = true;
    ASSERT_TRUE(handOff.isDesktopAppInstalled(target.bundleIdentifier, ""));

    const auto result = handOffOnce(target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message(), "已唤醒 Receiver 并发送");
    EXPECT_TRUE(spinUntil([&] { return fileText(output) == QStringLiteral("What is a lighthouse?"); }))
        << fileText(output).toStdString();
    EXPECT_TRUE(spinUntil([&] { return rig::plainText(clipboard).value_or("") == "the user's clipboard"; }));
}

}  // namespace
}  // namespace glimmet
