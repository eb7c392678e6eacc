/*
 * Checks how three trigger settings pass between a slider and an AppConfig. One direction turns a
 * slider position into the value to store; the other turns a stored value into a tag and a slider
 * position. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/TriggerSliderValues.h"

namespace glimmet {
namespace {

TEST(TriggerSliderValuesTest, SettersStoreWholeStepsWithinTheRange) {
    struct DoubleCase {
        double position;
        double stored;
    };
    // 20.5 would round to 21 but is held at 20, 4.5 rounds up to 5, and a position that is not a
    // number lands on the lower end, 2.
    for (const auto& c :
         {DoubleCase{1.2, 2}, DoubleCase{20.5, 20}, DoubleCase{4.5, 5}, DoubleCase{std::nan(""), 2}}) {
        EXPECT_DOUBLE_EQ(TriggerSliderValues::storedDragThreshold(c.position), c.stored) << c.position;
    }
    struct IntCase {
        double position;
        std::int64_t stored;
    };
    // Steps are 5 wide: 12.5 is 2.5 steps and goes to 15, while 153 rounds to 155 and is then held
    // at 150.
    for (const auto& c :
         {IntCase{12, 10}, IntCase{12.5, 15}, IntCase{-3, 0}, IntCase{153, 150}, IntCase{7, 5}}) {
        EXPECT_EQ(TriggerSliderValues::storedDebounce(c.position), c.stored) << c.position;
    }
    for (const auto& c : {IntCase{3.4, 4}, IntCase{10.5, 10}, IntCase{4.5, 5}, IntCase{-20, 4}}) {
        EXPECT_EQ(TriggerSliderValues::storedMaxVisibleActions(c.position), c.stored) << c.position;
    }
}

TEST(TriggerSliderValuesTest, TagsShowTheStoredValueWhileTheSliderSitsInRange) {
    AppConfig config = AppConfig::defaultConfig();
    config.dragThresholdPoints = 1.4;
    config.debounceMilliseconds = 7;
    config.maxVisibleActions = 12;
    // The tag rounds 1.4 to 1 without raising it to the slider's lower end, so the slider stands
    // at 2 beside it.
    EXPECT_EQ(TriggerSliderValues::dragTag(config), "1 pt");
    EXPECT_DOUBLE_EQ(TriggerSliderValues::dragSliderPosition(config), 2);
    EXPECT_EQ(TriggerSliderValues::debounceTag(config), "7 ms");
    EXPECT_DOUBLE_EQ(TriggerSliderValues::debounceSliderPosition(config), 7);
    EXPECT_EQ(TriggerSliderValues::actionsTag(config), "12");
    EXPECT_DOUBLE_EQ(TriggerSliderValues::actionsSliderPosition(config), 12);

    config.dragThresholdPoints = 2.5;
    EXPECT_EQ(TriggerSliderValues::dragTag(config), "3 pt") << "half away from zero";
    config.dragThresholdPoints = std::nan("");
    EXPECT_EQ(TriggerSliderValues::dragTag(config), "0 pt");
    EXPECT_DOUBLE_EQ(TriggerSliderValues::dragSliderPosition(config), 2);
    config.debounceMilliseconds = -40;
    EXPECT_DOUBLE_EQ(TriggerSliderValues::debounceSliderPosition(config), 0);
}

}  // namespace
}  // namespace glimmet
