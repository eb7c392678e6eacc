#pragma once

#include <QString>
#include <QTimeZone>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/config/MemoryLogRing.h"
#include "core/support/Enumeration.h"

namespace glimmet {

// The level filter of the logs page.
enum class LogLevelFilter { all, warningPlus };

template <>
struct EnumCases<LogLevelFilter> {
    static constexpr std::array values{LogLevelFilter::all, LogLevelFilter::warningPlus};
    static constexpr std::array<std::string_view, values.size()> names{"all", "warningPlus"};
};

constexpr std::string_view rawValue(LogLevelFilter value) {
    return EnumCases<LogLevelFilter>::names[static_cast<std::size_t>(value)];
}

// The filters of the logs page and the texts derived from them; the entries come from outside.
class LogsPageModel {
  public:
    using Entry = MemoryLogRing::LogEntry;
    using Category = MemoryLogRing::LogCategory;

    std::optional<Category> selectedCategory;
    LogLevelFilter levelFilter = LogLevelFilter::all;

    bool isFiltering() const { return selectedCategory.has_value() || levelFilter != LogLevelFilter::all; }
    bool passes(const Entry& entry) const;
    // The entries that pass both filters, in their order.
    std::vector<Entry> filtered(const std::vector<Entry>& entries) const;
    void resetFilters() {
        selectedCategory.reset();
        levelFilter = LogLevelFilter::all;
    }

    // "12 / 300".
    static QString countTag(std::size_t shown, int capacity);
    static QString chipTitle(Category category, bool chinese);
    // A row's category reads in the interface's language, as its chip does.
    static QString rowLabel(Category category, bool chinese);
    static QString badgeText(MemoryLogRing::LogLevel level);
    // 24-hour "HH:mm:ss" in `zone`, whatever the interface language.
    static QString rowTime(Date timestamp, const QTimeZone& zone);
};

}  // namespace glimmet
