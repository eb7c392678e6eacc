/*
 * Converts between stored trigger settings and slider positions. Positions are rounded and clamped
 * before they are stored, while the tags print the stored number without the slider's limits, so a
 * stored drag threshold of 30 shows "30 pt" with its slider at 20.
 */
#include "app/models/TriggerSliderValues.h"

#include <algorithm>
#include <cmath>

namespace glimmet::TriggerSliderValues {

double dragSliderPosition(const AppConfig& config) {
    const double stored = config.dragThresholdPoints;
    // Clamping would let not-a-number through, as its comparisons are false, so it is caught
    // first.
    return std::isnan(stored) ? dragMinimum : std::clamp<double>(stored, dragMinimum, dragMaximum);
}

double debounceSliderPosition(const AppConfig& config) {
    return static_cast<double>(std::clamp<std::int64_t>(config.debounceMilliseconds, 0, debounceMaximum));
}

double actionsSliderPosition(const AppConfig& config) {
    return static_cast<double>(config.maxVisibleActions);
}

double storedDragThreshold(double position) {
    if (std::isnan(position)) {
        return dragMinimum;
    }
    return std::clamp<double>(std::round(position), dragMinimum, dragMaximum);
}

std::int64_t storedDebounce(double position) {
    if (std::isnan(position)) {
        return 0;
    }
    // Picks the nearest multiple of the step: 37 / 5 = 7.4 becomes 7 and stores 35, while 38 gives
    // 8 and stores 40.
    const double steps = std::round(position / debounceStep) * debounceStep;
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<std::int64_t>(std::clamp<double>(steps, 0, debounceMaximum));
}

std::int64_t storedMaxVisibleActions(double position) {
    if (std::isnan(position)) {
        return actionsMinimum;
    }
    return static_cast<std::int64_t>(
        std::clamp<double>(std::round(position), actionsMinimum, actionsMaximum));
}

std::string dragTag(const AppConfig& config) {
    const double stored = config.dragThresholdPoints;
    // Infinities and not-a-number have no integer to print.
    if (!std::isfinite(stored)) {
        return "0 pt";
    }
    // Rounded half away from zero; far-out values are clamped rather than overflowing.
    const double whole = std::clamp(std::round(stored), -1e15, 1e15);
    return std::to_string(static_cast<std::int64_t>(whole)) + " pt";
}

std::string debounceTag(const AppConfig& config) {
    return std::to_string(config.debounceMilliseconds) + " ms";
}

std::string actionsTag(const AppConfig& config) {
    return std::to_string(config.maxVisibleActions);
}

}  // namespace glimmet::TriggerSliderValues
