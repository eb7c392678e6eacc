#pragma once

#include <cstdint>

#include "app/platform/KeyboardPoster.h"

namespace glimmet {

// How the focused application takes the synthetic copy, cut and paste keys.
struct SyntheticKeyProfile {
    // A terminal reads Ctrl+C as an interrupt and pastes with Ctrl+Shift+V.
    bool isTerminal = false;
    // xterm has no clipboard chord: it pastes PRIMARY with Shift+Insert.
    bool pastesPrimaryWithShiftInsert = false;

    bool operator==(const SyntheticKeyProfile&) const = default;
};

// Posts the program's own copy, cut and paste keystrokes (⌘C, ⌘X, ⌘V: Ctrl on Linux), which
// the event monitor knows as its own.
class SyntheticKeyPoster {
  public:
    static constexpr std::uint32_t copyKeyCode = 8;
    static constexpr std::uint32_t pasteKeyCode = 9;
    static constexpr std::uint32_t cutKeyCode = 7;
    static constexpr std::uint32_t insertKeyCode = 114;
    static constexpr std::uint32_t commandModifier = 0x100;
    static constexpr std::uint32_t shiftModifier = 0x200;

    explicit SyntheticKeyPoster(KeyboardPoster& keyboard) : keyboard_(keyboard) {}

    // False when nothing was posted: never into a terminal, where it would interrupt.
    bool postCopy(const SyntheticKeyProfile& profile);
    bool postCut(const SyntheticKeyProfile& profile);
    // With `shift` (or into a terminal) ⌘⇧V; Shift+Insert where the profile says so.
    bool postPaste(const SyntheticKeyProfile& profile, bool shift = false);
    // A modifier the user still holds would turn the keystroke into another command.
    bool modifiersHeld() { return keyboard_.modifiersHeld(); }

  private:
    KeyboardPoster& keyboard_;
};

}  // namespace glimmet
