#pragma once

#include <cstdint>
#include <string>

#include "core/config/AIModelConfig.h"

namespace glimmet {

// The AI model's temperature and time-out sliders: where a stored value puts a slider, what a
// slider value stores, and the tags beside them. The temperature slider moves in tenths from 0 to
// 1, the time-out slider in 15-second steps from 30 to 180 seconds.
namespace AITuningValues {

inline constexpr int temperatureSteps = 10;  // tenths
inline constexpr std::int64_t timeoutStep = 15;
inline constexpr std::int64_t timeoutMinimum = 30;
inline constexpr std::int64_t timeoutMaximum = 180;

// The stored temperature within 0...1 (not a number reads as 0).
double temperatureSliderValue(const AIModelConfig& model);
// The nearest tenth of min(value, 1), halves away from zero; below 0 or not a number stores 0.
double storedTemperature(double value);
// The stored time-out within 30...180.
double timeoutSliderValue(const AIModelConfig& model);
// The nearest multiple of 15 (halves away from zero), then limited to 30...180; not a number is 30.
std::int64_t storedTimeout(double value);

// The tags show the stored values, also outside the sliders' ranges.
std::string temperatureTag(const AIModelConfig& model);
std::string timeoutTag(const AIModelConfig& model);

}  // namespace AITuningValues
}  // namespace glimmet
