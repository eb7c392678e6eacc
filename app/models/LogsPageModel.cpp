/*
 * Decides which log entries the page shows and words their labels, badges and times. The two
 * filters are the only state; the entries are passed in and copied out, so the source list is
 * never changed. The text functions are static and depend on their arguments alone.
 */
#include "app/models/LogsPageModel.h"

#include <QDateTime>

namespace glimmet {

// Both filters must agree. No selected category lets every category through, and outside `all`
// only warnings and errors pass.
bool LogsPageModel::passes(const Entry& entry) const {
    if (selectedCategory && *selectedCategory != entry.category) {
        return false;
    }
    return levelFilter == LogLevelFilter::all || entry.level == MemoryLogRing::LogLevel::warning ||
           entry.level == MemoryLogRing::LogLevel::error;
}

std::vector<LogsPageModel::Entry> LogsPageModel::filtered(const std::vector<Entry>& entries) const {
    std::vector<Entry> result;
    for (const Entry& entry : entries) {
        if (passes(entry)) {
            result.push_back(entry);
        }
    }
    return result;
}

QString LogsPageModel::countTag(std::size_t shown, int capacity) {
    return QStringLiteral("%1 / %2").arg(shown).arg(capacity);
}

QString LogsPageModel::chipTitle(Category category, bool chinese) {
    // There is no default branch, so a compiler can warn when a new category lacks a title. A
    // value outside the enum gets an empty string.
    switch (category) {
        case Category::engine:
            return chinese ? QStringLiteral("引擎") : QStringLiteral("Engine");
        case Category::accessibility:
            return chinese ? QStringLiteral("辅助功能") : QStringLiteral("Accessibility");
        case Category::clipboard:
            return chinese ? QStringLiteral("剪贴板") : QStringLiteral("Clipboard");
        case Category::action:
            return chinese ? QStringLiteral("动作") : QStringLiteral("Action");
        case Category::translate:
            return chinese ? QStringLiteral("翻译") : QStringLiteral("Translate");
        case Category::ai:
            return QStringLiteral("AI");
        case Category::rules:
            return chinese ? QStringLiteral("规则") : QStringLiteral("Rules");
        case Category::updater:
            return chinese ? QStringLiteral("更新") : QStringLiteral("Updater");
        case Category::lifecycle:
            return chinese ? QStringLiteral("生命周期") : QStringLiteral("Lifecycle");
    }
    return {};
}

QString LogsPageModel::rowLabel(Category category, bool chinese) {
    // Goes through the chip's title so that row and chip cannot drift apart.
    return chipTitle(category, chinese);
}

QString LogsPageModel::badgeText(MemoryLogRing::LogLevel level) {
    // The badges are the same in both languages, and each is three letters long.
    switch (level) {
        case MemoryLogRing::LogLevel::debug:
            return QStringLiteral("DBG");
        case MemoryLogRing::LogLevel::info:
            return QStringLiteral("INF");
        case MemoryLogRing::LogLevel::warning:
            return QStringLiteral("WRN");
        case MemoryLogRing::LogLevel::error:
            return QStringLiteral("ERR");
    }
    return {};
}

QString LogsPageModel::rowTime(Date timestamp, const QTimeZone& zone) {
    // Multiplying before the cast keeps the fraction: 1.5 s becomes 1500 ms. The cast then drops
    // what is below a millisecond, and 64 bits are needed because present-day epoch milliseconds
    // overflow 32.
    const auto millis = static_cast<qint64>(timestamp.unixSeconds() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(millis, zone).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace glimmet
