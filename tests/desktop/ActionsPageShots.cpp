// Not a test: draws the actions page and the capsule appearance section in both languages and both
// schemes to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb actions_page_shots FOLDER.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/pages/ActionsPage.h"
#include "app/ui/pages/CapsuleAppearanceSection.h"
#include "tests/app/FakeControlSurface.h"

namespace {

void settleShots() {
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (timer.elapsed() < 150);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    auto defaults = std::make_shared<MemoryUserDefaults>();
    UserDefaults::setStandard(defaults);
    int failures = 0;
    for (const std::string language : {"zh-Hans", "en"}) {
        defaults->setString(glimmetLanguageDefaultsKey, language);
        for (const bool dark : {false, true}) {
            const QString suffix =
                QStringLiteral("%1-%2").arg(QString::fromStdString(language), dark ? "dark" : "light");
            FakeSystemAppearance desktop(dark ? SystemColorScheme::dark : SystemColorScheme::light);
            SystemAppearanceMonitor monitor(desktop);
            const AppearanceState state(language, AppearanceScheme::system);

            testing_support::FakeControlSurface surface;
            surface.configValue.language = language;
            surface.configValue.reminders.defaultListName = "";
            ActionsPage page(surface);
            const GlimmetAppearanceBinding binding(page, state, monitor, defaults);
            page.resize(960, 1500);
            page.show();
            page.model().toggleExpanded(ActionKind::search);
            settleShots();
            failures += page.grab().save(folder + QStringLiteral("/actions-%1.png").arg(suffix)) ? 0 : 1;
            page.hide();

            // The section as the settings page shows it: inside a card on the canvas.
            QWidget host;
            host.setAutoFillBackground(true);
            QVBoxLayout& hostLayout = *std::make_unique<QVBoxLayout>(&host).release();
            auto card = std::make_unique<GlimmetCard>(false, 18, 14);
            card->setContent(std::make_unique<CapsuleAppearanceSection>(surface));
            hostLayout.addWidget(card.release());
            const GlimmetAppearanceBinding sectionBinding(host, state, monitor, defaults);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, glimmetTheme(host).canvas());
            host.setPalette(palette);
            host.resize(760, 600);
            host.show();
            settleShots();
            failures += host.grab().save(folder + QStringLiteral("/appearance-%1.png").arg(suffix)) ? 0 : 1;
        }
    }
    return failures == 0 ? 0 : 1;
}
