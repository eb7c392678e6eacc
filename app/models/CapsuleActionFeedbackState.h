#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// What a capsule button shows about its action: nothing, a spinner, the two-tap confirmation,
// or the mark of the last run.
enum class CapsuleActionFeedbackState { idle, loading, confirming, success, failure };

template <>
struct EnumCases<CapsuleActionFeedbackState> {
    static constexpr std::array values{CapsuleActionFeedbackState::idle, CapsuleActionFeedbackState::loading,
                                       CapsuleActionFeedbackState::confirming,
                                       CapsuleActionFeedbackState::success,
                                       CapsuleActionFeedbackState::failure};
    static constexpr std::array<std::string_view, values.size()> names{"idle", "loading", "confirming",
                                                                       "success", "failure"};
};

constexpr std::string_view rawValue(CapsuleActionFeedbackState value) {
    return EnumCases<CapsuleActionFeedbackState>::names[static_cast<std::size_t>(value)];
}

// The side of the capsule that carries its pointer: `down` hangs below a capsule placed above
// the selection, `up` stands on a capsule placed below it.
enum class CapsuleArrowDirection { down, up };

template <>
struct EnumCases<CapsuleArrowDirection> {
    static constexpr std::array values{CapsuleArrowDirection::down, CapsuleArrowDirection::up};
    static constexpr std::array<std::string_view, values.size()> names{"down", "up"};
};

constexpr std::string_view rawValue(CapsuleArrowDirection value) {
    return EnumCases<CapsuleArrowDirection>::names[static_cast<std::size_t>(value)];
}

}  // namespace glimmet
