#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

#include "app/capture/SelectionCoordinator.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeClipboardManagerProbe.h"
#include "app/platform/fake/FakeGlobalHotkeys.h"
#include "app/platform/fake/FakeInputEventTap.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using S = ClipboardSnapshotter;
using Level = MemoryLogRing::LogLevel;

constexpr std::int32_t coordEditorPID = 42;
constexpr std::int32_t coordXtermPID = 43;

// Answers the capture's questions from a script; the read takes `readTime` of virtual time.
class ScriptedEnvironment final : public CaptureEnvironment {
  public:
    explicit ScriptedEnvironment(VirtualScheduler& clock) : clock_(clock) {}

    AtSpiReadResult readSelection(const AtSpiReadRequest& request) override {
        requests.push_back(request);
        clock_.advance(readTime);
        if (!upcoming.empty()) {
            result = upcoming.front();
            upcoming.pop_front();
        }
        return result;
    }
    std::optional<std::string> browserDomain(const std::optional<std::string>&, std::int32_t,
                                             AppCompatMatrix::BrowserFamily) override {
        return domain;
    }
    bool canReachApplication(std::int32_t pid) override { return !unreachable.contains(pid); }
    std::optional<ProcessFacts> processFacts(std::int32_t pid) override {
        factsAsked.push_back(pid);
        if (unidentified.contains(pid)) {
            return std::nullopt;
        }
        ProcessFacts facts;
        facts.toolkits =
            claimingEverySelection.contains(pid) ? ProcessToolkits{.gtkOrQt = true} : keysToolkit;
        facts.toolkits.chromiumEngine = onChromium.contains(pid);
        if (const auto names = programNames.find(pid); names != programNames.end()) {
            facts.programNames = names->second;
        }
        return facts;
    }
    std::optional<bool> isCutMenuItemEnabled(std::int32_t pid) override {
        probedPIDs.push_back(pid);
        return cutEnabled;
    }
    std::optional<std::int32_t> primaryOwnerPID() override {
        if (onPrimaryOwnerAsked) {
            onPrimaryOwnerAsked();
        }
        return primaryOwner;
    }
    bool hasTerminalEntry(const std::optional<std::string>& bundleID) override {
        return bundleID && terminals.contains(*bundleID);
    }
    std::optional<std::string> pointerWindowIdentity(std::optional<ScreenPoint> at) override {
        pointerAskedAt.push_back(at);
        if (const auto found = at ? identityAt.find({at->x, at->y}) : identityAt.end();
            found != identityAt.end()) {
            return found->second;
        }
        return pointerIdentity;
    }
    void prepareApplication(std::int32_t pid) override { preparedPIDs.push_back(pid); }
    OwnWindows ownWindows() override { return own; }
    ScreenPoint mouseLocation() override { return mouse; }

    AtSpiReadResult result;
    // The answers of the next reads, each becoming `result` in turn.
    std::deque<AtSpiReadResult> upcoming;
    std::function<void()> onPrimaryOwnerAsked;
    std::optional<std::string> pointerIdentity;
    // The identity of the window at some points, where it is not `pointerIdentity`.
    std::map<std::pair<double, double>, std::string> identityAt;
    std::vector<std::optional<ScreenPoint>> pointerAskedAt;
    std::vector<std::int32_t> preparedPIDs;
    Scheduler::Duration readTime{0};
    std::optional<std::string> domain;
    std::set<std::int32_t> unreachable;
    // Programs on GTK or Qt.
    std::set<std::int32_t> claimingEverySelection;
    // The toolkit of every other program: its text takes the copy keys and claims no PRIMARY of its
    // own for a selection (as LibreOffice on its own X11 plugin).
    ProcessToolkits keysToolkit{.libreOffice = true};
    std::set<std::int32_t> onChromium;
    // Processes whose names and libraries cannot be read.
    std::set<std::int32_t> unidentified;
    std::map<std::int32_t, std::vector<std::string>> programNames;
    std::vector<std::int32_t> factsAsked;
    std::optional<bool> cutEnabled;
    std::optional<std::int32_t> primaryOwner;
    // Their desktop entries name them terminal emulators.
    std::set<std::string> terminals;
    OwnWindows own;
    ScreenPoint mouse{500, 300};
    std::vector<AtSpiReadRequest> requests;
    std::vector<std::int32_t> probedPIDs;

  private:
    VirtualScheduler& clock_;
};

class ScriptedSpellChecker final : public SpellChecker {
  public:
    bool isMisspelledWord(const std::string& text) override { return guesses.contains(text); }
    std::vector<std::string> suggestions(const std::string& word) override {
        checked.push_back(word);
        const auto found = guesses.find(word);
        return found == guesses.end() ? std::vector<std::string>{} : found->second;
    }
    std::map<std::string, std::vector<std::string>> guesses;
    std::vector<std::string> checked;
};

class ScriptedDictionary final : public DictionaryLookup {
  public:
    ServerState serverState() override { return ServerState::running; }
    bool hasDefinition(const std::string& text) override {
        looked.push_back(text);
        return defined.contains(text);
    }
    std::optional<std::string> definition(const std::string& text) override {
        return defined.contains(text) ? std::optional<std::string>("a definition") : std::nullopt;
    }
    std::set<std::string> defined;
    std::vector<std::string> looked;
};

AtSpiReadResult coordTextRead(std::string text, bool editable = false) {
    AtSpiReadResult result;
    result.text = std::move(text);
    result.isEditable = editable;
    result.isHitTargetEditable = editable;
    result.isFocusDescribed = true;
    result.isFocusText = true;
    result.pid = coordEditorPID;
    result.bundleID = "org.example.editor";
    result.appName = "Editor";
    result.selectionRect = SelectionRect{10, 20, 30, 18};
    return result;
}

AtSpiReadResult coordEmptyRead(std::int32_t pid = coordEditorPID,
                               std::string bundleID = "org.example.editor") {
    AtSpiReadResult result;
    result.pid = pid;
    result.bundleID = std::move(bundleID);
    // The bus named the focused text field and gave no selection, without telling it shows none.
    result.isFocusDescribed = true;
    result.isFocusText = true;
    return result;
}

// What Firefox's bus gives for a selection, as process 44.
AtSpiReadResult coordBrowserRead(std::string text) {
    auto read = coordTextRead(std::move(text));
    read.pid = std::int32_t{44};
    read.bundleID = "org.mozilla.firefox";
    read.appName = "Firefox";
    return read;
}

TriggerEvent coordDrag(ScreenPoint start, ScreenPoint end, MouseDownChangeCounts counts = {1, 1}) {
    return TriggerEvent{TriggerEvent::DragSelection{start, end, counts}};
}

TriggerEvent coordClicks(ScreenPoint point, std::int64_t count, MouseDownChangeCounts counts = {1, 1}) {
    return TriggerEvent{TriggerEvent::MultiClick{point, count, counts}};
}

class SelectionCoordinatorTest : public ::testing::Test {
  protected:
    SelectionCoordinatorTest() {
        workspace.addApplication(coordEditorPID, "org.example.editor", "Editor");
        workspace.addApplication(coordXtermPID, "xterm", "XTerm");
        workspace.frontmostPID = coordEditorPID;
        clipboard.items = {{{S::stringType, "user clipboard"}}};
        primary.items = {};
        coordinator.onSelectionCaptured = [this](const SelectionContext& c) { captured.push_back(c); };
        coordinator.onPaletteSelectionCaptured = [this](const std::optional<SelectionContext>& c,
                                                        const std::optional<RunningApplication>& app) {
            palette.emplace_back(c, app);
        };
        coordinator.onContextEnriched = [this](const SelectionContext& c) { enriched.push_back(c); };
        coordinator.onSelectionWithdrawn = [this](const Uuid& id) { withdrawn.push_back(id); };
        coordinator.onDismissRequested = [this](DismissReason r) { dismissals.push_back(r); };
        coordinator.onClipboardRestoreRecorded = [this](bool ok) { restores.push_back(ok); };
        coordinator.onFrontmostAppChanged = [this](const std::optional<std::string>& id,
                                                   const std::optional<std::string>&) {
            frontmost.push_back(id.value_or(""));
        };
    }

