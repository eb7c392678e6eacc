#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/Date.h"
#include "core/support/Enumeration.h"
#include "core/support/Uuid.h"

namespace glimmet {

// The in-memory diagnostic log: the most recent entries only, never written to disk.
// Safe to append from any thread while another reads.
class MemoryLogRing {
  public:
    enum class LogLevel { debug, info, warning, error };
    enum class LogCategory {
        engine,
        accessibility,
        clipboard,
        action,
        translate,
        ai,
        rules,
        updater,
        lifecycle
    };

    struct LogEntry {
        Uuid id;
        Date timestamp;
        LogLevel level = LogLevel::info;
        LogCategory category = LogCategory::engine;
        std::string message;

        bool operator==(const LogEntry&) const = default;
    };

    using Clock = std::function<Date()>;

    explicit MemoryLogRing(int capacity, Clock clock = &Date::now);

    int capacity() const { return capacity_; }
    int count() const;

    void append(LogLevel level, LogCategory category, std::string message);

    std::vector<LogEntry> entries() const;
    std::vector<LogEntry> reversedEntries() const;
    void clear();

    // One line per entry, oldest first: "[time] [LEVEL] [category] message".
    std::string formattedExport() const;

    // A message as one line of plain text: line breaks and tabs become blanks, and the control
    // characters a terminal would act on (names of other programs' windows can carry them) go.
    static std::string printableLine(std::string_view message);

  private:
    const int capacity_;
    const Clock clock_;
    mutable std::mutex lock_;
    std::vector<std::optional<LogEntry>> buffer_;
    int head_ = 0;
    int storageCount_ = 0;
};

template <>
struct EnumCases<MemoryLogRing::LogLevel> {
    using E = MemoryLogRing::LogLevel;
    static constexpr std::array values{E::debug, E::info, E::warning, E::error};
    static constexpr std::array<std::string_view, values.size()> names{"debug", "info", "warning", "error"};
};

template <>
struct EnumCases<MemoryLogRing::LogCategory> {
    using E = MemoryLogRing::LogCategory;
    static constexpr std::array values{E::engine, E::accessibility, E::clipboard, E::action,   E::translate,
                                       E::ai,     E::rules,         E::updater,   E::lifecycle};
    static constexpr std::array<std::string_view, values.size()> names{
        "engine", "accessibility", "pasteboard", "action",   "translate",
        "ai",     "rules",         "updater",    "lifecycle"};
};

bool decodeJson(const nlohmann::json& j, MemoryLogRing::LogEntry& out);
nlohmann::json encodeJson(const MemoryLogRing::LogEntry& entry);

}  // namespace glimmet
