#pragma once

#include <functional>

#include "app/platform/HapticPerformer.h"

namespace glimmet {

// The one haptic of the executors: a generic tap, now, when the setting allows it.
struct HapticFeedback {
    static void performIfEnabled(HapticPerformer& performer, bool enabled) {
        if (enabled) {
            performer.performGeneric();
        }
    }
    // The same tap, for later (once a URL's handler took it).
    static std::function<void()> later(HapticPerformer& performer, bool enabled) {
        return [&performer, enabled] { performIfEnabled(performer, enabled); };
    }
};

}  // namespace glimmet
