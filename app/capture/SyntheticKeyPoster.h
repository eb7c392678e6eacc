#pragma once

#include <cstdint>

#include "app/capture/SyntheticKeyRule.h"
#include "app/platform/KeyboardPoster.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// How the focused application takes the synthetic copy, cut and paste keys.
struct SyntheticKeyProfile {
    // A terminal reads Ctrl+C as an interrupt and pastes with Ctrl+Shift+V.
    bool isTerminal = false;
    // xterm has no clipboard chord: it pastes PRIMARY with Shift+Insert.
    bool pastesPrimaryWithShiftInsert = false;

    bool operator==(const SyntheticKeyProfile&) const = default;
};

// Posts the program's own keystrokes into another program: copy, cut and paste (Ctrl+C, Ctrl+X,
// Ctrl+V), which the event monitor knows as its own, and a road's other keys. Every key
// is typed only when its destination holds the focus at that moment (SyntheticKeyRule::reaches,
// asked of the workspace): a road that waited for a read, a write or the clipboard never types
// into the program that came to the front meanwhile.
class SyntheticKeyPoster {
  public:
    static constexpr std::uint32_t copyKeyCode = 8;
    static constexpr std::uint32_t pasteKeyCode = 9;
    static constexpr std::uint32_t cutKeyCode = 7;
    static constexpr std::uint32_t insertKeyCode = 114;
    static constexpr std::uint32_t commandModifier = 0x100;
    static constexpr std::uint32_t shiftModifier = 0x200;

    // Without a workspace every destination is taken to hold the focus: for a test or a tool
    // that drives one window it made.
    explicit SyntheticKeyPoster(KeyboardPoster& keyboard, WorkspacePort* workspace = nullptr)
        : keyboard_(keyboard), workspace_(workspace) {}

    // False when nothing was posted: never into a terminal, where it would interrupt, and never
    // where `to` has lost the focus.
    bool postCopy(const KeyDestination& to, const SyntheticKeyProfile& profile);
    bool postCut(const KeyDestination& to, const SyntheticKeyProfile& profile);
    // With `shift` (or into a terminal) ⌘⇧V; Shift+Insert where the profile says so.
    bool postPaste(const KeyDestination& to, const SyntheticKeyProfile& profile, bool shift = false);
    // Another key of a road (a new chat, a new tab, Return); `marked` as the program's own, or
    // like a key the user typed.
    bool postKey(const KeyDestination& to, std::uint32_t keyCode, std::uint32_t modifiers,
                 bool marked = true);
    // Whether `to` holds the focus now.
    bool reaches(const KeyDestination& to);
    // A modifier the user still holds would turn the keystroke into another command.
    bool modifiersHeld() { return keyboard_.modifiersHeld(); }

  private:
    KeyboardPoster& keyboard_;
    WorkspacePort* workspace_;
};

}  // namespace glimmet
