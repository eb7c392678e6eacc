/*
 * Turns copy, cut and paste into key codes and modifiers that suit the program's profile. All of
 * them go through postKey, which asks reaches just before the key is handed to keyboard_, so false
 * means a refusal here or a failed post.
 */
#include "app/capture/SyntheticKeyPoster.h"

namespace glimmet {

bool SyntheticKeyPoster::reaches(const KeyDestination& to) {
    if (workspace_ == nullptr) {
        return true;
    }
    // The focused window is asked only of a destination that names one.
    return SyntheticKeyRule::reaches(to, workspace_->frontmostApplication(),
                                     to.window ? workspace_->frontmostWindow() : std::nullopt,
                                     workspace_->selfPID());
}

bool SyntheticKeyPoster::postCopy(const KeyDestination& to, const SyntheticKeyProfile& profile) {
    return !profile.isTerminal && postKey(to, copyKeyCode, commandModifier);
}

bool SyntheticKeyPoster::postCut(const KeyDestination& to, const SyntheticKeyProfile& profile) {
    return !profile.isTerminal && postKey(to, cutKeyCode, commandModifier);
}

bool SyntheticKeyPoster::postPaste(const KeyDestination& to, const SyntheticKeyProfile& profile, bool shift) {
    // Tested before isTerminal, so with this flag a terminal gets Shift+Insert and `shift` has no
    // effect.
    if (profile.pastesPrimaryWithShiftInsert) {
        return postKey(to, insertKeyCode, shiftModifier);
    }
    const bool withShift = shift || profile.isTerminal;
    // A plain paste sends 0x100; with Shift it is 0x100 | 0x200 = 0x300.
    return postKey(to, pasteKeyCode, commandModifier | (withShift ? shiftModifier : 0));
}

bool SyntheticKeyPoster::postKey(const KeyDestination& to, std::uint32_t keyCode, std::uint32_t modifiers,
                                 bool marked) {
    if (!reaches(to)) {
        return false;
    }
    return marked ? keyboard_.postKeystroke(keyCode, modifiers)
                  : keyboard_.postUnmarkedKeystroke(keyCode, modifiers);
}

}  // namespace glimmet
