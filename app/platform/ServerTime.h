#pragma once

#include <cstdint>

namespace glimmet {

// The display server's clock: milliseconds in 32 bits, which wrap after 49 days. Two of its times
// are compared by their difference.
struct ServerTime {
    static constexpr bool isAtOrAfter(std::uint32_t time, std::uint32_t reference) {
        return static_cast<std::int32_t>(time - reference) >= 0;
    }
};

}  // namespace glimmet
