/*
 * Covers the logs page: which entries pass the category and level filters, and how counts,
 * categories, levels and times are worded. The filter tests set the model's two fields directly,
 * pass in the entries and compare the messages that come back. The text helpers are static and
 * take the language or the time zone as an argument, so their results do not depend on the
 * machine's settings.
 */
#include <gtest/gtest.h>

#include "app/models/LogsPageModel.h"

namespace glimmet {
namespace {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

// The id and the date are filler, since the filter tests tell entries apart by message alone.
MemoryLogRing::LogEntry entry(Level level, Category category, std::string message) {
    return {Uuid(), Date{0}, level, category, std::move(message)};
}

// Reduces entries to their messages, so one vector comparison checks both the selection and its
// order.
std::vector<std::string> messages(const std::vector<MemoryLogRing::LogEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) {
        result.push_back(e.message);
    }
    return result;
}

TEST(LogsPageModelTest, FiltersByCategoryAndLevelKeepingTheOrder) {
    const std::vector<MemoryLogRing::LogEntry> entries{
        entry(Level::error, Category::translate, "t-err"),
        entry(Level::info, Category::translate, "t-info"),
        entry(Level::warning, Category::ai, "ai-warn"),
        entry(Level::debug, Category::engine, "e-dbg"),
        entry(Level::warning, Category::translate, "t-warn"),
    };
    struct Case {
        std::optional<Category> category;
        LogLevelFilter level;
        std::vector<std::string> expected;
    };
    // warningPlus keeps warnings and errors, and both filters must pass. Of the three translate
    // entries, t-info drops out under warningPlus. The engine's single entry is a debug one, so
    // that case comes out empty, as does a category without entries.
    const Case cases[] = {
        {std::nullopt, LogLevelFilter::all, {"t-err", "t-info", "ai-warn", "e-dbg", "t-warn"}},
        {Category::translate, LogLevelFilter::all, {"t-err", "t-info", "t-warn"}},
        {std::nullopt, LogLevelFilter::warningPlus, {"t-err", "ai-warn", "t-warn"}},
        {Category::translate, LogLevelFilter::warningPlus, {"t-err", "t-warn"}},
        {Category::engine, LogLevelFilter::warningPlus, {}},
        {Category::updater, LogLevelFilter::all, {}},
    };
    for (const auto& c : cases) {
        LogsPageModel model;
        model.selectedCategory = c.category;
        model.levelFilter = c.level;
        EXPECT_EQ(messages(model.filtered(entries)), c.expected);
        EXPECT_EQ(model.isFiltering(), c.category.has_value() || c.level != LogLevelFilter::all);
        // A reset has to clear both fields: with either one left set, isFiltering would stay true.
        model.resetFilters();
        EXPECT_FALSE(model.isFiltering());
        EXPECT_EQ(model.filtered(entries).size(), entries.size());
    }
}

TEST(LogsPageModelTest, TextsOfTagsChipsRowsAndBadges) {
    // The shown count comes first, then the total, and zero shown is still written out.
    EXPECT_EQ(LogsPageModel::countTag(2, 300), "2 / 300");
    EXPECT_EQ(LogsPageModel::countTag(0, 300), "0 / 300");
    EXPECT_EQ(LogsPageModel::chipTitle(Category::lifecycle, true), "生命周期");
    EXPECT_EQ(LogsPageModel::chipTitle(Category::lifecycle, false), "Lifecycle");
    // Linux words, in the interface's language, for rows as for chips.
    const std::tuple<Category, const char*, const char*> named[] = {
        {Category::accessibility, "辅助功能", "Accessibility"},
        {Category::clipboard, "剪贴板", "Clipboard"},
        {Category::engine, "引擎", "Engine"},
    };
    for (const auto& [category, chinese, english] : named) {
        EXPECT_EQ(LogsPageModel::chipTitle(category, true), chinese);
        EXPECT_EQ(LogsPageModel::chipTitle(category, false), english);
        EXPECT_EQ(LogsPageModel::rowLabel(category, true), chinese);
        EXPECT_EQ(LogsPageModel::rowLabel(category, false), english);
    }
    const std::pair<Level, const char*> badges[] = {
        {Level::debug, "DBG"}, {Level::info, "INF"}, {Level::warning, "WRN"}, {Level::error, "ERR"}};
    for (const auto& [level, text] : badges) {
        EXPECT_EQ(LogsPageModel::badgeText(level), text);
    }
}

TEST(LogsPageModelTest, RowTimesAreTwentyFourHourInTheGivenZone) {
    // 2023-11-14T22:13:20Z.
    const Date instant = Date::fromUnixSeconds(1'700'000'000.0);
    // Only the time of day is shown: Shanghai is eight hours ahead, so 22:13:20 becomes 06:13:20
    // of the next day without any sign of the date change.
    EXPECT_EQ(LogsPageModel::rowTime(instant, QTimeZone::utc()), "22:13:20");
    EXPECT_EQ(LogsPageModel::rowTime(instant, QTimeZone(QByteArray("Asia/Shanghai"))), "06:13:20");
    // This constructor takes the offset in seconds, so minus five hours is -18000.
    EXPECT_EQ(LogsPageModel::rowTime(instant, QTimeZone(3600 * -5)), "17:13:20");
}

}  // namespace
}  // namespace glimmet
