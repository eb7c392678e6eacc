/*
 * Turns the interval choices into hours and display names, and maps a stored hour count back to a
 * choice.
 */
#include "app/models/UpdateIntervalOption.h"

namespace glimmet {

std::int64_t hours(UpdateIntervalOption option) {
    switch (option) {
        case UpdateIntervalOption::sixHours:
            return 6;
        case UpdateIntervalOption::twelveHours:
            return 12;
        case UpdateIntervalOption::daily:
            return 24;
        case UpdateIntervalOption::weekly:
            return 168;
    }
    // Reached only by a value outside the enumeration, which then counts as daily.
    return 24;
}

UpdateIntervalOption nearestUpdateInterval(std::int64_t h) {
    // Examples at the limits: 9 gives sixHours, 10 and 18 twelveHours, 19 and 72 daily, 73 weekly.
    // Zero and negative counts give sixHours.
    if (h < 10) {
        return UpdateIntervalOption::sixHours;
    }
    if (h <= 18) {
        return UpdateIntervalOption::twelveHours;
    }
    if (h <= 72) {
        return UpdateIntervalOption::daily;
    }
    return UpdateIntervalOption::weekly;
}

std::string label(UpdateIntervalOption option, bool chinese) {
    switch (option) {
        case UpdateIntervalOption::sixHours:
            return chinese ? "6 小时" : "6h";
        case UpdateIntervalOption::twelveHours:
            return chinese ? "12 小时" : "12h";
        case UpdateIntervalOption::daily:
            return chinese ? "每天" : "Daily";
        case UpdateIntervalOption::weekly:
            return chinese ? "每周" : "Weekly";
    }
    return {};
}

}  // namespace glimmet
