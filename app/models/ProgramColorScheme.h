#pragma once

#include <QObject>

#include "app/models/SystemAppearanceMonitor.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// The colour scheme of the program's own windows: the appearance setting, and the desktop's
// scheme where the setting leaves it to the desktop. Motion follows the desktop alone.
class ProgramColorScheme final : public QObject {
    Q_OBJECT

  public:
    // Without a desktop monitor, `system` means light.
    explicit ProgramColorScheme(const SystemAppearanceMonitor* desktop,
                                AppearanceScheme scheme = AppearanceScheme::system);
    ~ProgramColorScheme() override;

    AppearanceScheme scheme() const { return scheme_; }
    void setScheme(AppearanceScheme scheme);
    SystemColorScheme colorScheme() const;
    bool isDark() const { return colorScheme() == SystemColorScheme::dark; }
    bool reduceMotion() const { return desktop_ != nullptr && desktop_->reduceMotion(); }

  signals:
    // The scheme or the desktop's appearance changed.
    void changed();

  private:
    const SystemAppearanceMonitor* const desktop_;
    AppearanceScheme scheme_;
};

}  // namespace glimmet
