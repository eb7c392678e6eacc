#pragma once

// The capture's fallbacks where the bus gave no text: PRIMARY, then CLIPBOARD, then a synthetic copy
// only where the keys mean copy in the program read (the key rule's verdict goes into the run).
// Owns nothing that lives past a run: what it finds goes into the run. `SelectionCoordinator` calls
// it from the checks of the bus's answer and wires what comes after.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/ClipboardManagerRule.h"
#include "app/capture/ClipboardReader.h"
#include "app/capture/ClipboardSelectionText.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/EventMonitor.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

class CaptureFallbacks {
  public:
    using Run = SelectionCaptureRun;
    using RunStep = std::function<void(const std::shared_ptr<Run>&)>;
    using ReadStep = std::function<void(const std::shared_ptr<Run>&, std::function<void()>)>;
    struct Services {
        Clipboard& clipboard;
        Clipboard& primary;
        CaptureEnvironment& environment;
        EventMonitor& eventMonitor;
        ClipboardSnapshotter& snapshotter;
        Scheduler& scheduler;
        MemoryLogRing& logRing;
        // Asked before a synthetic copy; none: no manager is known to run.
        ClipboardManagerRule* clipboardManagers = nullptr;
    };
    // What the fallbacks ask of the capture around them.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Run the step once the run's read of PRIMARY, or of CLIPBOARD, is in.
        ReadStep withPrimary;
        ReadStep withClipboard;
        // Runs the step now, or once the run's trigger fires.
        ReadStep whenFired;
        // Every road was tried: the run goes on with what it has.
        RunStep afterFallbacks;
        // The run ends without a selection.
        RunStep silence;
        // When PRIMARY last told a change.
        std::function<std::optional<Scheduler::TimePoint>()> primaryChangedAt;
        std::function<void(std::string_view key)> notice;
        // The clipboard a copy replaced was put back, or failed to be.
        std::function<void(bool)> restoreRecorded;
    };

    static constexpr int simulatedCopyTimeoutMs = 150;
    // Told once a session, when a capture goes without the synthetic copy for a clipboard manager.
    static constexpr std::string_view clipboardManagerNotice =
        "剪贴板管理器正在运行，Glimmet 不通过剪贴板复制所选文本";
    // How soon after a click that cleared its selection a program may claim PRIMARY again for it.
    static constexpr std::chrono::milliseconds clickClaimWindow{500};

    CaptureFallbacks(Services services, Steps steps);
    CaptureFallbacks(const CaptureFallbacks&) = delete;
    CaptureFallbacks& operator=(const CaptureFallbacks&) = delete;

    // Whether the keys mean copy and paste where the read program's focus is (see SyntheticKeyRule),
    // and what the program is.
    void judgeKeys(Run& run);
    // PRIMARY first, then CLIPBOARD, then the copy key.
    void fallBackToPrimary(const std::shared_ptr<Run>& run);
    // A clipboard's read stopped at a limit: the capture ends, its log naming only the limit.
    void dropOverLimit(const std::shared_ptr<Run>& run, ClipboardReadLimit limit);
    // Takes a clipboard's text as the selection; false when it has none or must not be taken.
    static bool takeClipboardText(Run& run, const ClipboardSelectionText& read);

  private:
    void fallBackToClipboard(const std::shared_ptr<Run>& run);
    void fallBackToCopy(const std::shared_ptr<Run>& run);
    // The synthetic copy itself, once no clipboard manager would keep what it copies.
    void copyWithKeys(const std::shared_ptr<Run>& run);
    // PRIMARY is the program's, yet a plain click in it since it last changed cleared the selection.
    bool primaryClearedByClick(const Run& run);
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message);
    std::uint64_t nowNs() const;

    Services services_;
    Steps steps_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