    // Runs what is due, letting virtual time pass while nothing is (a gesture's program may claim
    // PRIMARY for a while after the trigger).
    void settle() {
        int idle = 0;
        // Long enough for every wait of a capture: the one for a PRIMARY claim, and the one for a
        // browser's bus to show the selection it claimed PRIMARY for.
        const int idleLimit = static_cast<int>(std::max(SelectionCoordinator::primaryClaimWait,
                                                        SelectionCoordinator::busCatchUpWait)
                                                   .count()) +
                              200;
        for (int i = 0; i < idleLimit * 2; ++i) {
            const bool ran = captureQueue.pendingCount() + enrichmentQueue.pendingCount() > 0;
            captureQueue.runAll();
            enrichmentQueue.runAll();
            scheduler.runPosted();
            if (!ran && captureQueue.pendingCount() == 0 && enrichmentQueue.pendingCount() == 0) {
                scheduler.advance(milliseconds(1));
                if (captureQueue.pendingCount() == 0 && enrichmentQueue.pendingCount() == 0) {
                    ++idle;
                    if (idle > idleLimit) {
                        return;
                    }
                }
            }
        }
    }
    void settleFor(milliseconds span) {
        for (auto t = milliseconds(0); t < span; t += milliseconds(1)) {
            captureQueue.runAll();
            enrichmentQueue.runAll();
            scheduler.runPosted();
            scheduler.advance(milliseconds(1));
        }
        captureQueue.runAll();
        enrichmentQueue.runAll();
        scheduler.runPosted();
    }
    void gesture(const TriggerEvent& event) { monitor.onTrigger(event); }
    // A plain click, its release told on a later turn.
    void plainClick(ScreenPoint at) {
        leftButton(true, 1, at);
        leftButton(false, 1, at);
        scheduler.runPosted();
    }
    // The editor comes to the front, its focused text editable and showing no selection.
    void editorInFrontShowingNoSelection() {
        workspace.frontmostPID = coordEditorPID;
        environment.result = coordEmptyRead();
        environment.result.isEditable = true;
        environment.result.focusShowsNoSelection = true;
    }
    // The left button at one place, as the input tap reports it.
    void leftButton(bool down, std::int64_t clicks, ScreenPoint at = {40, 40}) {
        InputEvent event;
        event.kind = down ? InputEvent::Kind::leftMouseDown : InputEvent::Kind::leftMouseUp;
        event.location = at;
        event.clickState = down ? clicks : 0;
        event.seenAt = scheduler.now();
        tap.main(event);
    }
    std::vector<std::string> messages(std::optional<Level> level = std::nullopt) const {
        std::vector<std::string> out;
        for (const auto& entry : logRing.entries()) {
            if (!level || entry.level == *level) {
                out.push_back(entry.message);
            }
        }
        return out;
    }
    bool logged(const std::string& line) const {
        const auto all = messages();
        return std::ranges::find(all, line) != all.end();
    }
    // Some line holds `part` (when it is not empty), and none holds `secret`.
    void expectLinesWith(const std::string& part, const std::string& secret) const {
        const auto all = messages();
        if (!part.empty()) {
            EXPECT_TRUE(std::ranges::any_of(all, [&](const std::string& m) {
                return m.find(part) != std::string::npos;
            })) << part;
        }
        for (const auto& message : all) {
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
    }

    AppConfig config;
    VirtualScheduler scheduler;
    FakeInputEventTap tap;
    FakeClipboard clipboard;
    FakeClipboard primary;
    ScreenHeightCache screenHeight{[] { return std::optional<double>(900); }};
    EventMonitor monitor{tap, scheduler, clipboard, primary, screenHeight};
    FakeGlobalHotkeys globalHotkeys;
    HotkeyManager hotkeys{globalHotkeys, scheduler};
    FakeWorkspace workspace;
    FakeKeyboardPoster keyboard;
    SyntheticKeyPoster keys{keyboard};
    InlineSerialQueue readQueue;
    ClipboardReader reader{readQueue, scheduler};
    S snapshotter{clipboard, keys, scheduler, reader};
    ScriptedEnvironment environment{scheduler};
    ScriptedSpellChecker spelling;
    ScriptedDictionary dictionary;
    ManualSerialQueue captureQueue;
    ManualSerialQueue enrichmentQueue;
    MemoryLogRing logRing{500};
    FakeClipboardManagerProbe clipboardManagers;
    InlineSerialQueue clipboardManagerQueue;
    ClipboardManagerRule clipboardManagerRule{clipboardManagers, clipboardManagerQueue, scheduler};
    SelectionCoordinator coordinator{
        {monitor, hotkeys, workspace, clipboard, primary, snapshotter, reader, environment, spelling,
         dictionary, scheduler, captureQueue, enrichmentQueue, screenHeight, "/home/someone", nullptr,
         &clipboardManagerRule},
        [this] { return config; },
        logRing};
    std::vector<SelectionContext> captured;
    std::vector<std::pair<std::optional<SelectionContext>, std::optional<RunningApplication>>> palette;
    std::vector<SelectionContext> enriched;
    std::vector<Uuid> withdrawn;
    std::vector<DismissReason> dismissals;
    std::vector<bool> restores;
    std::vector<std::string> frontmost;
    std::vector<std::unique_ptr<ScheduledCall>> appWrites;
};

TEST_F(SelectionCoordinatorTest, ApplyConfigFollowsTheModeAndLogsAsStored) {
    config.dragThresholdPoints = 4.9;
    config.debounceMilliseconds = 20;
    coordinator.start();
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_DOUBLE_EQ(monitor.dragThreshold, 4.9);
    EXPECT_TRUE(logged("Selection coordinator started"));
    EXPECT_TRUE(logged("Event monitor active (threshold: 4pt, debounce: 20ms)"));
    EXPECT_TRUE(logged("Global hotkey registered (Ctrl+Alt+Space)"));
    EXPECT_TRUE(logged("Command Palette hotkey registered (Ctrl+Alt+C)"));
    EXPECT_EQ(frontmost, std::vector<std::string>{"org.example.editor"});

    config.triggerMode = TriggerMode::hotkeyOnly;
    coordinator.applyConfig(config);
    EXPECT_FALSE(monitor.watchesGestures());
    EXPECT_TRUE(monitor.isRunning()) << "clicks and keys still close what the hotkey opens";
    EXPECT_TRUE(logged("Event monitor stopped (mode: hotkeyOnly, autoPopup: true)"));
    EXPECT_TRUE(hotkeys.currentConfig() && hotkeys.currentPaletteConfig());

    config.triggerMode = TriggerMode::auto_;
    config.autoPopupEnabled = false;
    coordinator.applyConfig(config);
    EXPECT_FALSE(monitor.watchesGestures());
    EXPECT_TRUE(monitor.isRunning());
    config.autoPopupEnabled = true;

    config.triggerMode = TriggerMode::paused;
    coordinator.applyConfig(config);
    EXPECT_TRUE(logged("Global hotkeys unregistered (paused)"));
    EXPECT_FALSE(hotkeys.currentConfig());
    EXPECT_FALSE(monitor.isRunning()) << "paused: nothing is watched while nothing shows";
    coordinator.setFloatingPanelVisible(true);
    EXPECT_TRUE(monitor.isRunning() && !monitor.watchesGestures()) << "a panel shown while paused";
    coordinator.setFloatingPanelVisible(false);
    EXPECT_FALSE(monitor.isRunning());
    const auto before = messages().size();
    coordinator.applyConfig(config);
    EXPECT_EQ(messages().size(), before) << "nothing left to unregister, nothing logged";

    config.triggerMode = TriggerMode::auto_;
    config.dragThresholdPoints = 1.0;
    config.paletteHotkey = config.hotkey;
    coordinator.applyConfig(config);
    EXPECT_DOUBLE_EQ(monitor.dragThreshold, 2.0);
    EXPECT_TRUE(logged("Event monitor active (threshold: 1pt, debounce: 20ms)"));
    EXPECT_FALSE(hotkeys.currentPaletteConfig()) << "a palette hotkey equal to the main one is never bound";

    config.paletteHotkey = HotkeyConfig::defaultPaletteHotkey();
    coordinator.applyConfig(config);
    EXPECT_TRUE(hotkeys.currentPaletteConfig());

    coordinator.start();
    EXPECT_EQ(std::ranges::count(messages(), std::string("Selection coordinator started")), 1);
    coordinator.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(logged("Selection coordinator stopped"));
}

// The log names keys as a Linux keyboard does, whatever glyph label the settings file stores.
TEST_F(SelectionCoordinatorTest, HotkeyLinesNameTheKeysNotTheStoredGlyphs) {
    config.hotkey = {40, 256 | 512, "⌘⇧K"};
    config.paletteHotkey = {5, 256 | 2048, "⌥⌘G"};
    coordinator.start();
    EXPECT_TRUE(logged("Global hotkey registered (Ctrl+Shift+K)"));
    EXPECT_TRUE(logged("Command Palette hotkey registered (Ctrl+Alt+G)"));
    for (const std::string& line : messages()) {
        for (const char* glyph : {"⌘", "⌥", "⌃", "⇧"}) {
            EXPECT_EQ(line.find(glyph), std::string::npos) << line;
        }
    }
}

TEST_F(SelectionCoordinatorTest, ARefusedRegistrationIsReportedUntilTheHotkeyIsBoundOrNoneIsDue) {
    // A settings file that stored Alt+Space, which the window manager holds.
    config.hotkey = HotkeyConfig::defaultOptionSpace();
    globalHotkeys.taken.insert({49, 2048});
    coordinator.start();
    EXPECT_TRUE(coordinator.hotkeyRefused());
    EXPECT_FALSE(coordinator.paletteHotkeyRefused());
    EXPECT_TRUE(logged("Failed to register global hotkey (Alt+Space)"));

    config.paletteHotkey = {49, 2048, "⌥ Space"};
    globalHotkeys.taken.insert({8, 2304});
    coordinator.applyConfig(config);
    EXPECT_FALSE(coordinator.paletteHotkeyRefused()) << "the palette shares the main hotkey: nothing to bind";

    config.paletteHotkey = HotkeyConfig::defaultPaletteHotkey();
    coordinator.applyConfig(config);
    EXPECT_TRUE(coordinator.paletteHotkeyRefused());

    config.hotkey = {40, 2048 | 256, "⌥⌘K"};
    coordinator.applyConfig(config);
    EXPECT_FALSE(coordinator.hotkeyRefused());

    config.triggerMode = TriggerMode::paused;
    coordinator.applyConfig(config);
    EXPECT_FALSE(coordinator.hotkeyRefused());
    EXPECT_FALSE(coordinator.paletteHotkeyRefused()) << "paused: no registration is due";
}

TEST_F(SelectionCoordinatorTest, AnchorsAtScreenHeight900) {
    struct Case {
        SelectionRect actual;
        SelectionRect expected;
    };
    // A line of 18 points may lie anywhere around each point: the anchor reaches a line beyond.
    const Case cases[] = {
        {SelectionCoordinator::dragAnchor({100, 200}, {160, 205}, 900), {100, 677, 60, 41}},
        {SelectionCoordinator::dragAnchor({100, 200}, {100, 230}, 900), {100, 652, 2, 66}},
        {SelectionCoordinator::dragAnchor({100, 210}, {100, 200}, 900), {100, 672, 2, 46}},
        {SelectionCoordinator::clickAnchor({300, 400}, 900), {299, 482, 2, 36}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(SelectionCoordinatorTest, AnAccessibilityCaptureIsDeliveredWithItsLines) {
    coordinator.start();
    environment.result = coordTextRead("e\u0301👍🏽ab");
    environment.readTime = microseconds(12340);
    gesture(coordDrag({100, 200}, {160, 205}));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    const auto& context = captured[0];
    EXPECT_EQ(context.text, "e\u0301👍🏽ab");
    EXPECT_EQ(context.captureChannel, SelectionCaptureChannel::accessibility);
    EXPECT_EQ(context.selectionRect, (SelectionRect{10, 20, 30, 18}));
    EXPECT_EQ(context.mouseLocation, (SelectionRect{100, 677, 60, 41}));
    EXPECT_EQ(context.sourcePID, coordEditorPID);
    EXPECT_DOUBLE_EQ(context.captureLatencyMs, 12.34);
    EXPECT_TRUE(logged("Captured 4 chars from Editor via accessibility in 12.3ms"));
    EXPECT_TRUE(
        logged("Capture timings (Editor, accessibility): axMs=12.34 pbMs=0.00 analyzeMs=0.00 totalMs=12.34"));
    for (const auto& line : messages()) {
        EXPECT_EQ(line.find("👍"), std::string::npos) << "selected text never reaches the log";
    }
    ASSERT_EQ(environment.requests.size(), 1u);
    EXPECT_EQ(environment.requests[0].mouseScreenPointAX, (AtSpiPoint{100, 200}));
    EXPECT_EQ(environment.requests[0].secondaryMousePointAX, (AtSpiPoint{160, 205}));
    EXPECT_TRUE(keyboard.posted.empty());
}

TEST_F(SelectionCoordinatorTest, TheAccessibilityReadIsUnderWayBeforeTheClipboardsAreAsked) {
    // Each question about a clipboard waits for the X server, busiest right after the release: the
    // read of the bus must not wait behind them.
    coordinator.start();
    environment.result = coordTextRead("words", true);
    std::vector<std::size_t> readsQueued;
    const auto asked = [&] { readsQueued.push_back(captureQueue.pendingCount()); };
    clipboard.onChangeCount = asked;
    primary.onChangeCount = asked;
    environment.onPrimaryOwnerAsked = asked;
    const struct {
        const char* what;
        bool claimedAlready;
    } cases[] = {{"PRIMARY taken during the drag", true}, {"PRIMARY still to be taken", false}};
    for (const auto& c : cases) {
        readsQueued.clear();
        captured.clear();
        const MouseDownChangeCounts atPress{clipboard.count, primary.count - (c.claimedAlready ? 1 : 0)};
        primary.items = {{{S::stringType, "words"}}};
        gesture(coordDrag({100, 200}, {160, 205}, atPress));
        ASSERT_FALSE(readsQueued.empty()) << c.what;
        for (const auto queued : readsQueued) {
            EXPECT_EQ(queued, 1u) << c.what;
        }
        clipboard.onChangeCount = {};
        primary.onChangeCount = {};
        environment.onPrimaryOwnerAsked = {};
        if (!c.claimedAlready) {
            primary.replaceByOther({{{S::stringType, "words"}}});
        }
        settle();
        ASSERT_EQ(captured.size(), 1u) << c.what;
        EXPECT_EQ(captured[0].text, "words") << c.what;
        clipboard.onChangeCount = asked;
        primary.onChangeCount = asked;
        environment.onPrimaryOwnerAsked = asked;
    }
}

TEST_F(SelectionCoordinatorTest, ChecksPerSource) {
    coordinator.start();
    // Gestures are refused in hotkey-only mode; explicit requests are not.
    config.triggerMode = TriggerMode::hotkeyOnly;
    environment.result = coordTextRead("word");
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    EXPECT_TRUE(captured.empty());
    coordinator.triggerManualCapture();
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].captureChannel, SelectionCaptureChannel::manual);
    EXPECT_EQ(captured[0].mouseLocation, (SelectionRect{499, 282, 2, 36}));

    // This program's key window: manual silent, palette told with the previous application.
    config.triggerMode = TriggerMode::auto_;
    environment.own.hasKeyWindow = true;
    coordinator.triggerManualCapture();
    coordinator.triggerPaletteCapture();
    settle();
    EXPECT_EQ(captured.size(), 1u);
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_FALSE(palette[0].first);
    EXPECT_EQ(palette[0].second->pid, coordEditorPID);
    environment.own.hasKeyWindow = false;

    // The user's rules silence gestures only; secure fields silence everything.
    environment.result = coordTextRead("word");
    environment.result.isProtectedOrExcluded = true;
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    EXPECT_TRUE(logged("Auto trigger excluded by app rules (org.example.editor)"));
    environment.result = coordTextRead("secret");
    environment.result.isSecureField = true;
    coordinator.triggerPaletteCapture();
    settle();
    EXPECT_TRUE(logged("Capture silenced in secure field (Editor)"));
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_FALSE(palette[1].first);
    EXPECT_EQ(captured.size(), 1u);

    environment.result = coordTextRead("word");
    coordinator.triggerPaletteCapture();
    settle();
    ASSERT_EQ(palette.size(), 3u);
    ASSERT_TRUE(palette[2].first);
    EXPECT_EQ(palette[2].first->captureChannel, SelectionCaptureChannel::manual);
}

TEST_F(SelectionCoordinatorTest, ActivationDropsAllButMouseCaptures) {
    coordinator.start();
    environment.result = coordTextRead("word");
    gesture(coordDrag({1, 1}, {50, 1}));
    workspace.bringToFront(coordEditorPID);
    settle();
    EXPECT_EQ(captured.size(), 1u) << "the click that activated the editor started this capture";

    coordinator.triggerManualCapture();
    workspace.bringToFront(coordXtermPID);
    settle();
    EXPECT_EQ(captured.size(), 1u);

    // This program's own window taking the focus, or none between two windows, is no switch: the
    // palette's capture goes on and the palette opens with the selection.
    coordinator.triggerPaletteCapture();
    workspace.bringToFront(workspace.selfPID());
    workspace.bringToFront(std::nullopt);
    settle();
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_TRUE(palette[0].first);

    // While the capsule shows the editor's selection, activating the editor keeps it.
    coordinator.setPanelVisibleProvider([] { return true; });
    workspace.bringToFront(coordEditorPID);
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    ASSERT_EQ(captured.size(), 2u);
    workspace.bringToFront(coordEditorPID);
    EXPECT_TRUE(dismissals.empty());
    workspace.bringToFront(coordXtermPID);
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::outsideClick});
}

// A palette entry closes the palette, gives the focus back to the editor and opens its bubble: the
// editor coming back to the front is no switch away from the selection the bubble answers.
TEST_F(SelectionCoordinatorTest, TheBubbleAPaletteEntryOpensStaysAsItsApplicationComesBack) {
    coordinator.start();
    bool visible = false;
    coordinator.setPanelVisibleProvider([&] { return visible; });
    workspace.bringToFront(coordEditorPID);
    environment.result = coordTextRead("word");
    coordinator.triggerPaletteCapture();
    settle();
    ASSERT_EQ(palette.size(), 1u);
    ASSERT_TRUE(palette[0].first);
    visible = true;
    coordinator.setFloatingPanelVisible(true);  // the palette
    visible = false;
    coordinator.setFloatingPanelVisible(false);  // closed by its entry
    visible = true;
    coordinator.setFloatingPanelVisible(true);  // the entry's bubble

    workspace.bringToFront(coordEditorPID);
    EXPECT_TRUE(dismissals.empty());
    workspace.bringToFront(coordXtermPID);
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::outsideClick});
}

// The owner hears of a left press before the gesture's release, to ready the capsule meanwhile.
TEST_F(SelectionCoordinatorTest, ALeftPressReachesTheOwnerAsAGestureBeginning) {
    int began = 0;
    coordinator.onGestureBegan = [&] { ++began; };
    coordinator.start();
    ASSERT_TRUE(monitor.isRunning());
    InputEvent press;
    press.kind = InputEvent::Kind::leftMouseDown;
    press.location = {40, 40};
    press.clickState = 1;
    tap.main(press);
    scheduler.runPosted();
    EXPECT_EQ(began, 1);
}

