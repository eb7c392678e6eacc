#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/support/PosixDouble.h"

namespace glimmet {
namespace {

TEST(PosixDoubleTest, ReadsWhatStrtodReadsAndNothingMore) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"0", 0.0},
        {"12.5", 12.5},
        {"+12.5", 12.5},
        {"-12.5", -12.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-3", 0.001},
        {"0x10", 16.0},
        {"0X1p4", 16.0},
        {"-0x.8", -0.5},
        {"1e999", INFINITY},
        {"-1e999", -INFINITY},
        {"1e-999", 0.0},
        {"inf", INFINITY},
        {"-Infinity", -INFINITY},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"0x", std::nullopt},
        {"0xinf", std::nullopt},
        {"0x-1", std::nullopt},
        {"0xg", std::nullopt},
        {"1.2.3", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // full-width digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number::parsePosixDouble(c.text), c.expected) << c.text;
    }
    const auto nan = number::parsePosixDouble("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_TRUE(std::signbit(*number::parsePosixDouble("-0")));
}

}  // namespace
}  // namespace glimmet
