// Not a test: what a person sees on the first run, once on a fresh install and once with the
// settings file another system wrote (its terminal, engine, hotkey glyphs, AppleScript and
// Shortcuts actions, symbol names, bundle identifiers in the rules, a desktop AI target): every page
// of the main window, whole, each drawer of the actions page, the tray popover and the custom
// action editor, to PNG files for a person to look at. The program runs on its coordinator with
// stand-ins for the system. Run it under Xvfb: tests/desktop/run-under-xvfb first_run_shots FOLDER.
#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <filesystem>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/models/CustomActionDraft.h"
#include "app/pages/ActionsPage.h"
#include "app/pages/CustomActionEditor.h"
#include "app/pages/MainWindow.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/TrayPopover.h"
#include "core/config/ConfigStore.h"
#include "tests/app/coordinator/StoredElsewhereConfig.h"
#include "tests/desktop/PageShots.h"
#include "tests/desktop/ShotProgram.h"

namespace glimmet {
namespace {

// The settings file of another system, as the names test reads it, with every action on.
AppConfig storedElsewhere(const std::string& language) {
    AppConfig config = testing_support::storedElsewhere();
    config.language = language;
    for (ActionPreference& entry : config.actionOrder) {
        entry.enabled = true;
    }
    return config;
}

// The whole of the page on screen, not only what its scroll view shows.
QWidget* wholePage(MainWindow& window) {
    QWidget* page = window.page();
    if (page == nullptr) {
        return nullptr;
    }
    auto* scroll = page->findChild<QScrollArea*>();
    return scroll != nullptr && scroll->widget() != nullptr ? scroll->widget() : page;
}

void shootStart(shots::PageShotRun& run, const shots::PageStyle& style, const QString& start,
                const std::optional<AppConfig>& stored) {
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "config.json";
    AppConfig config = stored.value_or(AppConfig::defaultConfig());
    config.language = style.language;
    if (stored) {
        ConfigStore(file).save(config);
    }
    shots::ShotProgram program(file, {});
    CoordinatorControlSurface& surface = program.surface();
    // A fresh install starts in Chinese; the English shots choose English as a person would.
    if (!stored) {
        surface.updateConfig([&style](AppConfig& c) { c.language = style.language; });
        program.scheduler().runPosted();
    }
    const QString tag = start + QLatin1Char('-') + style.suffix;

    MainWindow window(surface);
    const GlimmetAppearanceBinding binding(window, style.appearance, style.monitor, run.defaults);
    window.resize(1120, 900);
    window.show();
    for (const MainPage page : allCases<MainPage>()) {
        surface.selectPage(page);
        shots::settle(600);
        const QString name = QStringLiteral("%1-page-%2.png").arg(tag, QString::fromLatin1(rawValue(page)));
        // The logs page scrolls its list only: the window shows its header and filters too.
        if (page == MainPage::logs) {
            run.folder.grab(window, name);
        } else if (QWidget* whole = wholePage(window)) {
            run.folder.grab(*whole, name);
        } else {
            run.folder.missing(name);
        }
        auto* actions = dynamic_cast<ActionsPage*>(window.page());
        if (actions == nullptr) {
            continue;
        }
        for (const ActionPreference& entry : surface.config().actionOrder) {
            actions->model().toggleExpanded(entry.id);
            actions->rebuildNow();
            shots::settle(150);
            const QString kind = QString::fromLatin1(rawValue(entry.id));
            auto* row = actions->findChild<GlimmetCard*>(QStringLiteral("actionRow.%1").arg(kind));
            const QString drawer = QStringLiteral("%1-drawer-%2.png").arg(tag, kind);
            // Only the actions with options open a drawer.
            if (row != nullptr && actions->model().expandedKind() == entry.id) {
                run.folder.grab(*row, drawer);
            }
            actions->model().toggleExpanded(entry.id);
        }
    }
    surface.selectPage(MainPage::overview);
    shots::settle(300);
    run.folder.grab(window, QStringLiteral("%1-window-overview.png").arg(tag));
    window.hide();

    TrayPopover popover(surface, program.scheduler(), nullptr);
    const GlimmetAppearanceBinding popoverBinding(popover, style.appearance, style.monitor, run.defaults);
    popover.popUp(QPoint(40, 40));
    shots::settle(200);
    run.folder.grab(popover, QStringLiteral("%1-popover.png").arg(tag));
    popover.dismiss();

    std::vector<std::pair<QString, CustomActionDraft>> drafts{
        {QStringLiteral("new"), CustomActionDraft::makeNew()}};
    for (const CustomActionConfig& action : surface.config().customActions) {
        drafts.emplace_back(QString::fromStdString(action.id), CustomActionDraft::fromConfig(action));
    }
    for (auto& [id, draft] : drafts) {
        CustomActionEditor editor(std::move(draft), style.language.starts_with("zh"), nullptr, nullptr);
        const GlimmetAppearanceBinding editorBinding(editor, style.appearance, style.monitor, run.defaults);
        editor.show();
        shots::settle(200);
        run.folder.grab(editor, QStringLiteral("%1-editor-%2.png").arg(tag, id));
        editor.hide();
    }
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        shootStart(run, style, QStringLiteral("fresh"), std::nullopt);
        shootStart(run, style, QStringLiteral("stored"), storedElsewhere(style.language));
    });
    return run.folder.exitCode();
}
