/*
 * Checks the edges and midpoints derived from an origin and a size, then the JSON form, an object
 * with four required numbers.
 */
#include <gtest/gtest.h>

#include "core/text/SelectionRect.h"

namespace glimmet {
namespace {

TEST(SelectionRectTest, DerivesMidpointsAndFarEdges) {
    // The negative origin tests the signs: -20 + 40 / 2 gives 0 for midY, and -20 + 40 gives 20
    // for maxY.
    const SelectionRect rect{10, -20, 5, 40};
    EXPECT_EQ(rect.midX(), 12.5);
    EXPECT_EQ(rect.midY(), 0.0);
    EXPECT_EQ(rect.maxX(), 15.0);
    EXPECT_EQ(rect.maxY(), 20.0);
}

TEST(SelectionRectTest, CodesJsonWithFourRequiredNumbers) {
    const SelectionRect rect{1.5, 2, 300, 40.25};
    const auto encoded = encodeJson(rect);
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"x":1.5,"y":2.0,"width":300.0,"height":40.25})"));
    SelectionRect decoded;
    ASSERT_TRUE(decodeJson(encoded, decoded));
    EXPECT_EQ(decoded, rect);
    // Integers are numbers too.
    ASSERT_TRUE(decodeJson(nlohmann::json::parse(R"({"x":1,"y":2,"width":3,"height":4})"), decoded));
    EXPECT_EQ(decoded, (SelectionRect{1, 2, 3, 4}));

    for (const char* key : {"x", "y", "width", "height"}) {
        auto missing = encoded;
        missing.erase(key);
        EXPECT_FALSE(decodeJson(missing, decoded)) << key;
        // A number written as a string is refused, not converted.
        auto wrong = encoded;
        wrong[key] = "1";
        EXPECT_FALSE(decodeJson(wrong, decoded)) << key;
    }
    // Four numbers in the right order are not enough; the reader needs the named keys.
    EXPECT_FALSE(decodeJson(nlohmann::json::array({1, 2, 3, 4}), decoded));
}

}  // namespace
}  // namespace glimmet
