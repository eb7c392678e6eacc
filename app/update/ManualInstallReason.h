/*
 * Names the reasons for a manual install and gives each a text form. A new reason has to be added
 * to the enum, the list of values and the switch alike.
 */
#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// Why the program cannot replace itself and the user installs the verified package by hand.
enum class ManualInstallReason { appTranslocated, directoryNotWritable, notRunningFromAppBundle };

// Makes the values available as a compile-time array, in declaration order.
template <>
struct EnumCases<ManualInstallReason> {
    static constexpr std::array values{ManualInstallReason::appTranslocated,
                                       ManualInstallReason::directoryNotWritable,
                                       ManualInstallReason::notRunningFromAppBundle};
};

constexpr std::string_view rawValue(ManualInstallReason reason) {
    switch (reason) {
        case ManualInstallReason::appTranslocated:
            return "appTranslocated";
        case ManualInstallReason::directoryNotWritable:
            return "directoryNotWritable";
        case ManualInstallReason::notRunningFromAppBundle:
            return "notRunningFromAppBundle";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "appTranslocated";
}

}  // namespace glimmet
