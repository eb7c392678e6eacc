/*
 * Names the stages at which a self-update can fail, together with the list of its cases and the
 * text form of each.
 */
#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// Which step of self-update failed.
enum class UpdateErrorStage { check, download, verify, install };

// Kept by hand: a new enumerator has to be added here and in rawValue.
template <>
struct EnumCases<UpdateErrorStage> {
    static constexpr std::array values{UpdateErrorStage::check, UpdateErrorStage::download,
                                       UpdateErrorStage::verify, UpdateErrorStage::install};
};

constexpr std::string_view rawValue(UpdateErrorStage stage) {
    switch (stage) {
        case UpdateErrorStage::check:
            return "check";
        case UpdateErrorStage::download:
            return "download";
        case UpdateErrorStage::verify:
            return "verify";
        case UpdateErrorStage::install:
            return "install";
    }
    // Reached only by a value outside the enumerators.
    return "check";
}

}  // namespace glimmet
