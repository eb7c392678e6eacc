// The settings pages' screenshot programs draw every page in both languages and both schemes; this
// runs a shot once for each, with the desktop appearance and the stored language to match.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>

#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/QtStandardTranslations.h"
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
    PageShotRun(int argc, char** argv) : folder(argc, argv) { setStandardUserDefaults(defaults); }

    void forEachStyle(const std::function<void(const PageStyle&)>& shoot) const {
        forEachPageStyle(*defaults, shoot);
    }

    ShotFolder folder;
    const std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
};

// A window in a style's look, with Qt's own texts in its language, that holds a page: the page's
// dialogs open over it, and shootDialog() saves the one on top and closes it.
class DialogWindow {
  public:
    DialogWindow(const PageStyle& style, const PageShotRun& run, std::unique_ptr<QWidget> page)
        : page_(page.get()), binding_(window_, style.appearance, style.monitor, run.defaults) {
        qtTexts_.apply(style.language);
        auto& column = *std::make_unique<QVBoxLayout>(&window_).release();
        column.addWidget(page.release());
        window_.resize(900, 700);
        window_.show();
        settle(50);
    }

    QWidget& page() { return *page_; }

    void shootDialog(ShotFolder& folder, const QString& file) {
        settle(200);
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            folder.missing(file);
            return;
        }
        folder.grab(*dialog, file);
        dialog->reject();
        settle(50);
    }

  private:
    QtStandardTranslations qtTexts_;
    QWidget window_;
    QWidget* page_;
    const GlimmetAppearanceBinding binding_;
};

}  // namespace glimmet::shots