// A double click's capture reads while the wait for a third click runs and shows the moment the
// wait ends; a third click within the wait drops it for the triple click's own.
TEST_F(SelectionCoordinatorTest, ADoubleClickIsReadDuringItsWaitAndShownAsTheWaitEnds) {
    coordinator.start();
    scheduler.advance(std::chrono::seconds(1));
    environment.result = coordTextRead("word");
    environment.readTime = milliseconds(5);
    const auto button = [this](bool down, std::int64_t clicks) { leftButton(down, clicks); };
    button(true, 2);
    button(false, 2);
    scheduler.runPosted();
    ASSERT_EQ(captureQueue.pendingCount(), 1u) << "the read begins during the wait";
    captureQueue.runAll();
    scheduler.runPosted();
    EXPECT_TRUE(captured.empty()) << "nothing shows before the wait is over";
    scheduler.advance(milliseconds(10));
    EXPECT_TRUE(captured.empty());
    scheduler.advance(milliseconds(1));  // 16 ms after the release
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "word");
    EXPECT_EQ(environment.requests.size(), 1u);
    EXPECT_EQ(captured[0].captureLatencyMs, 0.0) << "nothing left to wait for once the trigger fired";
    const auto lines = messages();
    const auto timings = std::ranges::find_if(
        lines, [](const std::string& line) { return line.starts_with("Gesture timings: "); });
    ASSERT_NE(timings, lines.end());
    EXPECT_TRUE(timings->ends_with(" startedMs=0.00 firedMs=16.00 capturedMs=16.00")) << *timings;

    captured.clear();
    scheduler.advance(milliseconds(600));
    button(true, 2);
    button(false, 2);
    scheduler.runPosted();
    captureQueue.runAll();
    environment.result = coordTextRead("the whole line");
    button(true, 3);  // within the wait
    scheduler.runPosted();
    scheduler.advance(milliseconds(20));
    EXPECT_TRUE(captured.empty()) << "the double click's capture went with its trigger";
    button(false, 3);
    scheduler.runPosted();
    captureQueue.runAll();
    scheduler.advance(milliseconds(16));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "the whole line");
    EXPECT_EQ(environment.requests.size(), 3u);
}

// A double click's enrichment runs while the wait for a third click runs: what it found by the
// wait's end shows with the capsule, which then needs no second plan; what it finds later comes as
// an enriched copy, once; a third click within the wait drops it with the double click's capture.
TEST_F(SelectionCoordinatorTest, ADoubleClicksEnrichmentRunsDuringItsWait) {
    coordinator.start();
    scheduler.advance(std::chrono::seconds(1));
    spelling.guesses = {{"wrod", {"word", "wood", "wrid", "rod"}}};
    const std::vector<std::string> shown{"word", "wood", "wrid"};
    environment.readTime = milliseconds(5);
    const auto button = [this](bool down, std::int64_t clicks) {
        leftButton(down, clicks);
        scheduler.runPosted();
    };
    // A double click in an editable field, read while the wait runs.
    const auto doubleClick = [&] {
        captured.clear();
        enriched.clear();
        scheduler.advance(milliseconds(600));
        environment.result = coordTextRead("wrod", true);
        button(true, 2);
        primary.replaceByOther({{{S::stringType, "wrod"}}});
        button(false, 2);
        captureQueue.runAll();
        scheduler.runPosted();
    };
    for (const bool inTime : {true, false}) {
        SCOPED_TRACE(inTime ? "found within the wait" : "found after it");
        doubleClick();
        ASSERT_TRUE(captured.empty());
        ASSERT_EQ(enrichmentQueue.pendingCount(), 1u) << "the enrichment waited for the trigger";
        if (inTime) {
            enrichmentQueue.runAll();
            scheduler.runPosted();
            EXPECT_TRUE(enriched.empty());
        }
        scheduler.advance(milliseconds(16));
        ASSERT_EQ(captured.size(), 1u);
        if (inTime) {
            EXPECT_EQ(captured[0].spellingSuggestions, shown);
        } else {
            EXPECT_TRUE(captured[0].spellingSuggestions.empty());
        }
        settle();
        if (inTime) {
            EXPECT_TRUE(enriched.empty()) << "a second plan for what the first already had";
        } else {
            ASSERT_EQ(enriched.size(), 1u);
            EXPECT_EQ(enriched[0].id, captured[0].id);
            EXPECT_EQ(enriched[0].spellingSuggestions, shown);
        }
    }

    doubleClick();
    ASSERT_EQ(enrichmentQueue.pendingCount(), 1u);
    environment.result = coordTextRead("a whole line", true);
    button(true, 3);  // within the wait
    enrichmentQueue.runAll();
    scheduler.runPosted();
    button(false, 3);
    primary.replaceByOther({{{S::stringType, "a whole line"}}});
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "a whole line");
    EXPECT_TRUE(captured[0].spellingSuggestions.empty()) << "the double click's enrichment reached the line";
    EXPECT_TRUE(enriched.empty());
}

// The key that opened the capsule must not close it again as typing would.
TEST_F(SelectionCoordinatorTest, APressOfABoundHotkeyIsNoTypingButOtherKeysAre) {
    coordinator.start();
    ASSERT_TRUE(monitor.isRunning());
    coordinator.setPanelVisibleProvider([] { return true; });
    const auto press = [this](std::uint16_t keyCode, std::uint64_t flags) {
        InputEvent event;
        event.kind = InputEvent::Kind::keyDown;
        event.keyCode = keyCode;
        event.flags = flags;
        tap.main(event);
        scheduler.runPosted();
    };
    press(49, InputEvent::optionFlag | InputEvent::commandFlag);  // Ctrl+Alt+Space, the trigger
    press(8, InputEvent::optionFlag | InputEvent::commandFlag);   // Ctrl+Alt+C, the palette
    EXPECT_TRUE(dismissals.empty());
    press(0, 0);  // "a"
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::keyDown});

    // A hotkey the desktop refused is bound to nothing: its press is typing like any other.
    dismissals.clear();
    globalHotkeys.taken.insert({49, 2048});
    config.hotkey = {49, 2048, "⌥ Space"};
    coordinator.stop();
    coordinator.start();
    coordinator.setPanelVisibleProvider([] { return true; });
    press(49, InputEvent::optionFlag);
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::keyDown});
}

TEST_F(SelectionCoordinatorTest, OnlyAnotherApplicationTakingTheFocusClosesThePanels) {
    // The command palette activates this program as it opens.
    coordinator.start();
    coordinator.setPanelVisibleProvider([] { return true; });
    workspace.addApplication(workspace.self, "app.harbisle.glimmet", "Glimmet");
    workspace.bringToFront(workspace.self);
    EXPECT_TRUE(dismissals.empty());
    // X11 has no active window for a moment while the focus moves.
    workspace.bringToFront(std::nullopt);
    EXPECT_TRUE(dismissals.empty());
    workspace.bringToFront(coordXtermPID);
    EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::outsideClick});
}

// An owner that tells the two apart hears of the front changing, not of a click: no input of the
// person's closed the panels.
TEST_F(SelectionCoordinatorTest, AnOwnerThatAsksHearsOfTheFrontChangingRatherThanOfAClick) {
    int frontChanges = 0;
    coordinator.onAnotherApplicationInFront = [&] { ++frontChanges; };
    coordinator.start();
    coordinator.setPanelVisibleProvider([] { return true; });
    workspace.addApplication(workspace.self, "app.harbisle.glimmet", "Glimmet");
    workspace.bringToFront(workspace.self);
    workspace.bringToFront(std::nullopt);
    EXPECT_EQ(frontChanges, 0);
    workspace.bringToFront(coordXtermPID);
    EXPECT_EQ(frontChanges, 1);
    EXPECT_TRUE(dismissals.empty());
}

TEST_F(SelectionCoordinatorTest, ClipboardTextOf2048CharactersIsAnalysedOnTheMainThread) {
    coordinator.start();
    for (const std::size_t length : {std::size_t{2048}, std::size_t{2049}}) {
        environment.result = coordEmptyRead();
        clipboard.replaceByOther({{{S::stringType, std::string(length, 'x')}}});
        // PRIMARY was claimed too, without text.
        gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count - 1, primary.count - 1}));
        scheduler.runPosted();
        ASSERT_TRUE(captureQueue.runNext()) << "the read";
        scheduler.runPosted();
        EXPECT_EQ(captureQueue.pendingCount(), length > 2048 ? 1u : 0u) << length;
        settle();
    }
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].text.size(), 2049u);
    EXPECT_EQ(captured[1].captureChannel, SelectionCaptureChannel::copyFallback);
    EXPECT_TRUE(captured[1].hasClipboardText);
}

TEST_F(SelectionCoordinatorTest, TheCaptureLineCountsEveryCharacterOfTextsPastTheScanLimitToo) {
    coordinator.start();
    // "é" as e and a combining accent: two scalars, three bytes, one character.
    for (const std::size_t length : {std::size_t{7}, std::size_t{2049}, std::size_t{60000}}) {
        SCOPED_TRACE(length);
        environment.result = coordEmptyRead();
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += i % 2 == 0 ? "x" : "e\u0301";
        }
        clipboard.replaceByOther({{{S::stringType, text}}});
        gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count - 1, primary.count - 1}));
        settle();
        const auto all = messages(Level::info);
        EXPECT_TRUE(std::ranges::any_of(all, [&](const std::string& line) {
            return line.starts_with("Captured " + std::to_string(length) + " chars from ");
        }));
    }
}

TEST_F(SelectionCoordinatorTest, ACoordinatorGoneWhileALongTextIsReadOrAnalysedLeavesItsJobsHarmless) {
    // A text past the analysis limit and the scan limit: the read, the analysis and the whole count
    // each run on the capture queue, and the coordinator may go (the program quits) while any of
    // them is under way.
    std::string text;
    for (int i = 0; i < 30000; ++i) {
        text += "x e\u0301";
    }
    const struct {
        const char* while_;
        std::size_t jobsBefore;
        std::size_t delivered;
    } cases[] = {
        {"the bus read", 0, 0},
        {"the analysis", 1, 0},
        {"the count for the log", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.while_);
        std::vector<SelectionContext> delivered;
        auto gone = std::make_unique<SelectionCoordinator>(
            SelectionCoordinator::Services{monitor, hotkeys, workspace, clipboard, primary, snapshotter,
                                           reader, environment, spelling, dictionary, scheduler, captureQueue,
                                           enrichmentQueue, screenHeight, "/home/someone", nullptr,
                                           &clipboardManagerRule},
            [this] { return config; }, logRing);
        gone->onSelectionCaptured = [&](const SelectionContext& context) { delivered.push_back(context); };
        gone->start();
        environment.result = coordEmptyRead();
        clipboard.replaceByOther({{{S::stringType, text}}});
        const auto lines = messages(Level::info).size();
        gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count - 1, primary.count - 1}));
        scheduler.runPosted();
        for (std::size_t job = 0; job < c.jobsBefore; ++job) {
            ASSERT_TRUE(captureQueue.runNext());
            scheduler.runPosted();
        }
        ASSERT_EQ(captureQueue.pendingCount(), 1u) << "a job under way";
        gone.reset();
        settle();
        EXPECT_EQ(delivered.size(), c.delivered);
        // No line of a capture whose coordinator is gone.
        EXPECT_EQ(messages(Level::info).size(), lines);
        EXPECT_EQ(captureQueue.pendingCount(), 0u);
    }
}

// The event monitor and the hotkeys outlive a coordinator: what they hear after it went, a
// double click's wait that ends after it among them, reaches nothing of it.
TEST_F(SelectionCoordinatorTest, InputAfterACoordinatorIsGoneReachesNothingOfIt) {
    auto gone = std::make_unique<SelectionCoordinator>(
        SelectionCoordinator::Services{monitor, hotkeys, workspace, clipboard, primary, snapshotter, reader,
                                       environment, spelling, dictionary, scheduler, captureQueue,
                                       enrichmentQueue, screenHeight, "/home/someone", nullptr,
                                       &clipboardManagerRule},
        [this] { return config; }, logRing);
    int heard = 0;
    gone->onSelectionCaptured = [&](const SelectionContext&) { ++heard; };
    gone->onPaletteSelectionCaptured = [&](const auto&, const auto&) { ++heard; };
    gone->onGestureBegan = [&] { ++heard; };
    gone->onDismissRequested = [&](DismissReason) { ++heard; };
    gone->start();
    scheduler.advance(std::chrono::seconds(1));
    environment.result = coordTextRead("word");
    const auto input = [this] {
        scheduler.advance(milliseconds(600));
        leftButton(true, 2);
        leftButton(false, 2);
        scheduler.runPosted();
        globalHotkeys.press(49, 256 | 2048);  // the trigger
        globalHotkeys.press(8, 256 | 2048);   // the palette
        scheduler.runPosted();
    };
    input();
    settle();
    ASSERT_GT(heard, 0) << "heard while it is there";

    scheduler.advance(milliseconds(600));
    leftButton(true, 2);
    leftButton(false, 2);
    scheduler.runPosted();
    ASSERT_TRUE(monitor.isRunning());
    gone.reset();  // during the double click's wait
    heard = 0;
    input();
    settle();
    EXPECT_EQ(heard, 0);
}

