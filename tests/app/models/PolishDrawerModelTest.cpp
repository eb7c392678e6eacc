/*
 * Checks the English and Chinese texts for the minimum-length rule and the active model, using
 * static calls that need no model object.
 */
#include <gtest/gtest.h>

#include "app/models/PolishDrawerModel.h"

namespace glimmet {
namespace {

TEST(PolishDrawerModelTest, TheMinimumIsShownAsAtLeastOne) {
    // Stored values below 1 read as 1, so -5 and 0 both give "1"; 120 passes through.
    const std::pair<std::int64_t, std::string> cases[] = {
        {-5, "1"}, {0, "1"}, {1, "1"}, {2, "2"}, {120, "120"}};
    for (const auto& [stored, shown] : cases) {
        EXPECT_EQ(PolishDrawerModel::longTextTexts(stored, false).description,
                  "Show Polish only when the selection has at least " + shown + " characters");
        EXPECT_EQ(PolishDrawerModel::longTextTexts(stored, true).description,
                  "开启后仅当选区达到 " + shown + " 字及以上时在胶囊中显示润色按钮");
    }
    EXPECT_EQ(PolishDrawerModel::modelLine("gpt-4o-mini", false), "Active model: gpt-4o-mini");
    EXPECT_EQ(PolishDrawerModel::modelLine("m", true), "当前润色模型：m");
}

}  // namespace
}  // namespace glimmet
