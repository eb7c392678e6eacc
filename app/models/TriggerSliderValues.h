#pragma once

#include <cstdint>
#include <string>

#include "core/config/AppConfig.h"

namespace glimmet {

// The three sliders of the trigger settings: where a stored value puts the slider, and what a
// slider position stores (whole steps, clamped). Not-a-number positions store the lower end.
namespace TriggerSliderValues {

inline constexpr int dragMinimum = 2;
inline constexpr int dragMaximum = 20;
inline constexpr int debounceMaximum = 150;
inline constexpr int debounceStep = 5;
inline constexpr int actionsMinimum = 4;
inline constexpr int actionsMaximum = 10;

double dragSliderPosition(const AppConfig& config);
double debounceSliderPosition(const AppConfig& config);
double actionsSliderPosition(const AppConfig& config);

double storedDragThreshold(double position);
std::int64_t storedDebounce(double position);
std::int64_t storedMaxVisibleActions(double position);

// The value tags: the stored value, not the slider's.
std::string dragTag(const AppConfig& config);
std::string debounceTag(const AppConfig& config);
std::string actionsTag(const AppConfig& config);

}  // namespace TriggerSliderValues
}  // namespace glimmet