TEST_F(SelectionCoordinatorTest, AnEmptyEditableFieldGetsThePasteOnlyPlanOnADoubleClickOnly) {
    coordinator.start();
    environment.result = coordEmptyRead();
    environment.result.isEditable = true;
    environment.result.isHitTargetEditable = true;
    environment.result.isConfirmedEmptyEditable = true;
    gesture(coordClicks({300, 400}, 2));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "");
    EXPECT_EQ(captured[0].captureChannel, SelectionCaptureChannel::emptyEditable);
    EXPECT_TRUE(captured[0].hasClipboardText);
    EXPECT_EQ(captured[0].selectionRect, (SelectionRect{299, 482, 2, 36}));
    EXPECT_TRUE(enriched.empty());

    gesture(coordClicks({300, 400}, 3));
    settleFor(milliseconds(400));
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(SelectionCoordinatorTest, AStaleSimulatedCopyDeliversNothingButRestoresTheClipboard) {
    coordinator.start();
    environment.result = coordEmptyRead();
    keyboard.onPost = [this](std::uint32_t, std::uint32_t) {
        appWrites.push_back(scheduler.schedule(milliseconds(30), [this] {
            clipboard.replaceByOther({{{S::stringType, "copied selection"}}});
        }));
    };
    const auto userClipboard = clipboard.items;
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, 1}));
    // The copy comes once PRIMARY's wait is over.
    const auto copyBy = SelectionCoordinator::primaryClaimWait + milliseconds(500);
    for (milliseconds waited{0}; waited < copyBy && keyboard.posted.empty(); waited += milliseconds(1)) {
        settleFor(milliseconds(1));
    }
    ASSERT_FALSE(keyboard.posted.empty()) << "the simulated copy started";
    environment.result = coordTextRead("newer");
    environment.result.isProtectedOrExcluded = true;
    coordinator.triggerManualCapture();
    settleFor(milliseconds(300));
    EXPECT_TRUE(captured.empty());
    ASSERT_FALSE(clipboard.items.empty());
    EXPECT_EQ(clipboard.items[0][0], userClipboard[0][0]);
    EXPECT_EQ(restores, std::vector<bool>{true});
}

TEST_F(SelectionCoordinatorTest, ConcealedClipboardContentIsNeverTaken) {
    coordinator.start();
    const ClipboardItem concealed[] = {
        {{S::stringType, "hunter2"}, {"org.nspasteboard.ConcealedType", ""}},
        {{S::stringType, "hunter2"}, {S::transientType, ""}},
        {{S::stringType, "hunter2"}, {S::passwordManagerHintType, "secret"}},
    };
    for (const auto& item : concealed) {
        captured.clear();
        environment.result = coordEmptyRead();
        const auto countAtMouseDown = clipboard.count;
        clipboard.replaceByOther({item});
        gesture(coordDrag({1, 1}, {50, 1}, {countAtMouseDown, 1}));
        settleFor(SelectionCoordinator::primaryClaimWait + milliseconds(400));
        for (const auto& c : captured) {
            EXPECT_NE(c.text, "hunter2");
        }
    }
    EXPECT_FALSE(keyboard.posted.empty()) << "the simulated copy runs instead";
}

TEST_F(SelectionCoordinatorTest, HasClipboardTextIsOnlyTrueForTextThatStaysOnTheClipboard) {
    config.clipboardProtectionEnabled = false;
    coordinator.start();
    clipboard.replaceByOther({});
    environment.result = coordTextRead("read over accessibility");
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, 1}));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_FALSE(captured[0].hasClipboardText) << "nothing was put on the empty clipboard";

    // PRIMARY text leaves CLIPBOARD as it was.
    environment.result = coordEmptyRead();
    primary.replaceByOther({{{S::stringType, "from primary"}}});
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count - 1}));
    settle();
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].text, "from primary");
    EXPECT_FALSE(captured[1].hasClipboardText);
}

TEST_F(SelectionCoordinatorTest, TerminalsAreServedFromPrimaryAndNeverGetAKey) {
    environment.terminals = {"xterm"};
    workspace.frontmostPID = coordXtermPID;
    coordinator.start();
    const auto userClipboard = clipboard.items;

    environment.result = coordEmptyRead(coordXtermPID, "xterm");
    primary.replaceByOther({{{S::stringType, "word"}}});
    gesture(coordClicks({300, 400}, 2, {clipboard.count, primary.count - 1}));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "word");
    EXPECT_EQ(captured[0].captureChannel, SelectionCaptureChannel::copyFallback);

    // A hotkey in xterm: it owns PRIMARY and the accessibility bus cannot reach it.
    environment.unreachable = {coordXtermPID};
    environment.primaryOwner = coordXtermPID;
    coordinator.triggerManualCapture();
    settle();
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].captureChannel, SelectionCaptureChannel::manual);

    // No new PRIMARY since mouse-down and xterm no longer owns it: silence, and still no
    // synthetic copy.
    environment.primaryOwner = std::nullopt;
    gesture(coordClicks({300, 400}, 2, {clipboard.count, primary.count}));
    settleFor(milliseconds(400));
    EXPECT_EQ(captured.size(), 2u);
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_EQ(clipboard.items, userClipboard);
}

TEST_F(SelectionCoordinatorTest, ADragIsReadFromPrimaryOnceItsProgramTakesItAfterTheTrigger) {
    // xterm claims PRIMARY when it handles the button's release, which may come after the
    // trigger; until then another program owns it with older text.
    environment.terminals = {"xterm"};
    environment.unreachable = {coordXtermPID};
    workspace.frontmostPID = coordXtermPID;
    coordinator.start();
    environment.result = coordEmptyRead(coordXtermPID, "xterm");
    primary.replaceByOther({{{S::stringType, "older text"}}});
    for (const int claimedAfterMs : {0, 30, 90}) {
        SCOPED_TRACE(claimedAfterMs);
        captured.clear();
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        environment.primaryOwner = 77;
        appWrites.push_back(scheduler.schedule(milliseconds(claimedAfterMs), [this] {
            primary.replaceByOther({{{S::stringType, "dragged words"}}});
            environment.primaryOwner = coordXtermPID;
        }));
        gesture(coordDrag({1, 1}, {50, 1}, counts));
        settle();
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].text, "dragged words");
    }
    // Nobody claims it: silence once the wait is over, and no key for the terminal.
    captured.clear();
    environment.primaryOwner = 77;
    const auto startedAt = scheduler.now();
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
    settle();
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_GE(scheduler.now() - startedAt, SelectionCoordinator::primaryClaimWait);
}

TEST_F(SelectionCoordinatorTest, AProgramOffTheBusIsServedFromPrimaryWithoutTheReadUntilItJoinsIt) {
    // Once a read found xterm off the accessibility bus, a gesture in its own windows is not sent
    // to the bus: its PRIMARY is read at once, and the bus is asked aside whether it knows the
    // program now, so that one that joined it is read over it from its next gesture on.
    environment.terminals = {"xterm"};
    environment.unreachable = {coordXtermPID};
    environment.primaryOwner = coordXtermPID;
    environment.pointerIdentity = "xterm";
    // xterm maps no toolkit with a bridge to the bus.
    environment.keysToolkit = {};
    environment.readTime = milliseconds(6);
    workspace.frontmostPID = coordXtermPID;
    coordinator.start();
    const auto userClipboard = clipboard.items;
    const auto xtermRead = coordEmptyRead(coordXtermPID, "xterm");
    auto joinedRead = coordTextRead("from the bus");
    joinedRead.pid = coordXtermPID;
    joinedRead.bundleID = "xterm";
    const struct {
        const char* what;
        std::function<void()> before;
        bool asksTheBus;
        const char* text;
    } steps[] = {
        {"a program on a toolkit with a bridge to the bus, off it",
         [this] { environment.claimingEverySelection = {coordXtermPID}; }, true, "selected words"},
        {"is asked at every gesture", [] {}, true, "selected words"},
        {"one on none, read once", [this] { environment.claimingEverySelection.clear(); }, true,
         "selected words"},
        {"is known off the bus", [] {}, false, "selected words"},
        {"a gesture ending over another program's window",
         [this] { environment.pointerIdentity = "org.example.editor"; }, true, "selected words"},
        {"a drag begun over another program's window",
         [this] {
             environment.pointerIdentity = "xterm";
             environment.identityAt[{1, 1}] = "org.example.editor";
         },
         true, "selected words"},
        {"all of it in xterm again", [this] { environment.identityAt.clear(); }, false, "selected words"},
        {"another program under that process number",
         [this] {
             workspace.addApplication(coordXtermPID, "org.example.other", "Other");
             environment.pointerIdentity = "org.example.other";
         },
         true, "selected words"},
        {"xterm again, still known by its identity",
         [this] {
             workspace.addApplication(coordXtermPID, "xterm", "XTerm");
             environment.pointerIdentity = "xterm";
         },
         false, "selected words"},
        {"a drag in xterm before the desktop has it in front",
         [this] { workspace.frontmostPID = coordEditorPID; }, false, "selected words"},
        {"the gesture after it joins the bus, not asked but checked aside",
         [this] {
             workspace.frontmostPID = coordXtermPID;
             environment.unreachable.clear();
         },
         false, "selected words"},
        {"the next one is read over the bus", [] {}, true, "from the bus"},
        {"and so is the one after", [] {}, true, "from the bus"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        captured.clear();
        environment.requests.clear();
        environment.result = environment.unreachable.empty() ? joinedRead : xtermRead;
        const int keysBefore = static_cast<int>(keyboard.posted.size());
        primary.replaceByOther({{{S::stringType, "selected words"}}});
        const auto startedAt = scheduler.now();
        std::optional<Scheduler::TimePoint> capturedAt;
        coordinator.onSelectionCaptured = [&](const SelectionContext& context) {
            captured.push_back(context);
            capturedAt = capturedAt.value_or(scheduler.now());
        };
        gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
        settle();
        EXPECT_EQ(environment.requests.size(), step.asksTheBus ? 1u : 0u);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].text, step.text);
        if (!step.asksTheBus) {
            EXPECT_LT(*capturedAt - startedAt, environment.readTime) << "waited for a read";
        }
        EXPECT_EQ(static_cast<int>(keyboard.posted.size()), keysBefore);
        EXPECT_EQ(clipboard.items, userClipboard);
    }
}

// A GTK program the bus read before, holding PRIMARY for a drag made in its own windows.
class ShownAheadTest : public SelectionCoordinatorTest {
  protected:
    ShownAheadTest() {
        environment.claimingEverySelection = {coordEditorPID};
        environment.primaryOwner = coordEditorPID;
        environment.pointerIdentity = "org.example.editor";
        environment.readTime = milliseconds(25);
        coordinator.start();
    }
    // A drag whose program took PRIMARY for `words`, the bus answering `read`.
    void drag(const std::string& words, const AtSpiReadResult& read) {
        environment.result = read;
        const MouseDownChangeCounts counts{clipboard.count, primary.count};
        primary.replaceByOther({{{S::stringType, words}}});
        gesture(coordDrag({100, 200}, {160, 205}, counts));
    }
    // The first drag in the program waits for the bus, which tells its toolkit.
    void meetTheProgram() {
        drag("hello", coordTextRead("hello", true));
        settle();
        ASSERT_EQ(captured.size(), 1u);
        captured.clear();
        enriched.clear();
    }
};

TEST_F(ShownAheadTest, PrimaryShowsAtOnceAndTheBusAnswerJoinsTheSameSelection) {
    meetTheProgram();
    const auto requestsBefore = environment.requests.size();
    drag("hello world", coordTextRead("hello world", true));
    // PRIMARY's read is in; the bus read has not run.
    scheduler.runPosted();
    EXPECT_EQ(environment.requests.size(), requestsBefore);
    ASSERT_EQ(captured.size(), 1u);
    const SelectionContext shown = captured[0];
    EXPECT_EQ(shown.text, "hello world");
    EXPECT_FALSE(shown.isEditable) << "not known before the bus answers";
    EXPECT_EQ(shown.selectionRect, (SelectionRect{100, 677, 60, 41})) << "the drag's own place";
    EXPECT_EQ(shown.sourcePID, coordEditorPID);
    EXPECT_TRUE(enriched.empty());

    settle();
    ASSERT_EQ(captured.size(), 1u) << "no second capsule";
    ASSERT_FALSE(enriched.empty());
    const SelectionContext& joined = enriched.front();
    EXPECT_EQ(joined.id, shown.id);
    EXPECT_EQ(joined.text, "hello world");
    EXPECT_TRUE(joined.isEditable) << "Replace, Cut and Paste join";
    EXPECT_EQ(joined.selectionRect, (SelectionRect{10, 20, 30, 18}));
    EXPECT_EQ(joined.captureChannel, SelectionCaptureChannel::accessibility);
    EXPECT_TRUE(withdrawn.empty());
    EXPECT_TRUE(logged("Captured 11 chars from Editor via primary selection ahead of the bus in 0.0ms"));
}

// The bus's answer still decides: what it refuses goes, and its own words take the place of
// PRIMARY's.
TEST_F(ShownAheadTest, TheBusAnswerWithdrawsOrReplacesWhatWasShown) {
    meetTheProgram();
    struct Case {
        const char* name;
        void (*change)(AtSpiReadResult&);
        bool withdrawn;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"a password field",
         [](AtSpiReadResult& r) {
             r.isSecureField = true;
             r.text.reset();
         },
         true, nullptr},
        {"a protected program", [](AtSpiReadResult& r) { r.isProtectedOrExcluded = true; }, true, nullptr},
        {"excluded chrome", [](AtSpiReadResult& r) { r.isExcludedChrome = true; }, true, nullptr},
        {"other words", [](AtSpiReadResult& r) { r.text = "other words"; }, false, "other words"},
        {"no words: PRIMARY stands", [](AtSpiReadResult& r) { r.text.reset(); }, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        captured.clear();
        withdrawn.clear();
        auto read = coordTextRead("shown words", true);
        c.change(read);
        drag("shown words", read);
        scheduler.runPosted();
        ASSERT_EQ(captured.size(), 1u);
        const auto shownID = captured[0].id;
        settle();
        EXPECT_EQ(withdrawn, c.withdrawn ? std::vector<Uuid>{shownID} : std::vector<Uuid>{});
        if (c.shownAfter) {
            ASSERT_EQ(captured.size(), 2u);
            EXPECT_EQ(captured[1].text, c.shownAfter);
        } else {
            EXPECT_EQ(captured.size(), 1u);
        }
        // The next case meets the program again.
        drag("hello", coordTextRead("hello", true));
        settle();
    }
}

