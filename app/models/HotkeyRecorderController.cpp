/*
 * Records one hotkey through a key monitor that exists only while recording. Starting installs a
 * handler that passes each key-down to the decision method, which cancels, waits, hints or
 * captures. Cancel and capture both stop the recording before they call back, and state changes
 * are announced through onChange.
 */
#include "app/models/HotkeyRecorderController.h"

#include <algorithm>
#include <array>

#include "app/capture/HotkeyManager.h"

namespace glimmet {
namespace {

// Command, Shift, Option and Control on either side, Caps Lock and Function.
constexpr std::array<std::uint32_t, 10> recorderModifierKeyCodes{55, 54, 56, 60, 58, 61, 59, 62, 57, 63};
// F1 to F20.
constexpr std::array<std::uint32_t, 20> recorderFunctionKeyCodes{
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

}  // namespace

HotkeyRecorderController::HotkeyRecorderController(LocalKeyMonitor& monitor)
    : keys_(monitor), self_(std::make_shared<HotkeyRecorderController*>(this)) {}

// Clears the shared cell first, so a handler that still runs afterwards finds null and lets its
// key through instead of reaching a dead controller.
HotkeyRecorderController::~HotkeyRecorderController() {
    *self_ = nullptr;
    monitor_.reset();
}

bool HotkeyRecorderController::isModifierKey(std::uint32_t keyCode) {
    return std::ranges::find(recorderModifierKeyCodes, keyCode) != recorderModifierKeyCodes.end();
}

bool HotkeyRecorderController::isFunctionKey(std::uint32_t keyCode) {
    return std::ranges::find(recorderFunctionKeyCodes, keyCode) != recorderFunctionKeyCodes.end();
}

void HotkeyRecorderController::startRecording(OnCapture onCapture, OnCancel onCancel) {
    // Drops the old monitor, its callbacks and any hint. When something was active this notifies
    // as well, so a restart runs onChange twice.
    stopRecording();
    isRecording_ = true;
    hintMessage_.reset();
    // The handler holds the controller weakly and the callbacks strongly.
    const std::weak_ptr<HotkeyRecorderController*> weak = self_;
    monitor_ = keys_.install([weak, onCapture = std::move(onCapture), onCancel = std::move(onCancel)](
                                 std::uint32_t keyCode, std::uint64_t flags) {
        const auto self = weak.lock();
        if (!self || *self == nullptr) {
            return false;
        }
        return (*self)->handleKeyDown(keyCode, flags & countedModifierMask, onCapture, onCancel);
    });
    changed();
}

void HotkeyRecorderController::stopRecording() {
    // Read before the fields are cleared, so that stopping an idle recorder stays silent.
    const bool wasActive = isRecording_ || hintMessage_ || monitor_;
    monitor_.reset();
    isRecording_ = false;
    hintMessage_.reset();
    if (wasActive) {
        changed();
    }
}

bool HotkeyRecorderController::handleKeyDown(std::uint32_t keyCode, std::uint64_t modifierFlags,
                                             const OnCapture& onCapture, const OnCancel& onCancel) {
    const std::uint64_t modifiers = modifierFlags & countedModifierMask;
    // Only a bare Escape cancels; with a counted modifier held it goes on and is recorded like
    // other keys.
    if (keyCode == escapeKeyCode && modifiers == 0) {
        // Stopping drops the monitor that holds the callbacks.
        const OnCancel cancel = onCancel;
        stopRecording();
        if (cancel) {
            cancel();
        }
        return true;
    }
    // A modifier pressed alone is swallowed without a hint, since the key it belongs to is still
    // to come.
    if (isModifierKey(keyCode)) {
        return true;
    }
    // A bare function key may be a hotkey, another bare key may not: code 96 (F5) without
    // modifiers is recorded, while code 0 sets the hint and recording goes on. Repeating the bare
    // key does not notify again.
    if (modifiers == 0 && !isFunctionKey(keyCode)) {
        if (hintMessage_ != modifierRequiredHint) {
            hintMessage_ = std::string(modifierRequiredHint);
            changed();
        }
        return true;
    }
    const HotkeyConfig recorded = HotkeyManager::formatHotkey(keyCode, modifiers);
    const OnCapture capture = onCapture;
    // Stopping comes before the callback, so the callback sees an idle recorder and may start a
    // new recording that nothing here then ends.
    stopRecording();
    if (capture) {
        capture(recorded);
    }
    return true;
}

void HotkeyRecorderController::changed() {
    if (onChange) {
        // Runs a copy, so a callback that replaces onChange does not destroy the function being
        // executed.
        const auto callback = onChange;
        callback();
    }
}

}  // namespace glimmet
