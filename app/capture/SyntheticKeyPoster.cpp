#include "app/capture/SyntheticKeyPoster.h"

namespace glimmet {

bool SyntheticKeyPoster::postCopy(const SyntheticKeyProfile& profile) {
    return !profile.isTerminal && keyboard_.postKeystroke(copyKeyCode, commandModifier);
}

bool SyntheticKeyPoster::postCut(const SyntheticKeyProfile& profile) {
    return !profile.isTerminal && keyboard_.postKeystroke(cutKeyCode, commandModifier);
}

bool SyntheticKeyPoster::postPaste(const SyntheticKeyProfile& profile, bool shift) {
    if (profile.pastesPrimaryWithShiftInsert) {
        return keyboard_.postKeystroke(insertKeyCode, shiftModifier);
    }
    const bool withShift = shift || profile.isTerminal;
    return keyboard_.postKeystroke(pasteKeyCode, commandModifier | (withShift ? shiftModifier : 0));
}

}  // namespace glimmet