// Only where nothing but the bus could tell a hidden field is the bus waited for.
TEST_F(ShownAheadTest, PrimaryWaitsForTheBusWhereItAloneCouldTellAHiddenField) {
    meetTheProgram();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string words;
    };
    const Case cases[] = {
        {"a mask in PRIMARY", [] {}, "\u25CF\u25CF\u25CF\u25CF\u25CF"},
        {"a program on Chromium's engine", [this] { environment.onChromium = {coordEditorPID}; },
         "plain words"},
        {"PRIMARY another program's", [this] { environment.primaryOwner = coordXtermPID; }, "plain words"},
        {"a drag begun over another window",
         [this] {
             environment.identityAt[{100, 200}] = "org.example.prompt";
         },
         "plain words"},
        {"a program the bus never read",
         [this] {
             workspace.addApplication(coordXtermPID, "org.example.other", "Other");
             workspace.frontmostPID = coordXtermPID;
             environment.claimingEverySelection.insert(coordXtermPID);
             environment.primaryOwner = coordXtermPID;
             environment.pointerIdentity = "org.example.other";
         },
         "plain words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        environment.onChromium.clear();
        environment.primaryOwner = coordEditorPID;
        environment.identityAt.clear();
        c.change();
        // Teach the toolkit (Chromium's among them) with one drag, then the one looked at.
        drag("hello", coordTextRead("hello", true));
        settle();
        captured.clear();
        auto read = coordTextRead(c.words, true);
        read.pid = workspace.frontmostPID;
        drag(c.words, read);
        scheduler.runPosted();
        EXPECT_TRUE(captured.empty()) << "shown before the bus answered";
        settle();
        captured.clear();
    }
}

// A GTK or Qt program busy with the gesture answers the bus after the read gave up: it is read
// again within a bound, so the selection keeps its editability; past the bound PRIMARY stands in.
TEST_F(SelectionCoordinatorTest, ALateBusAnswerIsReadAgainBeforePrimaryStandsIn) {
    environment.claimingEverySelection = {coordEditorPID};
    environment.primaryOwner = coordEditorPID;
    coordinator.start();
    AtSpiReadResult late;
    late.pid = coordEditorPID;
    late.bundleID = "org.example.editor";
    late.appName = "Editor";
    struct Case {
        const char* name;
        std::deque<AtSpiReadResult> reads;
        bool onChromium;
        std::size_t requests;
        bool editable;
    };
    // Read before the program took the selection: it tells none yet.
    AtSpiReadResult early = coordEmptyRead();
    early.focusShowsNoSelection = true;
    const Case cases[] = {
        {"ran out, in a program whose bus never described its focus",
         {late, coordTextRead("words", true)},
         false,
         1,
         false},
        {"read early, in a program whose bus never showed a selection",
         {early, coordTextRead("words", true)},
         false,
         1,
         false},
        {"answered at the second read", {late, coordTextRead("words", true)}, false, 2, true},
        {"answered at the third", {late, late, coordTextRead("words", true)}, false, 3, true},
        {"never within the bound", {late, late, late, late, late, late, late}, false, 5, false},
        {"read early, in a program whose bus showed its selections",
         {early, early, coordTextRead("words", true)},
         false,
         3,
         true},
        // Its PRIMARY cannot tell a password from a word either: nothing is shown.
        {"a program on Chromium's engine is not waited for",
         {late, coordTextRead("words", true)},
         true,
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        captured.clear();
        environment.requests.clear();
        environment.onChromium =
            c.onChromium ? std::set<std::int32_t>{coordEditorPID} : std::set<std::int32_t>{};
        environment.upcoming = c.reads;
        const MouseDownChangeCounts counts{clipboard.count, primary.count};
        primary.replaceByOther({{{S::stringType, "words"}}});
        // A double click: nothing is shown ahead of the bus.
        gesture(coordClicks({100, 200}, 2, counts));
        settle();
        EXPECT_EQ(environment.requests.size(), c.requests);
        if (c.onChromium) {
            EXPECT_TRUE(captured.empty());
        } else {
            ASSERT_EQ(captured.size(), 1u);
            EXPECT_EQ(captured[0].text, "words");
            EXPECT_EQ(captured[0].isEditable, c.editable);
        }
        environment.upcoming.clear();
    }
}

TEST_F(SelectionCoordinatorTest, TheClaimWatchWakesOnPrimarysNoticeAndAsksTheServerOnlyThenAndAtTheEnd) {
    // Each question of PRIMARY's count is a round trip to the X server: the watch for the
    // gesture's claim waits for the change's notice instead of asking every few milliseconds, and
    // asks once more when its wait runs out, in case a notice was lost.
    environment.terminals = {"xterm"};
    environment.unreachable = {coordXtermPID};
    workspace.frontmostPID = coordXtermPID;
    environment.primaryOwner = 77;
    coordinator.start();
    environment.result = coordEmptyRead(coordXtermPID, "xterm");
    int asks = 0;
    primary.onChangeCount = [&asks] { ++asks; };
    const struct {
        const char* what;
        std::optional<int> claimedAfterMs;
        bool told;
        bool capsule;
        bool waitsTheWholeWait;
    } cases[] = {
        {"claimed and told", 30, true, true, false},
        {"claimed, its notice lost", 30, false, true, true},
        {"never claimed", std::nullopt, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        captured.clear();
        appWrites.clear();
        primary.tellsChanges = c.told;
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        if (c.claimedAfterMs) {
            appWrites.push_back(scheduler.schedule(milliseconds(*c.claimedAfterMs), [this] {
                primary.replaceByOther({{{S::stringType, "claimed"}}});
            }));
        }
        const auto startedAt = scheduler.now();
        std::optional<Scheduler::TimePoint> capturedAt;
        coordinator.onSelectionCaptured = [&](const SelectionContext& context) {
            captured.push_back(context);
            capturedAt = scheduler.now();
        };
        asks = 0;
        gesture(coordDrag({1, 1}, {50, 1}, counts));
        settle();
        EXPECT_LE(asks, 4) << "asked on a timer";
        ASSERT_EQ(captured.size(), c.capsule ? 1u : 0u);
        if (c.capsule) {
            EXPECT_EQ(captured[0].text, "claimed");
            EXPECT_EQ(*capturedAt - startedAt >= SelectionCoordinator::primaryClaimWait, c.waitsTheWholeWait);
        }
    }
    primary.tellsChanges = true;
}

TEST_F(SelectionCoordinatorTest, PrimaryHeldByTheProgramInFrontIsReadAtOnceAndAgainWhenTakenAnew) {
    // xterm, off the bus, held PRIMARY already: it answers after handling the gesture, so the
    // capture waits for no claim.
    environment.terminals = {"xterm"};
    environment.unreachable = {coordXtermPID};
    environment.primaryOwner = coordXtermPID;
    workspace.frontmostPID = coordXtermPID;
    coordinator.start();
    environment.result = coordEmptyRead(coordXtermPID, "xterm");
    primary.replaceByOther({{{S::stringType, "reselected"}}});
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "reselected");
    EXPECT_LT(captured[0].captureLatencyMs, 10.0) << "no wait for a claim";

    // A program on the bus that held PRIMARY and takes it anew after the trigger: what was read
    // before the claim is dropped.
    captured.clear();
    workspace.frontmostPID = coordEditorPID;
    environment.primaryOwner = coordEditorPID;
    environment.result = coordEmptyRead();
    primary.replaceByOther({{{S::stringType, "previous selection"}}});
    appWrites.push_back(scheduler.schedule(milliseconds(30), [this] {
        primary.replaceByOther({{{S::stringType, "new selection"}}});
    }));
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "new selection");
}

TEST_F(SelectionCoordinatorTest, PrimaryIsReadBesideTheAccessibilityReadAndOffTheMainThread) {
    coordinator.start();
    environment.result = coordEmptyRead();
    primary.replaceByOther({{{S::stringType, "selected words"}}});
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count - 1}));
    EXPECT_EQ(captureQueue.pendingCount(), 1u) << "the accessibility read waits on its queue";
    EXPECT_EQ(primary.readingsBegun, 1) << "while PRIMARY is read already";
    EXPECT_GT(readQueue.jobsRun, 0);
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "selected words");
}

TEST_F(SelectionCoordinatorTest, ASelectionReadPastALimitDropsTheCaptureWithALineThatNamesOnlyTheLimit) {
    coordinator.start();
    environment.result = coordEmptyRead();
    const std::pair<ClipboardReadLimit, std::string> cases[] = {
        {ClipboardReadLimit::time, "Selection read stopped at the time limit (1000 ms)"},
        {ClipboardReadLimit::size, "Selection read stopped at the size limit (33554432 bytes)"},
    };
    for (const auto& [limit, line] : cases) {
        SCOPED_TRACE(line);
        primary.replaceByOther({{{S::stringType, "a very long selection"}}});
        primary.readRunsInto = limit;
        gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count - 1}));
        settleFor(milliseconds(300));
        EXPECT_TRUE(captured.empty());
        EXPECT_TRUE(keyboard.posted.empty()) << "no copy either";
        EXPECT_TRUE(logged(line));
        for (const auto& message : messages()) {
            EXPECT_EQ(message.find("very long"), std::string::npos) << message;
        }
    }
}

TEST_F(SelectionCoordinatorTest, AReachableApplicationsEmptyAnswerStandsAgainstPrimary) {
    coordinator.start();
    environment.result = coordEmptyRead();
    // Its focused text told the bus it shows no selection (Qt keeps PRIMARY after a deselection).
    environment.result.focusShowsNoSelection = true;
    environment.primaryOwner = coordEditorPID;
    primary.replaceByOther({{{S::stringType, "old primary"}}});
    coordinator.triggerManualCapture();
    settleFor(milliseconds(400));
    for (const auto& c : captured) {
        EXPECT_NE(c.text, "old primary");
    }
}

// A gesture that selected nothing (a double click a program took for two clicks) shows no capsule
// and says so, so that a round without a capsule can be told from a gesture never seen.
TEST_F(SelectionCoordinatorTest, AGestureThatFindsNoSelectionSaysSoInTheLog) {
    coordinator.start();
    environment.result = coordEmptyRead();
    gesture(coordDrag({1, 1}, {50, 1}, MouseDownChangeCounts{clipboard.count, primary.count}));
    settleFor(SelectionCoordinator::primaryClaimWait + milliseconds(400));
    EXPECT_TRUE(captured.empty());
    const auto lines = messages(Level::debug);
    EXPECT_EQ(
        std::ranges::count_if(
            lines, [](const std::string& line) { return line.starts_with("Capture found no selection ("); }),
        1);
}

// The checker's first word may load its dictionaries for a while: it is asked on the enrichment
// queue with the probe and the lookup, and only the answer comes back to the main thread.
TEST_F(SelectionCoordinatorTest, TheSpellCheckIsAskedOnTheEnrichmentQueueNeverOnTheMainThread) {
    coordinator.start();
    spelling.guesses = {{"wrod", {"word"}}};
    environment.result = coordTextRead("wrod", true);
    const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
    gesture(coordDrag({1, 1}, {50, 1}, counts));
    // The field claims PRIMARY for its selection, as every toolkit does.
    primary.replaceByOther({{{S::stringType, "wrod"}}});
    for (int round = 0; round < 10; ++round) {
        captureQueue.runAll();
        scheduler.runPosted();
        scheduler.advance(milliseconds(1));
    }
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_TRUE(spelling.checked.empty()) << "asked on the main thread";
    ASSERT_EQ(enrichmentQueue.pendingCount(), 1u);
    enrichmentQueue.runAll();
    EXPECT_EQ(spelling.checked, std::vector<std::string>{"wrod"});
    EXPECT_TRUE(enriched.empty()) << "delivered from the queue instead of the main thread";
    scheduler.runPosted();
    ASSERT_EQ(enriched.size(), 1u);
    EXPECT_EQ(enriched[0].spellingSuggestions, std::vector<std::string>{"word"});
}

TEST_F(SelectionCoordinatorTest, EnrichmentOfWords) {
    coordinator.start();
    spelling.guesses = {{"wrod", {"word", "wood", "wrid", "rod"}}};
    environment.result = coordTextRead("wrod", true);
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    ASSERT_EQ(enriched.size(), 1u);
    EXPECT_EQ(enriched[0].spellingSuggestions, (std::vector<std::string>{"word", "wood", "wrid"}));
    EXPECT_EQ(enriched[0].id, captured[0].id);

    // Too short to spell-check, too long to look up.
    spelling.checked.clear();
    dictionary.looked.clear();
    environment.result = coordTextRead("wr", true);
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    EXPECT_TRUE(spelling.checked.empty());
    EXPECT_EQ(dictionary.looked, std::vector<std::string>{"wr"});
    environment.result = coordTextRead(std::string(81, 'a'), true);
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    EXPECT_EQ(dictionary.looked.size(), 1u);

    // A read-only word whose application has Cut enabled is delivered again as editable.
    enriched.clear();
    environment.cutEnabled = true;
    environment.result = coordTextRead("wrod", false);
    gesture(coordDrag({1, 1}, {50, 1}));
    settle();
    ASSERT_EQ(enriched.size(), 1u);
    EXPECT_TRUE(enriched[0].isEditable);
    EXPECT_EQ(enriched[0].spellingSuggestions.size(), 3u);
    EXPECT_EQ(environment.probedPIDs.back(), coordEditorPID);

    // A newer capture while the probe runs drops the result.
    enriched.clear();
    gesture(coordDrag({1, 1}, {50, 1}));
    captureQueue.runAll();
    scheduler.runPosted();
    ASSERT_EQ(enrichmentQueue.pendingCount(), 1u);
    coordinator.triggerManualCapture();
    enrichmentQueue.runAll();
    scheduler.runPosted();
    EXPECT_TRUE(enriched.empty());
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// A program that guards secrets, in front or with a window under the pointer (a screen locker is
// neither listed nor activated): no accessibility read, no clipboard read, no key, no capsule.
TEST_F(SelectionCoordinatorTest, NothingIsReadWhereAProgramGuardingSecretsShows) {
    coordinator.start();
    struct Case {
        std::optional<std::string> front;
        std::optional<std::string> underPointer;
        bool hotkey;
        std::string line;
    };
    const Case cases[] = {
        {"org.keepassxc.keepassxc", std::nullopt, false,
         "Auto trigger silenced in protected app (org.keepassxc.keepassxc)"},
        {std::nullopt, "screen-locker", false, "Auto trigger silenced in protected app (screen-locker)"},
        {std::nullopt, "pinentry", true, "Manual trigger silenced in protected app (pinentry)"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.line);
        workspace.applications[coordEditorPID] = RunningApplication{coordEditorPID, item.front, "Front"};
        workspace.frontmostPID = coordEditorPID;
        environment.pointerIdentity = item.underPointer;
        environment.requests.clear();
        primary.replaceByOther({{{S::stringType, "the secret"}}});
        clipboard.replaceByOther({{{S::stringType, "another secret"}}});
        const int primaryReads = primary.readingsBegun;
        const int clipboardReads = clipboard.readingsBegun;
        if (item.hotkey) {
            coordinator.triggerManualCapture();
        } else {
            gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count - 1, primary.count - 1}));
        }
        settle();
        EXPECT_TRUE(captured.empty());
        EXPECT_TRUE(environment.requests.empty()) << "the accessibility bus was asked";
        EXPECT_EQ(primary.readingsBegun, primaryReads);
        EXPECT_EQ(clipboard.readingsBegun, clipboardReads);
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_TRUE(logged(item.line));
        // A gesture's window is the one where it ended; a hotkey's is where the pointer is now.
        if (item.front) {
            continue;
        }
        ASSERT_FALSE(environment.pointerAskedAt.empty());
        EXPECT_EQ(environment.pointerAskedAt.back(),
                  item.hotkey ? std::nullopt : std::optional(ScreenPoint{50, 1}));
    }
}

