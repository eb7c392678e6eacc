#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace glimmet {

// A point in global screen coordinates with the origin at the top-left corner of the primary
// screen and y growing downwards, in device-independent pixels.
struct ScreenPoint {
    double x = 0;
    double y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

// One input event seen by a listen-only tap. Modifier flags use the bit values the capture
// logic was written for: Shift 0x20000, Control (Super) 0x40000, Option (Alt) 0x80000,
// Command (Ctrl) 0x100000. Key codes are the stored virtual key codes of a US keyboard.
struct InputEvent {
    enum class Kind { leftMouseDown, leftMouseUp, rightMouseDown, keyDown, scrollWheel };

    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;

    Kind kind = Kind::leftMouseDown;
    ScreenPoint location;
    std::uint64_t flags = 0;
    // 1 single, 2 double, 3 triple click; mouse-downs only.
    std::int64_t clickState = 0;
    // Key-downs only; 0xFFFF for a key without a stored code.
    std::uint16_t keyCode = 0;
    // The key was posted by this program (its synthetic copy, cut or paste).
    bool isOwnSynthetic = false;
    // Scroll events only: pixel deltas of the vertical and horizontal axes, then line deltas.
    double pointDelta1 = 0;
    double pointDelta2 = 0;
    std::int64_t lineDelta1 = 0;
    std::int64_t lineDelta2 = 0;
    // When the program read the event (monotonic), and the display server's own time of it in
    // milliseconds (0 when unknown): their difference is the input's delivery.
    std::chrono::steady_clock::time_point seenAt{};
    std::uint32_t serverTime = 0;
};

// Listens to the user's mouse and keyboard in every application without consuming anything.
// Events are delivered on the main thread.
class InputEventTap {
  public:
    using Handler = std::function<void(const InputEvent&)>;

    virtual ~InputEventTap() = default;

    // Mouse buttons and keys. False when the system does not let the program listen.
    virtual bool startMain(Handler handler) = 0;
    // Scroll events, delivered only while enabled. False when scrolling cannot be watched.
    virtual bool startScroll(Handler handler) = 0;
    virtual void setScrollEnabled(bool enabled) = 0;
    // Keys, delivered only while enabled (each start enables them); the buttons come either way.
    // A watch that needs the keyboard only while a panel shows leaves it alone otherwise.
    virtual void setKeysEnabled(bool enabled) = 0;
    // Ends both; harmless when nothing runs.
    virtual void stop() = 0;
};

}  // namespace glimmet
