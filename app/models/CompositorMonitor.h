#pragma once

#include <QObject>

#include "app/platform/CompositorWatch.h"

namespace glimmet {

// Shares one compositor watch among the floating panels that follow it.
class CompositorMonitor final : public QObject {
    Q_OBJECT

  public:
    explicit CompositorMonitor(CompositorWatch& source);
    ~CompositorMonitor() override;

    bool isCompositing() const { return source_.isCompositing(); }

  signals:
    void changed();

  private:
    CompositorWatch& source_;
};

}  // namespace glimmet