// The synthetic copy is the last resort, and never where Control+C means something else or where a
// clipboard could hold a password field's text unseen.
TEST_F(SelectionCoordinatorTest, NoKeyAndNoClipboardRoadWhereTheyCouldDoHarm) {
    coordinator.start();
    struct Case {
        std::string bundleID;
        bool copies;
    };
    for (const auto& item : {Case{"emacs", false}, Case{"org.chromium.chromium", false},
                             Case{"org.mozilla.firefox", false}, Case{"org.example.editor", true}}) {
        SCOPED_TRACE(item.bundleID);
        captured.clear();
        keyboard.posted.clear();
        environment.result = coordEmptyRead(coordEditorPID, item.bundleID);
        // A browser's PRIMARY may hold a password field's text: it is not taken without the page.
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        if (item.bundleID != "emacs" && !item.copies) {
            primary.replaceByOther({{{S::stringType, "hunter2"}}});
        }
        gesture(coordClicks({300, 400}, 2, counts));
        settle();
        EXPECT_EQ(!keyboard.posted.empty(), item.copies);
        for (const auto& context : captured) {
            EXPECT_NE(context.text, "hunter2");
        }
    }
}

// An owner of CLIPBOARD that never answers: the capsule of a selection does not wait for it, and it
// is asked once until the clipboard changes.
TEST_F(SelectionCoordinatorTest, ASilentClipboardOwnerIsAskedOnceUntilTheClipboardChanges) {
    coordinator.start();
    clipboard.replaceByOther({{{S::stringType, "unreachable"}}});
    clipboard.silent = true;
    const int before = clipboard.readingsBegun;
    for (int round = 0; round < 3; ++round) {
        environment.result = coordTextRead("selected words", true);
        gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
        settle();
    }
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_FALSE(captured.back().hasClipboardText);
    EXPECT_EQ(clipboard.readingsBegun, before + 1);
    EXPECT_TRUE(keyboard.posted.empty());
    // New content, from an owner that answers: asked again, and Paste is offered.
    clipboard.silent = false;
    clipboard.replaceByOther({{{S::stringType, "fresh"}}});
    gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
    settle();
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(clipboard.readingsBegun, before + 2);
    EXPECT_TRUE(captured.back().hasClipboardText);
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// GTK 4 shows the text of an entry whose text is hidden as it is; the mask characters it puts into
// PRIMARY for it give it away. A field whose PRIMARY holds its own text is a plain one.
TEST_F(SelectionCoordinatorTest, AnEditableTextWhosePrimaryIsAllMaskCharactersIsASecret) {
    coordinator.start();
    struct Case {
        std::string primaryText;
        bool secret;
    };
    for (const auto& item :
         {Case{"●●●●●●●", true}, Case{"*******", true}, Case{"hunter2", false}, Case{"●●●", false}}) {
        SCOPED_TRACE(item.primaryText);
        captured.clear();
        environment.result = coordTextRead("hunter2", true);
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        primary.replaceByOther({{{S::stringType, item.primaryText}}});
        gesture(coordClicks({300, 400}, 2, counts));
        settle();
        EXPECT_EQ(captured.empty(), item.secret);
        EXPECT_TRUE(keyboard.posted.empty());
    }
    EXPECT_TRUE(logged("Capture silenced in secure field (Editor)"));
    // A field too busy to answer for its PRIMARY may be a hidden one: its text is not shown.
    captured.clear();
    environment.result = coordTextRead("hunter2", true);
    const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
    primary.replaceByOther({{{S::stringType, "*******"}}});
    primary.readRunsInto = ClipboardReadLimit::time;
    gesture(coordClicks({300, 400}, 2, counts));
    settle();
    EXPECT_TRUE(captured.empty());
    EXPECT_TRUE(keyboard.posted.empty());
    EXPECT_TRUE(logged("Selection read stopped at the time limit (1000 ms)"));
}

// On a busy machine the field's claim may come after the bus answered: an editable text waits for
// it, so a hidden entry is still told by its mask characters, and a plain one still shows.
TEST_F(SelectionCoordinatorTest, AnEditableTextWaitsForAClaimThatComesAfterTheBusAnswered) {
    coordinator.start();
    struct Case {
        std::string primaryText;
        bool secret;
    };
    for (const auto& item : {Case{"●●●●●●●", true}, Case{"hunter2", false}}) {
        SCOPED_TRACE(item.primaryText);
        captured.clear();
        environment.result = coordTextRead("hunter2", true);
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        gesture(coordClicks({300, 400}, 2, counts));
        settleFor(milliseconds(60));
        EXPECT_TRUE(captured.empty()) << "shown before the field claimed PRIMARY";
        primary.replaceByOther({{{S::stringType, item.primaryText}}});
        settle();
        ASSERT_EQ(captured.size(), item.secret ? 0u : 1u);
        if (!item.secret) {
            EXPECT_EQ(captured[0].text, "hunter2");
        }
    }
    EXPECT_TRUE(logged("Capture silenced in secure field (Editor)"));
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// GTK 3 names a hidden entry's role on the bus and gives its words as mask characters: words that
// came that way are told by the bus alone. Once its program is known so, its PRIMARY is asked
// nothing, neither at the trigger nor at a claim that comes after the bus answered, which is not
// waited for.
TEST_F(SelectionCoordinatorTest, AProgramWhoseBusTellsHiddenFieldsIsNotAskedForItsPrimary) {
    coordinator.start();
    const auto primaryReads = [&] {
        int total = 0;
        for (const auto& [type, count] : primary.reads) {
            total += count;
        }
        return total;
    };
    auto words = coordTextRead("hunter2", true);
    words.masksHiddenFields = true;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The first gesture's program is not known yet; the last one's claim comes late.
        const bool known = round > 0;
        const bool claimedLate = round == 2;
        captured.clear();
        environment.result = words;
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        const int readsBefore = primaryReads();
        if (!claimedLate) {
            primary.replaceByOther({{{S::stringType, "●●●●●●●"}}});
        }
        gesture(coordClicks({300, 400}, 2, counts));
        settleFor(milliseconds(60));
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].text, "hunter2");
        if (claimedLate) {
            primary.replaceByOther({{{S::stringType, "●●●●●●●"}}});
            settle();
        }
        if (known) {
            EXPECT_EQ(primaryReads(), readsBefore) << "its PRIMARY was read";
        }
    }
    EXPECT_GT(primaryReads(), 0) << "the first gesture, before the program was known, read it beside the bus";
}

