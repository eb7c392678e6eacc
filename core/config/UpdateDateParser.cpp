/*
 * Turns date text into a point in time by trying three forms in turn: date-time with a fraction,
 * date-time without one, and a bare date. Each attempt starts a new Cursor at the beginning of the
 * trimmed text, reads it strictly left to right and gives up at the first mismatch, so a failed
 * form leaves nothing behind for the next.
 */
#include "core/config/UpdateDateParser.h"

#include <chrono>

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet::UpdateDateParser {
namespace {

// Reads the text from left to right, with pos_ never past the end. A read that fails leaves the
// position where it was, so the caller can test for something else at the same place.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Takes exactly count digits, leading zeros included; out is written only on success.
    bool digits(std::size_t count, int& out) {
        if (pos_ + count > text_.size()) {
            return false;
        }
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        out = value;
        return true;
    }

    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::optional<char> peek() const {
        return pos_ < text_.size() ? std::optional<char>(text_[pos_]) : std::nullopt;
    }

    // One or more digits as a fraction of a second.
    bool fraction(double& out) {
        double scale = 0.1;
        double value = 0;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // Each digit weighs a tenth of the one before: "25" gives 2 * 0.1 + 5 * 0.01 = 0.25.
            value += (text_[pos_] - '0') * scale;
            scale /= 10;
            ++pos_;
        }
        out = value;
        return pos_ > start;
    }

    bool atEnd() const { return pos_ == text_.size(); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<std::chrono::sys_days> calendarDate(Cursor& cursor) {
    int y = 0;
    int m = 0;
    int d = 0;
    if (!cursor.digits(4, y) || !cursor.literal('-') || !cursor.digits(2, m) || !cursor.literal('-') ||
        !cursor.digits(2, d)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // The digits alone allow dates such as 2025-02-30 or month 13; they must be refused before the
    // conversion to a day count.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(ymd);
}

std::optional<Date> internetDateTime(std::string_view text, bool withFraction) {
    Cursor cursor(text);
    const auto day = calendarDate(cursor);
    int hh = 0;
    int mm = 0;
    int ss = 0;
    if (!day || !cursor.literal('T') || !cursor.digits(2, hh) || !cursor.literal(':') ||
        !cursor.digits(2, mm) || !cursor.literal(':') || !cursor.digits(2, ss)) {
        return std::nullopt;
    }
    // A leap second written as 60 is refused too.
    if (hh > 23 || mm > 59 || ss > 59) {
        return std::nullopt;
    }
    double fraction = 0;
    // Without withFraction a "." is left unread and then fails as a time zone, so the two
    // date-time forms never accept the same text.
    if (withFraction && (!cursor.literal('.') || !cursor.fraction(fraction))) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    // The zone is mandatory: either Z or a signed hh:mm offset.
    if (!cursor.literal('Z')) {
        const auto sign = cursor.peek();
        // At the end of the text sign is empty and differs from both characters, so it is
        // dereferenced below only when it holds one.
        if (sign != '+' && sign != '-') {
            return std::nullopt;
        }
        cursor.literal(*sign);
        int oh = 0;
        int om = 0;
        if (!cursor.digits(2, oh) || !cursor.literal(':') || !cursor.digits(2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offsetSeconds = (oh * 3600 + om * 60) * (*sign == '-' ? -1 : 1);
    }
    if (!cursor.atEnd()) {
        return std::nullopt;
    }
    // The offset is subtracted because local time is UTC plus offset: 10:00:00+02:00 has offset
    // 7200 and becomes 08:00:00 UTC.
    const double unix = static_cast<double>(day->time_since_epoch().count()) * 86400.0 + hh * 3600 + mm * 60 +
                        ss - offsetSeconds + fraction;
    return Date::fromUnixSeconds(unix);
}

std::optional<Date> dateOnly(std::string_view text) {
    Cursor cursor(text);
    const auto day = calendarDate(cursor);
    if (!day || !cursor.atEnd()) {
        return std::nullopt;
    }
    return Date::fromUnixSeconds(static_cast<double>(day->time_since_epoch().count()) * 86400.0);
}

}  // namespace

std::optional<Date> parseISO8601(std::string_view text) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (auto withFraction = internetDateTime(trimmed, true)) {
        return withFraction;
    }
    if (auto whole = internetDateTime(trimmed, false)) {
        return whole;
    }
    // "2025-03-01" gets here because both date-time forms stop at the missing T.
    return dateOnly(trimmed);
}

}  // namespace glimmet::UpdateDateParser
