/*
 * Converts to fractional milliseconds first and rounds last, so 1,500,000 ns becomes 1.5 and then
 * 2 rather than being cut to 1.
 */
#include "core/support/WholeMilliseconds.h"

#include <cmath>
#include <limits>

namespace glimmet {

double realMilliseconds(std::chrono::nanoseconds elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::int64_t wholeMilliseconds(double milliseconds) {
    // Negated so that NaN, which fails every ordered comparison, also returns here and never
    // reaches llround.
    if (!(milliseconds > 0)) {
        return 0;
    }
    // 2^63 is the first double llround cannot hold.
    constexpr double limit = 9223372036854775808.0;
    if (milliseconds >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(std::llround(milliseconds));
}

std::int64_t wholeMilliseconds(std::chrono::nanoseconds elapsed) {
    return wholeMilliseconds(realMilliseconds(elapsed));
}

}  // namespace glimmet
