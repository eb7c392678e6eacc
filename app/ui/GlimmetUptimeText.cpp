/*
 * Shows the clock's current text at once, then follows textChanged, wording each text through the
 * caller's format or showing it unchanged when that is empty.
 */
#include "app/ui/GlimmetUptimeText.h"

namespace glimmet {

GlimmetUptimeText::GlimmetUptimeText(const UptimeClock& clock, Format format, QWidget* parent)
    : QLabel(parent), format_(std::move(format)) {
    showUptime(clock.text());
    connect(&clock, &UptimeClock::textChanged, this,
            [this](const QString& text) { showUptime(text.toStdString()); });
}

void GlimmetUptimeText::showUptime(const std::string& uptime) {
    setText(format_ ? format_(uptime) : QString::fromStdString(uptime));
}

}  // namespace glimmet
