#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/coordinator/PresentationTrace.h"
#include "app/panels/QuickPalettePresenting.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// The command palette on its road from a request to a chosen entry: owns the palette (none in a
// program that shows none), the time of the key press behind the latest request, when the palette
// last showed or was drawn ahead, the trace of its opening and the entry that waits for the focus
// to come back. AppCoordinator makes it and calls it at a request, a press of its hotkey, a palette
// capture and a chosen entry; what an entry does stays the coordinator's.
class PaletteRoad final {
  public:
    // The clipboard actions a palette entry runs wait this long for the focus to come back.
    static constexpr std::chrono::milliseconds entryDelay{45};

    // `drawnFreshFor`: how long a showing or a drawing ahead keeps the palette's pages at hand.
    PaletteRoad(Scheduler& scheduler, std::unique_ptr<QuickPalettePresenting> palette,
                PresentationTrace::Clocks traceClocks, Scheduler::Duration drawnFreshFor);
    ~PaletteRoad();

    PaletteRoad(const PaletteRoad&) = delete;
    PaletteRoad& operator=(const PaletteRoad&) = delete;

    QuickPalettePresenting* palette() const { return palette_.get(); }
    bool isVisible() const { return palette_ && palette_->isVisible(); }
    // The opening's trace, from the request to the first frame.
    PresentationTrace& trace() { return trace_; }
    // Hands the opening's line to `log` once the palette drew its first frame; a palette closed
    // before that has no opening to report.
    void logOpeningWhenDrawn(std::function<void(std::string)> log);

    // A request came: `userTime` is the windowing system's time of its key press (0: none, as from
    // a menu), and the opening's trace starts.
    void request(std::uint32_t userTime);
    // The hotkey's key went down: a palette not drawn for a quiet while is drawn ahead while the
    // key is held.
    void drawAheadAtPress(const AppConfig& config, bool isChineseUI);
    // Shows the palette with the latest request's key time and the actions the session can run.
    void show(const std::optional<SelectionContext>& context, const AppConfig& config, bool isChineseUI,
              const std::optional<RunningApplication>& previousApp, const ActionAvailability& availability,
              QuickPalettePresenting::ExecuteHandler onExecute, std::function<void()> onDismiss);
    // A palette capture delivered its selection (or none): a palette opened before the capture
    // ended takes it in (what was typed stays), else the palette shows with it and `logOpening`
    // gets its opening's line once drawn. False when there is no palette to show it in.
    bool showCapture(const std::optional<SelectionContext>& context, const AppConfig& config,
                     bool isChineseUI, const std::optional<RunningApplication>& previousApp,
                     const ActionAvailability& availability, QuickPalettePresenting::ExecuteHandler onExecute,
                     std::function<void()> onDismiss, std::function<void(std::string)> logOpening);
    // Runs `entry` once the focus had `entryDelay` to come back, in place of any entry waiting.
    void runWhenFocusBack(std::function<void()> entry);
    // A waiting entry would run on whatever selection came meanwhile.
    void cancelWaitingEntry();

  private:
    void runWaitingEntry();

    Scheduler& scheduler_;
    std::unique_ptr<QuickPalettePresenting> palette_;
    const Scheduler::Duration drawnFreshFor_;
    std::uint32_t userTime_ = 0;
    std::optional<Scheduler::TimePoint> drawnAt_;
    PresentationTrace trace_;
    std::function<void()> waitingEntry_;
    std::unique_ptr<ScheduledCall> waitingEntryCall_;
    // A frame's call that comes after the road went finds it gone.
    std::shared_ptr<PaletteRoad*> alive_ = std::make_shared<PaletteRoad*>(this);
};

}  // namespace glimmet
