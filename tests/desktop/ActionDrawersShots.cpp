// Not a test: draws each option drawer of the actions page, open under its row, in both languages
// and both schemes to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb action_drawers_shots FOLDER.
#include <QApplication>
#include <QLineEdit>

#include "app/pages/ActionsPage.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetCard.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace {

// Settings that show each drawer with something in it.
void stageSettings(glimmet::testing_support::FakeControlSurface& surface) {
    using namespace glimmet;
    surface.configValue.searchEngines.push_back(
        {"custom.5f0c", "Perplexity", "https://www.perplexity.ai/search?q=***", true});
    // The chosen terminal is also listed as installed on the next line; change the two together.
    surface.configValue.terminal.app = TerminalApp::kitty;
    surface.installedTerminals = {TerminalApp::kitty};
    surface.configValue.reminders.defaultListName = "Inbox";
    surface.configValue.ecosystem.pallidoBaseURL = "http://nas.local:8090";
    // Switches on whatever actions the default order holds, without naming them or changing their
    // order.
    for (auto& entry : surface.configValue.actionOrder) {
        entry.enabled = true;
    }
    AskAITargetConfig desktop;
    // activeTargetID below refers to this id, so the two strings must stay equal.
    desktop.id = "claude";
    desktop.name = "Claude";
    desktop.launchMode = AskAILaunchMode::desktopApp;
    desktop.bundleIdentifier = "com.anthropic.claudefordesktop";
    // Put ahead of the default targets, which stay in the list behind it.
    surface.configValue.ai.askAI.targets.insert(surface.configValue.ai.askAI.targets.begin(), desktop);
    surface.configValue.ai.askAI.activeTargetID = "claude";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace glimmet;
    // Qt needs the application object before the first widget is made, and it has to outlive the
    // pages built in the loop below.
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    const ActionKind kinds[] = {ActionKind::search,   ActionKind::terminal,      ActionKind::reminders,
                                ActionKind::ruvoRule, ActionKind::pallidoSearch, ActionKind::askAI,
                                ActionKind::polish};
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;
        // A new surface for each style, because the reminders shots at the end change it and the
        // next style must start from the staged settings. It is declared before the page so that
        // it outlives it.
        testing_support::FakeControlSurface surface;
        surface.configValue.language = language;
        stageSettings(surface);
        ActionsPage page(surface);
        // Declared after the page it is bound to, so it is destroyed first.
        const GlimmetAppearanceBinding binding(page, state, monitor, run.defaults);
        page.resize(860, 2400);
        page.show();
        for (const ActionKind kind : kinds) {
            page.model().toggleExpanded(kind);
            // Lets the opened drawer be built before its fields are looked up by name.
            shots::settle(150);
            // A typed draft shows the live lines under the fields.
            if (kind == ActionKind::search) {
                if (auto* field = page.findChild<QLineEdit*>("newEngineTemplate")) {
                    field->setText(QStringLiteral("https://kagi.com/search?q= ***"));
                    // setText() does not emit textEdited, which Qt keeps for typing by the user,
                    // so the signal is sent by hand to make the draft count as typed.
                    emit field->textEdited(field->text());
                }
            } else if (kind == ActionKind::pallidoSearch) {
                if (auto* field = page.findChild<QLineEdit*>("pallidoField")) {
                    // Unlike the stored address, this draft has no scheme and ends in a slash.
                    field->setText(QStringLiteral("media.local:8096/"));
                    emit field->textEdited(field->text());
                }
            }
            // A second wait, so that what the draft changed is drawn before the row is grabbed.
            shots::settle(150);
            // Looked up after the waits and again for each kind, so no pointer is kept across a
            // change of the page.
            auto* row = page.findChild<GlimmetCard*>(
                QStringLiteral("actionRow.%1").arg(QString::fromLatin1(rawValue(kind))));
            const QString name =
                QStringLiteral("drawer-%1-%2.png").arg(QString::fromLatin1(rawValue(kind)), suffix);
            // A row that is not found is noted under the picture's name, and the run goes on with
            // the next kind.
            if (row == nullptr) {
                run.folder.missing(name);
                continue;
            }
            // Grabs the row's card, not the whole page.
            run.folder.grab(*row, name);
            // The same call that opened the drawer closes it after its shot. The reminders shots
            // below count on finding theirs closed.
            page.model().toggleExpanded(kind);
        }
        // The Reminders drawer while the task list service is asked, once it answered with lists, and
        // once it answered without any.
        const auto remindersShot = [&](const QString& state) {
            // The parameter named state is a word for the file name and hides the style's state
            // inside this lambda. With the word "ready" and a suffix S the file is
            // drawer-reminders-ready-S.png.
            page.model().toggleExpanded(ActionKind::reminders);
            shots::settle(150);
            auto* row = page.findChild<GlimmetCard*>(QStringLiteral("actionRow.reminders"));
            const QString name = QStringLiteral("drawer-reminders-%1-%2.png").arg(state, suffix);
            if (row == nullptr) {
                run.folder.missing(name);
            } else {
                run.folder.grab(*row, name);
            }
            // Closes the drawer on both paths, found or missing, so the next call's first toggle
            // opens it again.
            page.model().toggleExpanded(ActionKind::reminders);
        };
        surface.remindersService = true;
        surface.remindersState = RemindersServiceState::checking;
        // Set before the drawer opens, so that the request for the lists stays unanswered while
        // the picture is taken.
        surface.holdReminderLists = true;
        remindersShot(QStringLiteral("checking"));
        surface.holdReminderLists = false;
        // Drops what was held during the checking shot before the surface is given its lists.
        surface.heldReminderLists.clear();
        surface.remindersState.reset();
        surface.reminders = true;
        surface.reminderLists = {"Personal", "Inbox", "Groceries"};
        remindersShot(QStringLiteral("ready"));
        // The service answered without a single list.
        surface.remindersState = RemindersServiceState::noLists;
        // The three names from the ready shot are still there and would contradict the state just
        // set.
        surface.reminderLists.clear();
        remindersShot(QStringLiteral("no-lists"));
        surface.remindersState.reset();
    });
    // The folder gathers the outcome over all styles, and that becomes the program's exit status.
    return run.folder.exitCode();
}
