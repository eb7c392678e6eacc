#pragma once

#include <QLabel>
#include <functional>
#include <string>

#include "app/models/UptimeClock.h"

namespace glimmet {

// The running time, worded by its caller. Watches only the clock, so a tick redraws nothing else.
class GlimmetUptimeText final : public QLabel {
    Q_OBJECT

  public:
    using Format = std::function<QString(const std::string& uptime)>;

    GlimmetUptimeText(const UptimeClock& clock, Format format, QWidget* parent = nullptr);

  private:
    void showUptime(const std::string& uptime);

    const Format format_;
};

}  // namespace glimmet