// A browser may show the selection it just took PRIMARY for on the bus only a while later (Firefox
// on its first gestures after a start): the bus is read again until it does, and its PRIMARY, which
// may hold a password field's plain text, never stands in for it.
TEST_F(SelectionCoordinatorTest, ABrowserWhoseBusLagsItsSelectionIsReadAgainNeverFromPrimary) {
    constexpr std::int32_t browserPID = 44;
    workspace.addApplication(browserPID, "org.mozilla.firefox", "Firefox");
    workspace.frontmostPID = browserPID;
    coordinator.start();
    const auto nothingYet = coordEmptyRead(browserPID, "org.mozilla.firefox");
    auto word = coordTextRead("alpha");
    word.pid = browserPID;
    word.bundleID = "org.mozilla.firefox";
    word.appName = "Firefox";
    auto secret = nothingYet;
    secret.isSecureField = true;
    secret.appName = "Firefox";
    struct Case {
        std::string name;
        std::vector<AtSpiReadResult> reads;
        bool claims;
        std::optional<std::string> shown;
        std::string line;
    };
    const Case cases[] = {
        {"the bus catches up",
         {nothingYet, nothingYet, word},
         true,
         "alpha",
         "Accessibility bus read 3 times; Firefox showed its selection late ("},
        {"a password field shows on the bus",
         {nothingYet, secret},
         true,
         std::nullopt,
         "Capture silenced in secure field (Firefox)"},
        {"the bus never shows it",
         {nothingYet},
         true,
         std::nullopt,
         "; Firefox never showed its selection ("},
        {"no claim, no selection", {nothingYet}, false, std::nullopt, ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        captured.clear();
        logRing.clear();
        environment.requests.clear();
        environment.upcoming.assign(item.reads.begin(), item.reads.end());
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        if (item.claims) {
            primary.replaceByOther({{{S::stringType, "hunter2"}}});
        }
        const auto startedAt = scheduler.now();
        gesture(coordClicks({300, 400}, 2, counts));
        settle();
        ASSERT_EQ(captured.size(), item.shown ? 1u : 0u);
        if (item.shown) {
            EXPECT_EQ(captured[0].text, *item.shown);
            EXPECT_EQ(captured[0].captureChannel, SelectionCaptureChannel::accessibility);
            EXPECT_EQ(environment.requests.size(), item.reads.size());
        }
        EXPECT_TRUE(keyboard.posted.empty());
        if (item.name == "the bus never shows it") {
            EXPECT_GE(scheduler.now() - startedAt, SelectionCoordinator::busCatchUpWait);
            EXPECT_GT(environment.requests.size(), 2u);
            EXPECT_LE(environment.requests.size(),
                      static_cast<std::size_t>(SelectionCoordinator::busCatchUpWait /
                                               SelectionCoordinator::busRereadPause) +
                          1);
        } else if (!item.claims) {
            EXPECT_EQ(environment.requests.size(), 1u) << "read again without a selection";
        }
        expectLinesWith(item.line, "hunter2");
    }
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// A password field the bus did not describe (its read failed or ran out) still fills PRIMARY with
// its mask when its text is selected (GTK 3 and 4 use U+25CF): a selection made only of one mask
// character is never shown, whichever road brought it, and the log names no length.
TEST_F(SelectionCoordinatorTest, ASelectionOfMaskCharactersAloneIsAHiddenFieldWhateverItsRoad) {
    coordinator.start();
    enum class Road { primary, clipboard, bus };
    struct Case {
        std::string text;
        Road road;
        bool secret;
    };
    const Case cases[] = {
        {"●●●●●●●●●●●●●", Road::primary, true}, {"•••", Road::primary, true},
        {"✱✱✱✱", Road::primary, true},          {"✺✺", Road::primary, true},
        {"*****", Road::primary, true},         {"●", Road::primary, true},
        {"●●●●", Road::clipboard, true},        {"●●●●", Road::bus, true},
        {"hunter2", Road::primary, false},      {"●● and more", Road::primary, false},
        {"●*●", Road::primary, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text);
        captured.clear();
        logRing.clear();
        keyboard.posted.clear();
        // The bus did not answer for the field.
        environment.result = coordEmptyRead();
        environment.result.isFocusDescribed = false;
        if (item.road == Road::bus) {
            environment.result = coordTextRead(item.text, true);
        }
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        if (item.road == Road::primary) {
            primary.replaceByOther({{{S::stringType, item.text}}});
        } else if (item.road == Road::clipboard) {
            clipboard.replaceByOther({{{S::stringType, item.text}}});
        }
        gesture(coordClicks({300, 400}, 2, counts));
        settle();
        ASSERT_EQ(captured.size(), item.secret ? 0u : 1u);
        if (!item.secret) {
            EXPECT_EQ(captured[0].text, item.text);
            continue;
        }
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_TRUE(logged("Capture silenced in secure field (Editor)"));
        for (const auto& message : messages()) {
            EXPECT_EQ(message.find(item.text), std::string::npos) << message;
            EXPECT_EQ(message.find("Captured"), std::string::npos) << message;
        }
    }
}

// The synthetic copy is typed only with positive evidence that it copies: a toolkit that binds the
// key, a focus the bus describes as text (so no password field). A program on the bus whose read
// failed or ran out gets no key (its focus may be a password entry), nor a program off the bus
// (Wine, Tk, Motif, or GTK and Qt with their accessibility off), nor a text that told the bus it
// shows no selection (a copy would take nothing, or a whole line), nor anything while a clipboard
// manager would keep what it copied. Nor does a program on GTK or Qt that claimed no PRIMARY for a
// mouse gesture: it selected hidden text or nothing.
TEST_F(SelectionCoordinatorTest, NoSyntheticCopyIntoAFocusTheBusDidNotDescribe) {
    coordinator.start();
    keyboard.onPost = [this](std::uint32_t, std::uint32_t) {
        appWrites.push_back(scheduler.schedule(milliseconds(20), [this] {
            clipboard.replaceByOther({{{S::stringType, "copied words"}}});
        }));
    };
    struct Case {
        std::string name;
        bool described;
        bool onTheBus;
        bool gtkOrQt;
        bool hotkey;
        bool copies;
        std::string why;
        bool showsNone = false;
        bool manager = false;
    };
    const std::string undescribed = "No synthetic copy: the focused element of Editor was not described";
    const std::string noClaim = "No synthetic copy: Editor made no selection of visible text";
    const std::string noEvidence = "No synthetic copy: nothing tells that Ctrl+C copies in Editor";
    const Case cases[] = {
        {"the bus named a plain focused field", true, true, false, false, true, ""},
        {"the same by the hotkey", true, true, false, true, true, ""},
        {"the bus read of the focus failed", false, true, false, false, false, undescribed},
        {"the program has no accessibility bridge (Wine, Tk, Motif)", false, false, false, false, false,
         noEvidence},
        {"GTK or Qt with its accessibility off", false, false, true, false, false, noEvidence},
        {"GTK or Qt on the bus, its focus described", true, true, true, false, false, noClaim},
        {"GTK or Qt with its accessibility off, by the hotkey", false, false, true, true, false, noEvidence},
        {"a text that told the bus it shows no selection, by the hotkey", true, true, false, true, false,
         "No synthetic copy: Editor shows no selection", true},
        {"a clipboard manager keeps a history", true, true, false, true, false,
         "No synthetic copy: a clipboard manager (CopyQ) would keep what Editor copies", false, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        captured.clear();
        keyboard.posted.clear();
        appWrites.clear();
        clipboard.replaceByOther({{{S::stringType, "user clipboard"}}});
        const auto userClipboard = clipboard.items;
        environment.result = coordEmptyRead();
        environment.result.isFocusDescribed = item.described;
        environment.result.isFocusText = item.described;
        environment.result.focusShowsNoSelection = item.showsNone;
        clipboardManagers.processes =
            item.manager ? std::vector<std::string>{"copyq"} : std::vector<std::string>{};
        environment.unreachable.clear();
        if (!item.onTheBus) {
            environment.unreachable = {coordEditorPID};
        }
        environment.claimingEverySelection.clear();
        if (item.gtkOrQt) {
            environment.claimingEverySelection = {coordEditorPID};
        }
        // No program claims PRIMARY: the last resort is all that is left.
        if (item.hotkey) {
            coordinator.triggerManualCapture();
        } else {
            gesture(coordDrag({1, 1}, {50, 1}, {clipboard.count, primary.count}));
        }
        settle();
        EXPECT_EQ(!keyboard.posted.empty(), item.copies);
        ASSERT_EQ(captured.size(), item.copies ? 1u : 0u);
        if (item.copies) {
            EXPECT_EQ(captured[0].text, "copied words");
        } else {
            EXPECT_TRUE(logged(item.why));
        }
        ASSERT_FALSE(clipboard.items.empty());
        EXPECT_EQ(clipboard.items[0][0], userClipboard[0][0]) << "the clipboard comes back as it was";
    }
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// A browser's bus may answer a new gesture with the selection it showed last time (Firefox gave a
// 23-character selection for a five-letter word): while the PRIMARY it took for the gesture holds
// other text, the bus is read again, and its old selection is never shown as the new one.
TEST_F(SelectionCoordinatorTest, ABrowserThatStillShowsItsPreviousSelectionIsReadAgain) {
    constexpr std::int32_t browserPID = 44;
    workspace.addApplication(browserPID, "org.mozilla.firefox", "Firefox");
    workspace.frontmostPID = browserPID;
    coordinator.start();
    const std::string previous = "alpha bravo charlie del";
    struct Case {
        std::string name;
        std::vector<AtSpiReadResult> reads;
        std::string primary;
        std::optional<std::string> shown;
        std::size_t busReads;
        std::string line;
    };
    const Case cases[] = {
        {"the bus catches up",
         {coordBrowserRead(previous), coordBrowserRead(previous), coordBrowserRead("alpha")},
         "alpha",
         "alpha",
         3,
         "Accessibility bus read 3 times; Firefox showed its new selection late ("},
        {"the same selection made again", {coordBrowserRead(previous)}, previous, previous, 1, ""},
        {"the same words laid out otherwise",
         {coordBrowserRead("alpha\nbravo")},
         "alpha bravo",
         "alpha\nbravo",
         1,
         ""},
        {"the bus never catches up",
         {coordBrowserRead(previous)},
         "alpha",
         std::nullopt,
         0,
         "; Firefox still showed its previous selection ("},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The earlier gesture, shown as it should be.
        environment.upcoming = {
            coordBrowserRead(item.name == "the same words laid out otherwise" ? "alpha\nbravo" : previous)};
        auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        primary.replaceByOther(
            {{{S::stringType,
               item.name == "the same words laid out otherwise" ? std::string("alpha bravo") : previous}}});
        gesture(coordClicks({300, 400}, 2, counts));
        settle();
        captured.clear();
        logRing.clear();
        environment.requests.clear();

        environment.upcoming.assign(item.reads.begin(), item.reads.end());
        counts = MouseDownChangeCounts{clipboard.count, primary.count};
        primary.replaceByOther({{{S::stringType, item.primary}}});
        gesture(coordClicks({300, 400}, 2, counts));
        settle();
        ASSERT_EQ(captured.size(), item.shown ? 1u : 0u);
        if (item.shown) {
            EXPECT_EQ(captured[0].text, *item.shown);
            EXPECT_EQ(environment.requests.size(), item.busReads);
        } else {
            EXPECT_GT(environment.requests.size(), 2u) << "read again while the wait lasted";
        }
        EXPECT_TRUE(keyboard.posted.empty());
        expectLinesWith(item.line, "alpha");
    }
}

// A drag in a browser ends while its bus still takes the selection in: PRIMARY, claimed after the
// press, holds all of it and the bus a part. The bus is read again until it gives all, and what it
// gave last stands when the wait runs out (PRIMARY may lay some pages out otherwise). PRIMARY is
// compared, never shown.
TEST_F(SelectionCoordinatorTest, ABrowserBusReadShortOfItsPrimaryIsTakenAgain) {
    constexpr std::int32_t browserPID = 44;
    workspace.addApplication(browserPID, "org.mozilla.firefox", "Firefox");
    workspace.frontmostPID = browserPID;
    coordinator.start();
    const std::string whole = "alpha bravo charlie delta echo";
    struct Case {
        std::string name;
        std::vector<AtSpiReadResult> reads;
        std::string primary;
        std::string shown;
        bool readAgain;
    };
    const Case cases[] = {
        {"the bus catches up",
         {coordBrowserRead("alpha bravo"), coordBrowserRead("alpha bravo charlie"), coordBrowserRead(whole)},
         whole,
         whole,
         true},
        {"the bus never catches up", {coordBrowserRead("alpha bravo")}, whole, "alpha bravo", true},
        {"PRIMARY holds other words",
         {coordBrowserRead("delta echo")},
         "zulu yankee x-ray",
         "delta echo",
         false},
        {"PRIMARY holds the same",
         {coordBrowserRead("charlie delta")},
         "charlie  delta",
         "charlie delta",
         false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        captured.clear();
        environment.requests.clear();
        environment.upcoming.assign(item.reads.begin(), item.reads.end());
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        primary.replaceByOther({{{S::stringType, item.primary}}});
        gesture(coordDrag({1, 1}, {250, 1}, counts));
        settle();
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].text, item.shown);
        EXPECT_EQ(environment.requests.size() > 1, item.readAgain);
        EXPECT_TRUE(keyboard.posted.empty());
    }
}

// Whether the keys copy, cut and paste where the source's focus is, as the capture found it, goes
// with the selection to every action.
TEST_F(SelectionCoordinatorTest, TheVerdictOnTheClipboardKeysTravelsWithTheSelection) {
    coordinator.start();
    const ProcessToolkits office{.libreOffice = true};
    const ProcessToolkits gtk{.gtkOrQt = true};
    const ProcessToolkits gtkWithTerminal{.gtkOrQt = true, .terminalWidget = true};
    struct Case {
        std::string name;
        std::string bundleID;
        std::vector<std::string> programNames;
        ProcessToolkits toolkits;
        bool focusText;
        bool keyboardFocused;
        bool unidentified;
        bool keys;
    };
    const Case cases[] = {
        {"a text in a toolkit that binds the keys",
         "org.example.editor",
         {},
         office,
         true,
         true,
         false,
         true},
        {"GTK or Qt", "org.example.editor", {}, gtk, true, true, false, true},
        {"a focus the bus calls no text", "org.example.editor", {}, gtk, false, true, false, false},
        {"a process whose libraries cannot be read", "org.example.editor", {}, gtk, true, true, true, false},
        {"another program holds the keyboard", "org.example.editor", {}, gtk, true, false, false, false},
        {"a toolkit that binds no key",
         "org.example.editor",
         {},
         ProcessToolkits{},
         true,
         true,
         false,
         false},
        {"kitty", "net.kovidgoyal.kitty", {"kitty"}, ProcessToolkits{}, true, true, false, false},
        {"xterm started under another class",
         "notesx",
         {"xterm"},
         ProcessToolkits{},
         true,
         true,
         false,
         false},
        {"Emacs", "emacs", {"emacs", "emacs-gtk"}, gtk, true, true, false, false},
        {"a VTE terminal, its focus no text",
         "newterm",
         {"newterm"},
         gtkWithTerminal,
         false,
         true,
         false,
         false},
        {"an editor with a terminal panel, in its text",
         "geany",
         {"geany"},
         gtkWithTerminal,
         true,
         true,
         false,
         true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        captured.clear();
        environment.unidentified.clear();
        if (item.unidentified) {
            environment.unidentified = {coordEditorPID};
        }
        environment.programNames[coordEditorPID] = item.programNames;
        environment.keysToolkit = item.toolkits;
        environment.result = coordTextRead("words", true);
        environment.result.bundleID = item.bundleID;
        environment.result.isFocusText = item.focusText;
        environment.result.isTargetKeyboardFocused = item.keyboardFocused;
        coordinator.triggerManualCapture();
        settle();
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].takesClipboardKeys, item.keys);
    }
}

// A terminal's bus may give its selection with a rectangle at the window's corner (Konsole): the
// capsule goes by the gesture, or by the pointer for the hotkey.
TEST_F(SelectionCoordinatorTest, ATerminalsCapsuleGoesByTheGestureOrThePointer) {
    environment.terminals = {"xterm"};
    workspace.frontmostPID = coordXtermPID;
    coordinator.start();
    auto read = coordTextRead("word");
    read.pid = coordXtermPID;
    read.bundleID = "xterm";
    read.isFocusText = false;
    read.isFocusTerminal = true;
    environment.result = read;
    gesture(coordClicks({300, 400}, 2, {clipboard.count, primary.count}));
    settle();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].selectionRect, SelectionCoordinator::clickAnchor({300, 400}, 900));
    EXPECT_FALSE(captured[0].takesClipboardKeys);

    coordinator.triggerManualCapture();
    settle();
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[1].selectionRect, captured[1].mouseLocation);
    EXPECT_NE(captured[1].selectionRect, read.selectionRect);
}

// A hotkey takes PRIMARY from the program in front that holds it, on the bus or off it, unless the
// program shows no selection: its focused text told the bus so, or a plain click in it since
// PRIMARY last changed cleared the selection (kitty and Alacritty keep PRIMARY then).
// The same in the mode that watches no gestures: the click is seen all the same.
TEST_F(SelectionCoordinatorTest, AHotkeyTakesPrimaryOnlyForASelectionTheProgramStillShows) {
    constexpr std::int32_t kittyPID = 45;
    constexpr std::int32_t keepassPID = 46;
    workspace.addApplication(kittyPID, "net.kovidgoyal.kitty", "kitty");
    workspace.addApplication(keepassPID, "org.keepassxc.keepassxc", "KeePassXC");
    coordinator.start();
    for (const TriggerMode mode : {TriggerMode::auto_, TriggerMode::hotkeyOnly}) {
        SCOPED_TRACE(mode == TriggerMode::auto_ ? "auto" : "hotkeyOnly");
        config.triggerMode = mode;
        coordinator.applyConfig(config);
        struct Case {
            std::string name;
            bool onTheBus;
            bool focusText;
            bool showsNone;
            std::optional<std::string> clickedIn;
            // PRIMARY claimed this long after the click.
            std::optional<milliseconds> claimedAfterClick;
            bool capsule;
            // A click on the desktop left no program in front; PRIMARY's owner is this one.
            bool nothingInFront = false;
            std::int32_t owner = kittyPID;
        };
        const Case cases[] = {
            {"off the bus, no click since", false, false, false, std::nullopt, std::nullopt, true},
            {"off the bus, a click in it cleared it", false, false, false, "net.kovidgoyal.kitty",
             std::nullopt, false},
            {"claimed again as the click was handled (Emacs, Vim)", true, false, false,
             "net.kovidgoyal.kitty", milliseconds(30), false},
            {"off the bus, a new selection after the click", false, false, false, "net.kovidgoyal.kitty",
             milliseconds(900), true},
            {"off the bus, the click was in another program", false, false, false, "org.example.editor",
             std::nullopt, true},
            {"on the bus, its focus no text (qterminal, gvim)", true, false, false, std::nullopt,
             std::nullopt, true},
            {"on the bus, its text shows none", true, true, true, std::nullopt, std::nullopt, false},
            {"nothing in front after a click on the desktop: PRIMARY's owner", false, false, false,
             std::nullopt, std::nullopt, true, true},
            {"nothing in front, PRIMARY held by a protected program", false, false, false, std::nullopt,
             std::nullopt, false, true, keepassPID},
            {"nothing in front, PRIMARY held by this program", false, false, false, std::nullopt,
             std::nullopt, false, true, workspace.selfPID()},
        };
        for (const auto& item : cases) {
            SCOPED_TRACE(item.name);
            captured.clear();
            primary.replaceByOther({{{S::stringType, "previous word"}}});
            environment.primaryOwner = item.owner;
            workspace.frontmostPID = kittyPID;
            environment.unreachable.clear();
            if (!item.onTheBus) {
                environment.unreachable = {item.owner};
            }
            // Nothing focused: the bus names no element.
            environment.result =
                item.nothingInFront ? AtSpiReadResult{} : coordEmptyRead(kittyPID, "net.kovidgoyal.kitty");
            environment.result.isFocusDescribed = item.onTheBus;
            environment.result.isFocusText = item.focusText;
            environment.result.focusShowsNoSelection = item.showsNone;
            environment.pointerIdentity = item.clickedIn;
            if (item.clickedIn || item.nothingInFront) {
                leftButton(true, 1);
                leftButton(false, 1);
                scheduler.runPosted();
            }
            if (item.nothingInFront) {
                workspace.frontmostPID.reset();
            }
            if (item.claimedAfterClick) {
                scheduler.advance(*item.claimedAfterClick);
                primary.replaceByOther({{{S::stringType, "previous word"}}});
            }
            coordinator.triggerManualCapture();
            settle();
            ASSERT_EQ(captured.size(), item.capsule ? 1u : 0u);
            if (item.capsule) {
                EXPECT_EQ(captured[0].text, "previous word");
                EXPECT_TRUE(std::ranges::any_of(messages(), [](const std::string& line) {
                    return line.starts_with(
                        "Captured 13 chars from kitty via manual (primary selection) in ");
                })) << "the log names the road, not a copy key that was never sent";
            }
            EXPECT_TRUE(keyboard.posted.empty());
            // The next case starts without this one's click.
            primary.replaceByOther({{{S::stringType, "previous word"}}});
        }
    }
}

