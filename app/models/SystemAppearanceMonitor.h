#pragma once

#include <QObject>

#include "app/platform/SystemAppearance.h"

namespace glimmet {

// Shares one desktop appearance source among the windows and panels that follow it.
class SystemAppearanceMonitor final : public QObject {
    Q_OBJECT

  public:
    explicit SystemAppearanceMonitor(SystemAppearance& source);
    ~SystemAppearanceMonitor() override;

    SystemColorScheme colorScheme() const { return source_.colorScheme(); }
    bool reduceMotion() const { return source_.reduceMotion(); }

  signals:
    void changed();

  private:
    SystemAppearance& source_;
};

}  // namespace glimmet
