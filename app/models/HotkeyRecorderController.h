#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/LocalKeyMonitor.h"
#include "core/config/HotkeyConfig.h"

namespace glimmet {

// Turns the next key combination typed into the program's windows into a global hotkey. While it
// records, every key-down aimed at those windows is swallowed. It never stores anything: the
// owner's callbacks do. Main thread.
class HotkeyRecorderController {
  public:
    static constexpr std::string_view modifierRequiredHint = "modifier_required";
    // Shift, control, option and command; caps lock, function and the keypad flag never count.
    static constexpr std::uint64_t countedModifierMask = 0x1E0000;
    static constexpr std::uint32_t escapeKeyCode = 53;

    using OnCapture = std::function<void(const HotkeyConfig&)>;
    using OnCancel = std::function<void()>;

    explicit HotkeyRecorderController(LocalKeyMonitor& monitor);
    ~HotkeyRecorderController();
    HotkeyRecorderController(const HotkeyRecorderController&) = delete;
    HotkeyRecorderController& operator=(const HotkeyRecorderController&) = delete;

    bool isRecording() const { return isRecording_; }
    const std::optional<std::string>& hintMessage() const { return hintMessage_; }
    bool hasMonitor() const { return monitor_ != nullptr; }

    // Replaces a running recording and its callbacks.
    void startRecording(OnCapture onCapture, OnCancel onCancel = nullptr);
    // Safe when idle; never calls a callback.
    void stopRecording();
    // The decision for one key-down while recording; always consumes the key.
    bool handleKeyDown(std::uint32_t keyCode, std::uint64_t modifierFlags, const OnCapture& onCapture,
                       const OnCancel& onCancel);

    static bool isModifierKey(std::uint32_t keyCode);
    static bool isFunctionKey(std::uint32_t keyCode);

    // Runs after isRecording or hintMessage changed.
    std::function<void()> onChange;

  private:
    void changed();

    LocalKeyMonitor& keys_;
    bool isRecording_ = false;
    std::optional<std::string> hintMessage_;
    std::unique_ptr<LocalKeyMonitor::Token> monitor_;
    std::shared_ptr<HotkeyRecorderController*> self_;
};

}  // namespace glimmet
