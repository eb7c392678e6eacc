#include "app/coordinator/PaletteRoad.h"

#include <utility>

namespace glimmet {

PaletteRoad::PaletteRoad(Scheduler& scheduler, std::unique_ptr<QuickPalettePresenting> palette,
                         PresentationTrace::Clocks traceClocks, Scheduler::Duration drawnFreshFor)
    : scheduler_(scheduler),
      palette_(std::move(palette)),
      drawnFreshFor_(drawnFreshFor),
      trace_("Palette", std::move(traceClocks)) {}

PaletteRoad::~PaletteRoad() {
    *alive_ = nullptr;
}

void PaletteRoad::request(std::uint32_t userTime) {
    // Every request replaces the time: one from the menu must not open with an older key's.
    userTime_ = userTime;
    trace_.start();
}

void PaletteRoad::drawAheadAtPress(const AppConfig& config, bool isChineseUI) {
    // The key is held for tens of milliseconds before its release opens the palette. After a quiet
    // while the pages and fonts of the palette's drawing come back in that time rather than on the
    // opening; a palette never drawn is built in it.
    if (!palette_ || palette_->isVisible()) {
        return;
    }
    const Scheduler::TimePoint now = scheduler_.now();
    if (drawnAt_ && now - *drawnAt_ < drawnFreshFor_) {
        return;
    }
    drawnAt_ = now;
    palette_->prewarm(config, isChineseUI);
}

void PaletteRoad::show(const std::optional<SelectionContext>& context, const AppConfig& config,
                       bool isChineseUI, const std::optional<RunningApplication>& previousApp,
                       const ActionAvailability& availability,
                       QuickPalettePresenting::ExecuteHandler onExecute, std::function<void()> onDismiss) {
    palette_->setActivationTime(std::exchange(userTime_, 0));
    palette_->setActionAvailability(availability);
    palette_->show(context, config, isChineseUI, previousApp, std::move(onExecute), std::move(onDismiss));
    trace_.mark("shown");
    drawnAt_ = scheduler_.now();
}

bool PaletteRoad::showCapture(const std::optional<SelectionContext>& context, const AppConfig& config,
                              bool isChineseUI, const std::optional<RunningApplication>& previousApp,
                              const ActionAvailability& availability,
                              QuickPalettePresenting::ExecuteHandler onExecute,
                              std::function<void()> onDismiss, std::function<void(std::string)> logOpening) {
    trace_.mark("captured");
    if (isVisible()) {
        trace_.cancel();
        palette_->fillInSelection(context);
        return true;
    }
    if (!palette_) {
        trace_.cancel();
        return false;
    }
    show(context, config, isChineseUI, previousApp, availability, std::move(onExecute), std::move(onDismiss));
    logOpeningWhenDrawn(std::move(logOpening));
    return true;
}

void PaletteRoad::runWhenFocusBack(std::function<void()> entry) {
    waitingEntry_ = std::move(entry);
    waitingEntryCall_ = scheduler_.schedule(entryDelay, [this] { runWaitingEntry(); });
}

void PaletteRoad::runWaitingEntry() {
    // Taken out first: the entry may ask for the next one.
    const std::function<void()> entry = std::exchange(waitingEntry_, nullptr);
    waitingEntryCall_.reset();
    if (entry) {
        entry();
    }
}

void PaletteRoad::cancelWaitingEntry() {
    waitingEntryCall_.reset();
    waitingEntry_ = nullptr;
}

void PaletteRoad::logOpeningWhenDrawn(std::function<void(std::string)> log) {
    if (!palette_) {
        return;
    }
    palette_->whenNextFrameDrawn([weak = std::weak_ptr<PaletteRoad*>(alive_), log = std::move(log)] {
        const auto alive = weak.lock();
        PaletteRoad* road = alive ? *alive : nullptr;
        if (road == nullptr) {
            return;
        }
        if (!road->isVisible()) {
            road->trace_.cancel();
        } else if (auto line = road->trace_.finish("painted")) {
            log(std::move(*line));
        }
    });
}

}  // namespace glimmet