// A click into a second program takes the focus while the first keeps its word selected, and
// PRIMARY with it: a hotkey whose program in front shows no selection takes that word, as the
// owner's and never editable there. Not where a plain click in the owner since PRIMARY last changed
// cleared it (Emacs and Vim claim it again with the click), the owner guards secrets or is this
// program, or its PRIMARY may be a hidden field's text: a browser whose bus did not show those
// words, a program never read.
TEST_F(SelectionCoordinatorTest, AHotkeyTakesTheSelectionAnotherProgramStillHoldsInPrimary) {
    constexpr std::int32_t firefoxPID = 44;
    constexpr std::int32_t keepassPID = 46;
    constexpr std::int32_t geditPID = 47;
    constexpr std::int32_t unknownPID = 48;
    workspace.addApplication(firefoxPID, "org.mozilla.firefox", "Firefox");
    workspace.addApplication(keepassPID, "org.keepassxc.keepassxc", "KeePassXC");
    workspace.addApplication(geditPID, "org.gnome.gedit", "Text Editor");
    workspace.addApplication(unknownPID, "org.example.unknown", "Unknown");
    environment.terminals = {"xterm"};
    environment.unreachable = {coordXtermPID};
    environment.claimingEverySelection = {geditPID, coordEditorPID};
    // xterm maps no toolkit with a bridge to the bus.
    environment.keysToolkit = {};
    const ScreenPoint inTheOwner{40, 40};
    const ScreenPoint inTheEditor{300, 300};
    environment.identityAt[{inTheEditor.x, inTheEditor.y}] = "org.example.editor";
    const auto readOf = [](std::int32_t pid, std::string bundleID) {
        auto read = coordTextRead("selected word");
        read.pid = pid;
        read.bundleID = std::move(bundleID);
        return read;
    };
    struct Case {
        std::string name;
        std::int32_t owner;
        std::string identity;
        // A hotkey read its selection before: how it is known.
        std::optional<AtSpiReadResult> readBefore;
        bool clickedInTheOwner = false;
        // PRIMARY claimed this long after that click, with this text.
        std::optional<milliseconds> claimedAfterClick = std::nullopt;
        std::string claimedText = "selected word";
        bool capsule = false;
    };
    const Case cases[] = {
        {"xterm, off the bus", coordXtermPID, "xterm", coordEmptyRead(coordXtermPID, "xterm"), false,
         std::nullopt, "selected word", true},
        {"a GTK program", geditPID, "org.gnome.gedit", readOf(geditPID, "org.gnome.gedit"), false,
         std::nullopt, "selected word", true},
        {"a browser whose bus showed the words", firefoxPID, "org.mozilla.firefox",
         coordBrowserRead("selected word"), false, std::nullopt, "selected word", true},
        {"a browser whose PRIMARY holds other words since", firefoxPID, "org.mozilla.firefox",
         coordBrowserRead("selected word"), true, milliseconds(900), "hunter2", false},
        {"a plain click in xterm cleared it", coordXtermPID, "xterm", coordEmptyRead(coordXtermPID, "xterm"),
         true},
        {"claimed again as the click was handled", geditPID, "org.gnome.gedit",
         readOf(geditPID, "org.gnome.gedit"), true, milliseconds(30)},
        {"a new selection in xterm after the click", coordXtermPID, "xterm",
         coordEmptyRead(coordXtermPID, "xterm"), true, milliseconds(900), "selected word", true},
        {"a program that guards secrets", keepassPID, "org.keepassxc.keepassxc", std::nullopt},
        {"this program", workspace.selfPID(), "glimmet", std::nullopt},
        {"a program never read", unknownPID, "org.example.unknown", std::nullopt},
    };
    coordinator.start();
    for (const TriggerMode mode : {TriggerMode::auto_, TriggerMode::hotkeyOnly}) {
        SCOPED_TRACE(mode == TriggerMode::auto_ ? "auto" : "hotkeyOnly");
        config.triggerMode = mode;
        coordinator.applyConfig(config);
        for (const auto& item : cases) {
            SCOPED_TRACE(item.name);
            environment.identityAt[{inTheOwner.x, inTheOwner.y}] = item.identity;
            environment.primaryOwner = item.owner;
            primary.replaceByOther({{{S::stringType, "selected word"}}});
            if (item.readBefore) {
                workspace.frontmostPID = item.owner;
                environment.result = *item.readBefore;
                coordinator.triggerManualCapture();
                settle();
                ASSERT_EQ(captured.size(), 1u) << "the word in its own program";
            }
            if (item.clickedInTheOwner) {
                plainClick(inTheOwner);
            }
            if (item.claimedAfterClick) {
                scheduler.advance(*item.claimedAfterClick);
                primary.replaceByOther({{{S::stringType, item.claimedText}}});
            }
            plainClick(inTheEditor);
            editorInFrontShowingNoSelection();
            captured.clear();
            coordinator.triggerManualCapture();
            settle();
            ASSERT_EQ(captured.size(), item.capsule ? 1u : 0u);
            if (item.capsule) {
                EXPECT_EQ(captured[0].text, "selected word");
                EXPECT_EQ(captured[0].sourcePID, item.owner);
                EXPECT_EQ(captured[0].sourceBundleID, item.identity);
                EXPECT_FALSE(captured[0].isEditable);
                EXPECT_FALSE(captured[0].takesClipboardKeys);
            }
            EXPECT_TRUE(keyboard.posted.empty());
            captured.clear();
            // The next case's claims come long after this one's clicks.
            scheduler.advance(milliseconds(2000));
        }
    }
}

// While paused the event monitor stops and a click that clears a selection goes unseen: another
// program's PRIMARY is taken only where it changed since releases were watched again.
TEST_F(SelectionCoordinatorTest, AnotherProgramsPrimaryNeedsReleasesWatchedSinceItChanged) {
    environment.terminals = {"xterm"};
    environment.unreachable = {coordXtermPID};
    environment.claimingEverySelection = {coordEditorPID};
    environment.keysToolkit = {};
    const ScreenPoint inTheEditor{300, 300};
    environment.identityAt[{inTheEditor.x, inTheEditor.y}] = "org.example.editor";
    struct Case {
        std::string name;
        bool pausedSinceTheChange = false;
        bool changedOnceWatched = false;
        bool capsule = false;
    };
    const Case cases[] = {
        {"watched the whole time", false, false, true},
        {"paused since PRIMARY changed", true, false, false},
        {"PRIMARY changed again once watched", true, true, true},
    };
    coordinator.start();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        config.triggerMode = TriggerMode::hotkeyOnly;
        coordinator.applyConfig(config);
        environment.primaryOwner = coordXtermPID;
        primary.replaceByOther({{{S::stringType, "selected word"}}});
        workspace.frontmostPID = coordXtermPID;
        environment.result = coordEmptyRead(coordXtermPID, "xterm");
        coordinator.triggerManualCapture();
        settle();
        ASSERT_EQ(captured.size(), 1u) << "the word in its own program";
        if (item.pausedSinceTheChange) {
            config.triggerMode = TriggerMode::paused;
            coordinator.applyConfig(config);
            ASSERT_FALSE(tap.main) << "no release is watched";
            config.triggerMode = TriggerMode::hotkeyOnly;
            coordinator.applyConfig(config);
        }
        if (item.changedOnceWatched) {
            primary.replaceByOther({{{S::stringType, "selected word"}}});
        }
        plainClick(inTheEditor);
        editorInFrontShowingNoSelection();
        captured.clear();
        coordinator.triggerManualCapture();
        settle();
        ASSERT_EQ(captured.size(), item.capsule ? 1u : 0u);
        if (item.capsule) {
            EXPECT_EQ(captured[0].sourcePID, coordXtermPID);
        }
        captured.clear();
        scheduler.advance(milliseconds(2000));
    }
}

// Where no gesture is watched, what the hotkey opened still closes with a click elsewhere, a
// key, a right click or a scroll; a click raises no capture of its own.
TEST_F(SelectionCoordinatorTest, InTheModesWithoutGesturesAPanelStillClosesWithTheInputElsewhere) {
    for (const bool hotkeyOnly : {true, false}) {
        SCOPED_TRACE(hotkeyOnly ? "hotkey only" : "automatic pop-up off");
        config.triggerMode = hotkeyOnly ? TriggerMode::hotkeyOnly : TriggerMode::auto_;
        config.autoPopupEnabled = hotkeyOnly;
        coordinator.start();
        coordinator.applyConfig(config);
        dismissals.clear();
        captured.clear();
        coordinator.setFloatingPanelVisible(true);
        leftButton(true, 1);
        scheduler.runPosted();
        EXPECT_EQ(dismissals, std::vector<DismissReason>{DismissReason::outsideClick});
        coordinator.setFloatingPanelVisible(false);
        leftButton(false, 1);
        leftButton(true, 2);
        leftButton(false, 2);
        settle();
        EXPECT_TRUE(captured.empty()) << "a double click is no gesture here";

        coordinator.setFloatingPanelVisible(true);
        InputEvent escape;
        escape.kind = InputEvent::Kind::keyDown;
        escape.keyCode = 53;
        tap.main(escape);
        scheduler.runPosted();
        EXPECT_EQ(dismissals.size(), 2u);
        EXPECT_EQ(dismissals.back(), DismissReason::keyDown);
        coordinator.setFloatingPanelVisible(false);
        coordinator.stop();
    }
}

// A program on Chromium's engine outside the browsers (Electron, CEF, Qt WebEngine) puts a password
// field's plain text into PRIMARY: where its bus said nothing, no clipboard is read and no key typed.
TEST_F(SelectionCoordinatorTest, AProgramOnChromiumsEngineIsNeverReadFromAClipboard) {
    coordinator.start();
    environment.onChromium = {coordEditorPID};
    environment.result = coordEmptyRead();
    for (const bool hotkey : {false, true}) {
        SCOPED_TRACE(hotkey ? "hotkey" : "gesture");
        captured.clear();
        const auto counts = MouseDownChangeCounts{clipboard.count, primary.count};
        primary.replaceByOther({{{S::stringType, "hunter2"}}});
        environment.primaryOwner = coordEditorPID;
        if (hotkey) {
            coordinator.triggerManualCapture();
        } else {
            gesture(coordClicks({300, 400}, 2, counts));
        }
        settle();
        for (const auto& context : captured) {
            EXPECT_NE(context.text, "hunter2");
        }
        EXPECT_TRUE(keyboard.posted.empty());
    }
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// While a clipboard manager runs, the last resort's copy would leave the selection in its history:
// the capture goes without it, and the person is told once a session. Once none runs, the copy is
// taken again.
TEST_F(SelectionCoordinatorTest, AClipboardManagerKeepsTheCopyKeyOutAndThePersonIsToldOnce) {
    coordinator.start();
    std::vector<std::string> notices;
    coordinator.onNotice = [&](std::string_view key) { notices.emplace_back(key); };
    keyboard.onPost = [this](std::uint32_t, std::uint32_t) {
        appWrites.push_back(scheduler.schedule(milliseconds(20), [this] {
            clipboard.replaceByOther({{{S::stringType, "copied words"}}});
        }));
    };
    environment.result = coordEmptyRead();
    const auto userClipboard = clipboard.items;
    for (const std::string manager : {"klipper", "xfce4-clipman"}) {
        SCOPED_TRACE(manager);
        clipboardManagers.processes = {manager};
        coordinator.triggerManualCapture();
        settle();
        EXPECT_TRUE(keyboard.posted.empty());
        EXPECT_TRUE(captured.empty());
        EXPECT_EQ(clipboard.items, userClipboard);
    }
    EXPECT_EQ(notices, std::vector<std::string>{std::string(SelectionCoordinator::clipboardManagerNotice)});
    EXPECT_TRUE(logged("No synthetic copy: a clipboard manager (Klipper) would keep what Editor copies"));

    clipboardManagers.processes.clear();
    coordinator.triggerManualCapture();
    settle();
    EXPECT_FALSE(keyboard.posted.empty());
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, "copied words");
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace glimmet
