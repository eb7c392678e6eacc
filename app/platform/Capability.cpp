/*
 * Gives each capability its fixed text name.
 */
#include "app/platform/Capability.h"

namespace glimmet {

std::string_view rawValue(Capability capability) {
    switch (capability) {
        case Capability::onDeviceTranslation:
            return "onDeviceTranslation";
        case Capability::reminders:
            return "reminders";
        case Capability::appleScript:
            return "appleScript";
        case Capability::shortcuts:
            return "shortcuts";
        case Capability::globalInput:
            return "globalInput";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new one is left out.
    return "globalInput";
}

}  // namespace glimmet
