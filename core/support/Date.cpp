/*
 * Takes the current time from the system clock and writes a Date as UTC text, both by way of Unix
 * seconds.
 */
#include "core/support/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace glimmet {

Date Date::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

std::string Date::iso8601WithMilliseconds() const {
    using namespace std::chrono;
    // Floor rounds times before 1970 down too: -0.0005 s becomes -1 ms, not 0.
    const auto totalMs = static_cast<long long>(std::floor(unixSeconds() * 1000.0));
    const sys_time<milliseconds> tp{milliseconds(totalMs)};
    // The midnight at or before tp, so the remainder is never negative: -1 ms gives 1969-12-31 and
    // 23:59:59.999.
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> hms{tp - day};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
    return buffer;
}

}  // namespace glimmet
