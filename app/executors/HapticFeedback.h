#pragma once

#include "app/platform/HapticPerformer.h"

namespace glimmet {

// The one haptic of the executors: a generic tap, now, when the setting allows it.
struct HapticFeedback {
    static void performIfEnabled(HapticPerformer& performer, bool enabled) {
        if (enabled) {
            performer.performGeneric();
        }
    }
};

}  // namespace glimmet
