#pragma once

#include <chrono>
#include <cstdint>

// How long something took, in the milliseconds that logs and timing texts show.
namespace glimmet {

// An elapsed time as real milliseconds, for lines that show fractions or compare below 1 ms.
double realMilliseconds(std::chrono::nanoseconds elapsed);

// The nearest whole millisecond, halves away from zero. A negative or NaN value gives 0 (a clock
// reading taken out of order is shown as no time); one beyond the 64-bit range the largest value.
std::int64_t wholeMilliseconds(double milliseconds);
std::int64_t wholeMilliseconds(std::chrono::nanoseconds elapsed);

}  // namespace glimmet
