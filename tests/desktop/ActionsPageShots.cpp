// Not a test: draws the actions page and the capsule appearance section in both languages and both
// schemes to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb actions_page_shots FOLDER.
#include <QApplication>

#include "app/pages/ActionsPage.h"
#include "app/pages/CapsuleAppearanceSection.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetCard.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace {}  // namespace

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;

        testing_support::FakeControlSurface surface;
        surface.configValue.language = language;
        surface.configValue.reminders.defaultListName = "";
        ActionsPage page(surface);
        const GlimmetAppearanceBinding binding(page, state, monitor, run.defaults);
        page.resize(960, 1500);
        page.show();
        page.model().toggleExpanded(ActionKind::search);
        // The long page is rebuilt after the expansion; on a busy machine that takes a while.
        shots::settle(600);
        run.folder.grab(page, QStringLiteral("actions-%1.png").arg(suffix));
        page.hide();

        // dictd installed but stopped, the task lists still being asked: the rows say so.
        {
            testing_support::FakeControlSurface services;
            services.configValue.language = language;
            services.dictionaryService = DictionaryServiceState::stopped;
            services.remindersState = RemindersServiceState::checking;
            ActionsPage stopped(services);
            const GlimmetAppearanceBinding stoppedBinding(stopped, state, monitor, run.defaults);
            stopped.resize(960, 1500);
            stopped.show();
            shots::settle(600);
            run.folder.grab(stopped, QStringLiteral("actions-services-%1.png").arg(suffix));
        }

        // The section as the settings page shows it: inside a card on the canvas.
        QWidget host;
        host.setAutoFillBackground(true);
        QVBoxLayout& hostLayout = *std::make_unique<QVBoxLayout>(&host).release();
        auto card = std::make_unique<GlimmetCard>(false, 18, 14);
        card->setContent(std::make_unique<CapsuleAppearanceSection>(surface));
        hostLayout.addWidget(card.release());
        const GlimmetAppearanceBinding sectionBinding(host, state, monitor, run.defaults);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, glimmetTheme(host).canvas());
        host.setPalette(palette);
        host.resize(760, 600);
        host.show();
        shots::settle(150);
        run.folder.grab(host, QStringLiteral("appearance-%1.png").arg(suffix));
    });
    return run.folder.exitCode();
}
