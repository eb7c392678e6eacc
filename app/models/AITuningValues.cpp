/*
 * Converts between the stored temperature and time-out, the slider positions and the tags. Slider
 * positions are limited to the range, values to be stored are also rounded to a step, and tags
 * print what is stored without limiting it.
 */
#include "app/models/AITuningValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace glimmet::AITuningValues {

double temperatureSliderValue(const AIModelConfig& model) {
    const double stored = model.temperature;
    // NaN is caught first because std::clamp compares with it and would hand it back.
    return std::isnan(stored) ? 0.0 : std::clamp(stored, 0.0, 1.0);
}

double storedTemperature(double value) {
    if (std::isnan(value) || value < 0) {
        return 0.0;
    }
    // Tenths counted as whole numbers, so 0.34 stores the same double as the literal 0.3.
    return std::round(std::min(value, 1.0) * temperatureSteps) / temperatureSteps;
}

double timeoutSliderValue(const AIModelConfig& model) {
    return static_cast<double>(std::clamp(model.timeoutSeconds, timeoutMinimum, timeoutMaximum));
}

std::int64_t storedTimeout(double value) {
    if (std::isnan(value)) {
        return timeoutMinimum;
    }
    // For 100, 100 / 15 is about 6.67, which rounds to 7 and gives 105.
    const double steps =
        std::round(value / static_cast<double>(timeoutStep)) * static_cast<double>(timeoutStep);
    // Limiting before the cast keeps infinite or huge values inside what the integer can hold. An
    // input of 20 becomes 15 above and 30 here.
    return static_cast<std::int64_t>(
        std::clamp(steps, static_cast<double>(timeoutMinimum), static_cast<double>(timeoutMaximum)));
}

std::string temperatureTag(const AIModelConfig& model) {
    // Independent of the process locale, which Qt sets from the desktop's.
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, model.temperature, std::chars_format::fixed, 1);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string("0.0");
}

std::string timeoutTag(const AIModelConfig& model) {
    return std::to_string(model.timeoutSeconds) + "s";
}

}  // namespace glimmet::AITuningValues
