/*
 * Checks the arithmetic between the tuning sliders and the stored configuration, with no surface
 * or section involved. Writing rounds and limits a value before it is stored; reading limits it
 * for the slider but leaves it as stored for the tag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/models/AITuningValues.h"

namespace glimmet {
namespace {

TEST(AITuningValuesTest, TemperatureWritesTheNearestTenth) {
    struct Case {
        double value;
        double stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The value is limited to 0 to 1 and rounded to a tenth, halves going up: 0.25 becomes 0.3 and
    // 0.05 becomes 0.1. Infinities go to the nearer end and not-a-number to 0.
    for (const Case& c : {Case{0.36, 0.4}, Case{0.34, 0.3}, Case{0.25, 0.3}, Case{1.7, 1.0}, Case{-0.2, 0.0},
                          Case{nan, 0.0}, Case{-infinity, 0.0}, Case{infinity, 1.0}, Case{0.0, 0.0},
                          Case{0.05, 0.1}, Case{0.94, 0.9}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.value);
        // Exactly the double a literal tenth is, so the settings file holds 0.3 and not 0.30000000000000004.
        EXPECT_EQ(AITuningValues::storedTemperature(c.value), c.stored);
    }
    AIModelConfig model;
    model.temperature = AITuningValues::storedTemperature(0.34);
    EXPECT_EQ(encodeJson(model).at("temperature").dump(), "0.3");
    // A value a hair above 0.7 must collapse to the plain 0.7, or the extra digits would show up
    // in the JSON.
    model.temperature = AITuningValues::storedTemperature(0.7 * 1.0000000001);
    EXPECT_EQ(encodeJson(model).at("temperature").dump(), "0.7");
}

TEST(AITuningValuesTest, TimeoutWritesWholeFifteenSecondStepsWithinTheRange) {
    struct Case {
        double value;
        std::int64_t stored;
    };
    // The border between two steps lies halfway: 172.4 / 15 is about 11.49 and gives 11 steps or
    // 165, while 172.5 / 15 is exactly 11.5 and gives 12 steps or 180. Results under 30 are raised
    // to 30.
    for (const Case& c : {Case{37.5, 45}, Case{22.5, 30}, Case{97, 90}, Case{172.4, 165}, Case{172.5, 180},
                          Case{200, 180}, Case{0, 30}, Case{-60, 30}, Case{std::nan(""), 30}, Case{90, 90}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AITuningValues::storedTimeout(c.value), c.stored);
    }
}

TEST(AITuningValuesTest, SlidersSitInRangeWhileTagsShowTheStoredValues) {
    struct Case {
        double temperature;
        std::int64_t timeout;
        double temperatureSlider;
        double timeoutSlider;
        std::string temperatureTag;
        std::string timeoutTag;
    };
    // Stored values may lie outside the range or between steps. The slider is limited but not
    // rounded, so 0.25 stays 0.25. Its tag says 0.2, because 0.25 is exact in binary and the tie
    // goes to the even digit, whereas storing 0.25 would give 0.3.
    const std::vector<Case> cases{
        {0.3, 90, 0.3, 90, "0.3", "90s"},      {1.5, 200, 1.0, 180, "1.5", "200s"},
        {-0.4, 10, 0.0, 30, "-0.4", "10s"},    {std::nan(""), 45, 0.0, 45, "nan", "45s"},
        {0.25, 180, 0.25, 180, "0.2", "180s"},  // the tag rounds like printf's "%.1f"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperatureTag);
        AIModelConfig model;
        model.temperature = c.temperature;
        model.timeoutSeconds = c.timeout;
        EXPECT_EQ(AITuningValues::temperatureSliderValue(model), c.temperatureSlider);
        EXPECT_EQ(AITuningValues::timeoutSliderValue(model), c.timeoutSlider);
        EXPECT_EQ(AITuningValues::temperatureTag(model), c.temperatureTag);
        EXPECT_EQ(AITuningValues::timeoutTag(model), c.timeoutTag);
    }
}

}  // namespace
}  // namespace glimmet
