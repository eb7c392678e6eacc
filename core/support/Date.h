#pragma once

#include <compare>
#include <string>

namespace glimmet {

// A point in time as seconds since 2001-01-01T00:00:00Z, the form the program's JSON stores.
struct Date {
    static constexpr double kUnixOffset = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromUnixSeconds(double unixSeconds) { return Date{unixSeconds - kUnixOffset}; }
    static Date now();

    double unixSeconds() const { return secondsSinceReferenceDate + kUnixOffset; }
    Date addingSeconds(double seconds) const { return Date{secondsSinceReferenceDate + seconds}; }
    double secondsSince(Date other) const {
        return secondsSinceReferenceDate - other.secondsSinceReferenceDate;
    }

    // "2026-01-02T03:04:05.678Z" (UTC, milliseconds).
    std::string iso8601WithMilliseconds() const;

    auto operator<=>(const Date&) const = default;
};

}  // namespace glimmet
