#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/support/Enumeration.h"

namespace glimmet {

// The automatic check's interval choices, in hours.
enum class UpdateIntervalOption { sixHours, twelveHours, daily, weekly };

template <>
struct EnumCases<UpdateIntervalOption> {
    using E = UpdateIntervalOption;
    static constexpr std::array values{E::sixHours, E::twelveHours, E::daily, E::weekly};
    static constexpr std::array<std::string_view, values.size()> names{"sixHours", "twelveHours", "daily",
                                                                       "weekly"};
};

std::int64_t hours(UpdateIntervalOption option);
// The option a stored hour count shows as; the stored value itself is left alone.
UpdateIntervalOption nearestUpdateInterval(std::int64_t hours);
std::string label(UpdateIntervalOption option, bool chinese);

}  // namespace glimmet
