// The settings pages' screenshot programs draw every page in both languages and both schemes; this
// runs a shot once for each, with the desktop appearance and the stored language to match.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "tests/desktop/ShotKit.h"

namespace glimmet::shots {

struct PageStyle {
    const std::string& language;
    bool dark;
    // "zh-Hans-dark" and the like, for file names.
    const QString& suffix;
    SystemAppearanceMonitor& monitor;
    const AppearanceState& appearance;
};

inline void forEachPageStyle(MemoryUserDefaults& defaults,
                             const std::function<void(const PageStyle&)>& shoot) {
    for (const std::string language : {"zh-Hans", "en"}) {
        defaults.setString(glimmetLanguageDefaultsKey, language);
        for (const bool dark : {false, true}) {
            const QString suffix =
                QStringLiteral("%1-%2").arg(QString::fromStdString(language), dark ? "dark" : "light");
            FakeSystemAppearance desktop(dark ? SystemColorScheme::dark : SystemColorScheme::light);
            SystemAppearanceMonitor monitor(desktop);
            const AppearanceState appearance(language, AppearanceScheme::system);
            shoot(PageStyle{language, dark, suffix, monitor, appearance});
        }
    }
}

// What every page shot program sets up first: the folder named by its first argument, and a defaults
// store of its own made the standard one, where each style stores its language.
class PageShotRun {
  public:
    PageShotRun(int argc, char** argv) : folder(argc, argv) { UserDefaults::setStandard(defaults); }

    void forEachStyle(const std::function<void(const PageStyle&)>& shoot) const {
        forEachPageStyle(*defaults, shoot);
    }

    ShotFolder folder;
    const std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
};

}  // namespace glimmet::shots
