/*
 * Formats elapsed seconds as a clock text and signals a text only when it differs from the last.
 */
#include "app/ui/UptimeClock.h"

#include <cmath>

#include "core/support/NumberFormat.h"

namespace glimmet {
namespace {

std::string twoDigits(long long value) {
    std::string text = number::formatInteger(value);
    return value < 10 ? "0" + text : text;
}

}  // namespace

void UptimeClock::update(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    emit textChanged(QString::fromStdString(text_));
}

std::string UptimeClock::format(double seconds) {
    // 3725.9 gives 01:02:05; negative, infinite and NaN values give 00:00:00. Hours run on past
    // 99.
    const long long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return twoDigits(total / 3600) + ":" + twoDigits(total / 60 % 60) + ":" + twoDigits(total % 60);
}

}  // namespace glimmet
