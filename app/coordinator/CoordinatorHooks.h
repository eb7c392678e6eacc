#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/chat/TranslationOutput.h"
#include "app/executors/BubbleContent.h"
#include "app/models/CapsuleActionFeedbackState.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// What the coordinator's streamed runs and the replacement may ask of the action road (ActionRoad)
// that runs them. Every hook holds the road weakly and does nothing (or answers a default) once it
// is gone.
struct CoordinatorHooks {
    std::function<AppConfig()> config;
    // The coordinator's copy of the selection when it is the same one (it may have been enriched
    // since), else the given copy.
    std::function<SelectionContext(const SelectionContext&)> freshestContext;
    // The bubble is visible and not fading out.
    std::function<bool()> isBubbleShowing;
    std::function<void(BubbleContent)> updateBubble;
    // Opens the bubble (or refreshes the visible one) with its handlers for that selection.
    std::function<void(BubbleContent, const SelectionContext&)> presentBubble;
    std::function<void(const std::string& actionID, CapsuleActionFeedbackState)> setActionState;
    // Appends a line and lets the logs page know.
    std::function<void(MemoryLogRing::LogLevel, MemoryLogRing::LogCategory, std::string)> log;
    std::function<void(const TranslationOutput&, std::int64_t charCount, std::optional<std::int64_t> ttftMs,
                       double totalMs, bool streamed)>
        logTranslationDiagnostics;
    // The tap, when the setting allows it.
    std::function<void()> hapticTap;
    std::function<void(const std::string& text, const SelectionContext&)> replaceSelection;
    std::function<void(bool animated)> dismissFloatingUI;
    std::function<void(std::string)> showNotice;
    // The current run ended by itself (not cancelled): nothing of it is left to cancel.
    std::function<void()> runFinished;
};

}  // namespace glimmet
