#pragma once

// What the selection coordinator and its step units share and nothing else includes: the working
// values of one capture (each step keeps what it learns of a run here) and the small helpers the
// steps use. Below the coordinator and its units: it includes nothing of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/capture/CaptureEnvironment.h"
#include "app/capture/ClipboardSelectionText.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/SelectionEnrichment.h"
#include "app/capture/SyntheticKeyRule.h"
#include "app/capture/TriggerEvent.h"
#include "app/platform/ProcessFacts.h"
#include "app/platform/WorkspacePort.h"
#include "core/actions/AppCompatMatrix.h"
#include "core/config/AppConfig.h"
#include "core/support/CancellationToken.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/SelectionCaptureChannel.h"
#include "core/text/SelectionContext.h"
#include "core/text/TextAnalysis.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {

// What a capture knows at its trigger, before anything is read.
struct SelectionCapturePreflight {
    std::uint64_t startNs = 0;
    std::uint64_t generation = 0;
    AppConfig config;
    bool isManual = false;
    bool isPalette = false;
    std::optional<std::int32_t> targetPID;
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    AppCompatMatrix::AppCompatProfile profile;
    bool isTerminal = false;
    // The program in front, or the window under the pointer, guards secrets: nothing is read.
    std::optional<std::string> protectedIdentity;
    // The application of the window where the gesture ended (or under the pointer), and where a
    // drag began; none where it states none or was not asked.
    std::optional<std::string> pointedIdentity;
    std::optional<std::string> dragStartIdentity;
    double primaryScreenHeight = 0;
    // Whether the clipboard held text at the trigger; unknown until its read is in.
    std::int64_t clipboardCount = 0;
    std::optional<bool> initialHasClipboardText;
    std::optional<AtSpiPoint> mousePointAX;
    std::optional<AtSpiPoint> secondaryMousePointAX;
    SelectionRect fallbackAnchorRect;
    bool allowsEmptyEditablePaste = false;
    bool isKeyboardSelection = false;
    std::optional<MouseDownChangeCounts> mouseDownChangeCounts;
    OwnWindows ownWindows;
    // When the gesture's input was read; none for a hotkey or a request.
    std::optional<EventMonitor::TriggerInput> triggerInput;
};

// What the bus read gave, or for a program off the bus its last read.
struct SelectionCaptureStage1 {
    std::optional<std::string> browserDomain;
    AtSpiReadResult result;
    double axMs = 0;
    std::optional<TextAnalysis> precomputedAnalysis;
    double precomputedAnalyzeMs = 0;
    bool targetReachable = true;
    // The names and toolkits of the process read; none where they are not known.
    std::optional<ProcessFacts> facts;
};

// The read of one clipboard a capture made or is making, and the steps waiting for it.
struct ClipboardSlot {
    std::optional<ClipboardSelectionText> read;
    bool reading = false;
    // The content changed while it was read: the result is dropped and it is read again.
    bool readAgain = false;
    std::vector<std::function<void()>> waiting;
};

// The working values of one capture, shared by the steps that hop between threads.
struct SelectionCaptureRun {
    SelectionCapturePreflight preflight;
    CancellationToken token;
    // Begun during its trigger's delay: it goes no further than reading until the trigger fires.
    std::optional<TriggerEvent> heldFor;
    std::function<void()> afterHold;
    // When its trigger fired (the start, for a capture begun by its trigger).
    std::uint64_t firedNs = 0;
    // It ended without a selection to show.
    bool finished = false;
    SelectionCaptureStage1 stage1;
    bool stage1Done = false;
    bool proceeded = false;
    // The gesture's program took PRIMARY after the mouse went down.
    bool primaryClaimed = false;
    // The program in front already held PRIMARY at the trigger.
    bool primaryHeldByTarget = false;
    // PRIMARY is read as soon as it may hold the gesture's selection, beside the bus read.
    bool readsPrimaryBeside = true;
    // That claim is looked for while the accessibility read runs and a little after.
    bool watchingClaim = false;
    // Reads of the bus made again because it lagged the gesture's selection.
    int rereads = 0;
    // Some of them gave the browser's previous selection.
    bool gavePrevious = false;
    ClipboardSlot primary;
    ClipboardSlot clipboard;
    // The clipboard's owner let a read run out: neither read again nor replaced by a copy.
    bool clipboardSilent = false;
    // The program a palette capture came from: the run's once its checks begin (a capture silenced
    // before them tells none).
    std::optional<RunningApplication> palettePreviousApp;
    std::optional<RunningApplication> previousApp;
    std::optional<std::int32_t> pid;
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    AppCompatMatrix::AppCompatProfile profile;
    // What the program is, and whether the keys copy, cut and paste where its focus is.
    ProgramKind kind = ProgramKind::ordinary;
    bool takesKeys = false;
    std::optional<std::string> domain;
    std::string text;
    SelectionCaptureChannel channel = SelectionCaptureChannel::accessibility;
    bool fromClipboard = false;
    // Which selection a text read outside the bus came from, as the log names it: PRIMARY, what
    // the program put on CLIPBOARD itself, or a copy key's.
    std::string_view clipboardRoad = "clipboard copy";
    // The text came from CLIPBOARD and stays there (not PRIMARY, not a copy that is put back).
    bool clipboardKeepsText = false;
    std::uint64_t pbStartNs = 0;
    double pbMs = 0;
    double analyzeMs = 0;
    TextAnalysis analysis;
    // What the enrichment found before the selection was delivered: it shows with the capsule.
    std::optional<SelectionEnrichment::Found> enrichment;
    // The selection as delivered, with what came later.
    std::optional<SelectionContext> delivered;
    // PRIMARY may be shown before the bus answers, and was: the bus's answer joins it.
    bool showsAhead = false;
    std::optional<SelectionContext> shownAhead;
};

inline bool isBlankText(std::string_view text) {
    return unicode::trimWhitespaceAndNewlines(text).empty();
}

// Paste is offered only for text that came from CLIPBOARD and stays there, or for a clipboard that
// held text before the capture.
inline bool hasClipboardText(const SelectionCaptureRun& run) {
    return (!run.text.empty() && run.clipboardKeepsText) ||
           run.preflight.initialHasClipboardText.value_or(false);
}

// What two readings of one selection share, whatever white space and embedded objects each adds
// (CaptureBusRead.cpp).
std::size_t selectionFingerprint(std::string_view text);

inline bool samePID(const std::optional<std::int32_t>& a, const std::optional<std::int32_t>& b) {
    return a == b;
}

inline std::string orUnknown(const std::optional<std::string>& value) {
    return value.value_or("unknown");
}

inline TextAnalysis analyzeSelection(const std::string& text, const std::string& home) {
    return TextContextDetector::analyze(text, home, [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

}  // namespace glimmet
