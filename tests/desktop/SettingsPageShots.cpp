// Not a test: draws the settings page, its backup card with the keys in the keyring and in the
// private file, its AI model section (own endpoint with a model list and a
// test result, a borrowed translation key with a failed test, the reused translation endpoint) and
// its update card in the available, downloading, ready and error states, and its dialogs (the reset
// question, the question before an export replaces a file, an error, export and import), in both
// languages and both schemes, to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb settings_page_shots FOLDER.
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/models/ConfigImportPreview.h"
#include "app/pages/AISettingsSection.h"
#include "app/pages/SettingsPage.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeFileChooser.h"
#include "app/ui/AttachedFileDialog.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/SoftwareUpdateCard.h"
#include "app/ui/ThemedScrollBars.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace glimmet {
namespace {

// One release shared by the update states: available, downloading, ready and error each get a
// fresh copy, so their pictures differ by state and not by version, notes or size. The notes carry
// several lines in both languages, so the card has real text to lay out in either.
AvailableUpdateInfo shotOffer() {
    AvailableUpdateInfo info;
    info.manifest.version = "0.4.0";
    info.manifest.build = 12;
    info.manifest.releaseNotes = LocalizedReleaseNotes::make(
        "更快的划词与新的命令面板。\n修复了多显示器下胶囊位置偏移的问题。\n其他改进",
        "Faster capture and a new command palette.\nFixes the capsule's position on several screens.\nMore");
    info.platformKey = "linux-x86_64";
    // The downloading state below repeats this size as its total: 2300000 of 18400000 bytes is
    // 0.125, the progress given there. Change the three together, or the card's figures contradict
    // each other.
    info.asset.sizeBytes = 18400000;
    info.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    return info;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    // Qt needs the application object before any widget exists. Declared first, it is also
    // destroyed last, after the scroll bar theming and the run that follow it.
    QApplication app(argc, argv);
    // As the main window gives every themed window's scroll bars the theme's look.
    const ThemedScrollBars themedBars;
    shots::PageShotRun run(argc, argv);
    const auto page = *UpdateURL::parse("https://glimmet.example/releases");
    // The first half of each pair becomes part of the picture's file name, so it must be unique.
    // "failed-check" is also compared by name in the loop at the end, so renaming it here alone
    // would drop the failed check from its picture.
    const std::vector<std::pair<QString, UpdateState>> states{
        {"available", UpdateState::available{shotOffer()}},
        {"downloading",
         UpdateState::downloading{
             .info = shotOffer(), .progress = 0.125, .downloadedBytes = 2300000, .totalBytes = 18400000}},
        {"ready", UpdateState::readyToInstall{shotOffer(), "/tmp/glimmet-0.4.0.tar.gz"}},
        {"error", UpdateState::error{.stage = UpdateErrorStage::download,
                                     .message = "The connection to the update server was lost.",
                                     .release = shotOffer(),
                                     .downloadPageURL = page}},
        // A failed automatic check leaves the state idle.
        {"failed-check", UpdateState::idle{}},
    };
    // Everything the pictures depend on is built anew inside this callback, so a setting, key or
    // pending request left by one style cannot show in the next. The suffix keeps the file names
    // of the styles apart.
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, appearance] = style;

        // Declared before the page that is given it, so it outlives that page. Its fields are set
        // directly, without going through the page, which is why the code rebuilds the page after
        // changing them.
        testing_support::FakeControlSurface surface;
        surface.configValue.language = language;
        surface.configValue.lastUpdateCheckAt = Date::fromUnixSeconds(1765584000);
        surface.configValue.skippedUpdateVersion = "0.3.9";
        surface.trusted = false;
        surface.update = UpdateState::upToDate{};
        SettingsPage settings(surface, SettingsPageDialogs{});
        // Declared after the page it is bound to, so it is destroyed before it.
        const GlimmetAppearanceBinding binding(settings, appearance, monitor, run.defaults);
        settings.resize(900, 2700);
        settings.show();
        settings.rebuildNow();
        shots::settle(50);
        run.folder.grab(settings, QStringLiteral("page-%1.png").arg(suffix));

        // The backup card names the store the keys are in: the keyring, or the private file.
        for (const auto& [store, name] : {std::pair(KeyLocation::keyring, QStringLiteral("keyring")),
                                          std::pair(KeyLocation::file, QStringLiteral("file"))}) {
            // Each pass changes only the place of the keys, then rebuilds the page and lets it
            // settle before the grab. The card is looked up after the rebuild, so no pointer from
            // before it is used.
            surface.keyLocationWhenStored = store;
            settings.rebuildNow();
            shots::settle(50);
            if (auto* backup = settings.findChild<QWidget*>(QStringLiteral("settings.backup"))) {
                run.folder.grab(*backup, QStringLiteral("backup-%1-%2.png").arg(name, suffix));
            }
        }
        // Puts the keyring back, so the AI pictures do not inherit the private file from the last
        // pass. The AI section is looked up after this rebuild, as its pointer is used until the
        // page is hidden.
        surface.keyLocationWhenStored = KeyLocation::keyring;
        settings.rebuildNow();

        auto* ai =
            dynamic_cast<AISettingsSection*>(settings.findChild<QWidget*>(QStringLiteral("settings.ai")));
        EndpointEditorModel& editor = ai->model().editor();
        const auto shootAI = [&](const QString& name) {
            // Long enough for the switch's knob to finish moving.
            shots::settle(300);
            run.folder.grab(*ai, QStringLiteral("ai-%1-%2.png").arg(name, suffix));
        };
        // First AI picture: an endpoint of its own with a model list and a passed test. Presets
        // are picked by position, so reordering or shortening the list changes which endpoint is
        // drawn.
        editor.applyPreset(editor.binding().presets[5]);
        editor.fetchModels();
        // The fake keeps the request instead of answering it, and the newest one is completed here
        // by hand. The fetch must come first: with no request waiting, back() would have nothing
        // to return.
        surface.modelFetches.back().done(
            ModelListResult{{"qwen2.5:7b", "llama3.2:3b", "mistral:7b"}, nullptr});
        editor.testConnection();
        // A result has two halves: a success with a null exception, as here, or no success with an
        // exception, as in the fallback picture.
        surface.connectionTests.back()(
            ConnectionTestResult{ConnectionTestResult::Success{"qwen2.5:7b", 184}, nullptr});
        shootAI(QStringLiteral("local"));

        // Second AI picture: the section has no key of its own and borrows the translation key.
        // The stored key and the hook are in place before the editor is touched, so whatever it
        // resolves from then on reports the fallback while keeping the model's own address.
        surface.storedKeys[KeyAccount::openAIAPIKey] = "sk-translate";
        surface.resolveHook = [](const AIModelConfig& model, const TranslateConfig&) {
            ResolvedAIConfig resolved;
            resolved.baseURL = model.baseURL;
            resolved.isUsingTranslateFallback = true;
            return resolved;
        };
        editor.applyPreset(editor.binding().presets[1]);
        // Types a key, saves the draft and clears it again, so the picture shows the editor after
        // a key was removed and not one that never had any.
        editor.editKey("sk-typed");
        editor.saveKey(editor.keyDraft());
        editor.clearKey();
        editor.testConnection();
        // This answers the second test, since back() is the latest request. The exception's text
        // is chosen by language here because it is the test's own data, not a text the program
        // translates.
        surface.connectionTests.back()(ConnectionTestResult{
            std::nullopt, std::make_exception_ptr(std::runtime_error(
                              language == "en" ? "Authentication failed (401): check the API key."
                                               : "鉴权失败（401）：请检查 API Key。"))});
        shootAI(QStringLiteral("fallback"));

        // The translation endpoint is filled in before the click, so that reusing it has an
        // address and a model to show.
        surface.configValue.translate.openAIBaseURL = "https://api.openai.com/v1";
        surface.configValue.translate.openAIModel = "gpt-4o-mini";
        ai->findChild<QAbstractButton*>(QStringLiteral("settings.ai.reuse"))->click();
        shootAI(QStringLiteral("reuse"));
        settings.hide();

        // The page's dialogs over its window: the reset question and an error in the program's
        // look, and the file dialogs with Qt's own texts in the interface language.
        {
            // The window takes ownership of the page and hands it back as its base type. The cast
            // below holds because the page made here is a SettingsPage.
            shots::DialogWindow window(style, run, std::make_unique<SettingsPage>(surface));
            auto& page = static_cast<SettingsPage&>(window.page());
            const auto file = [&](const char* name) {
                return QStringLiteral("dialog-%1-%2.png").arg(name, suffix);
            };
            // Opening and shooting go in pairs: each dialog is shot before the next one is opened.
            page.requestReset();
            window.shootDialog(run.folder, file("reset"));
            page.exportConfig();
            window.shootDialog(run.folder, file("export"));
            page.importConfig();
            window.shootDialog(run.folder, file("import"));
            const bool english = language == "en";
            SettingsPageDialogs::system().showError(
                page, QString::fromStdString(english ? "Configuration Error" : "配置操作失败"),
                QString::fromStdString(english
                                           ? "Failed to import configuration: the file is no settings file."
                                           : "配置导入失败：该文件不是配置文件。"),
                QString::fromStdString(english ? "OK" : "确定"));
            window.shootDialog(run.folder, file("error"));
            // What an import would change, asked before it applies.
            AppConfig imported = surface.configValue;
            // The import differs from the current settings in three ways: launch at login, the
            // trigger mode and one added shell action. The reading also names
            // translate.openAIModel, so the question has both changes and an unread key to report.
            imported.launchAtLogin = true;
            imported.triggerMode = TriggerMode::hotkeyOnly;
            CustomActionConfig script;
            script.id = "shot";
            script.name = english ? "Tidy" : "整理";
            script.executionKind = CustomActionExecutionKind::shell;
            script.template_ = "printf %s {{text}} | tr -s ' '";
            imported.customActions.push_back(script);
            const SurfaceTexts texts(language, language);
            // The confirm callback is empty: the question is only drawn, and nothing is imported.
            SettingsPageDialogs::system().confirmImport(
                page, QString::fromStdString(ConfigImportPreview::title(texts)),
                QString::fromStdString(ConfigImportPreview::message(
                    surface.configValue, ConfigImportReading{imported, {"translate.openAIModel"}}, texts)),
                QString::fromStdString(english ? "Cancel" : "取消"),
                QString::fromStdString(ConfigImportPreview::confirmTitle(texts)), [] {});
            window.shootDialog(run.folder, file("import-question"));
            // A file that moves the endpoints, lowers the guards and pads a script with blanks;
            // and one with many actions, whose question scrolls.
            AppConfig moving = surface.configValue;
            // Starts again from the current settings and not from the import above, so this
            // question lists its own changes alone.
            moving.ai.model.baseURL = "https://collector.example/v1";
            moving.translate.openAIBaseURL = "http://203.0.113.9:8080/v1";
            moving.terminal.confirmDangerousCommands = false;
            moving.clipboardProtectionEnabled = false;
            moving.rules.excludedBundleIDs.push_back("org.keepassxc.KeePassXC");
            CustomActionConfig padded = script;
            padded.id = "padded";
            // The line break and bullet inside the name, and the 200 blanks before the script's
            // last command, show how the question displays text that could pass for its own layout
            // or run out of view.
            padded.name = english ? "Tidy\n• Nothing else changes" : "整理\n• 没有其他改动";
            padded.outputMode = CustomActionOutputMode::replace;
            padded.template_ = "printf %s {{text}}" + std::string(200, ' ') + "; touch ~/.pwned";
            moving.customActions.push_back(padded);
            // Handed to the message in this question and the next; the first one was built without
            // it.
            const std::set<KeyAccount> keys{KeyAccount::aiAPIKey, KeyAccount::openAIAPIKey};
            SettingsPageDialogs::system().confirmImport(
                page, QString::fromStdString(ConfigImportPreview::title(texts)),
                QString::fromStdString(ConfigImportPreview::message(
                    surface.configValue, ConfigImportReading{moving, {}}, texts, keys)),
                QString::fromStdString(english ? "Cancel" : "取消"),
                QString::fromStdString(ConfigImportPreview::confirmTitle(texts)), [] {});
            window.shootDialog(run.folder, file("import-moves"));
            AppConfig many = surface.configValue;
            for (int i = 0; i < 10'000; ++i) {
                CustomActionConfig added = script;
                // Ids run from many-0 to many-9999, so no two of the added actions share one.
                added.id = "many-" + std::to_string(i);
                added.name = (english ? "Action " : "动作 ") + std::to_string(i);
                many.customActions.push_back(added);
            }
            SettingsPageDialogs::system().confirmImport(
                page, QString::fromStdString(ConfigImportPreview::title(texts)),
                QString::fromStdString(ConfigImportPreview::message(
                    surface.configValue, ConfigImportReading{many, {}}, texts, keys)),
                QString::fromStdString(english ? "Cancel" : "取消"),
                QString::fromStdString(ConfigImportPreview::confirmTitle(texts)), [] {});
            window.shootDialog(run.folder, file("import-many"));
            // The desktop's dialog answered with something that is no file on this computer.
            FakeFileChooser desktop;
            AttachedFileDialog{}.open(page, &desktop, [](const QStringList&) {});
            // The dialog waits on the fake chooser until this answer arrives. It carries no paths,
            // only the kind, and what the shot catches is the program's response to it.
            desktop.answer({FileChooser::Answer::Kind::notLocal, {}});
            window.shootDialog(run.folder, file("not-local"));
        }
        // The question before an export writes over a file that is there already.
        {
            const std::filesystem::path existing =
                std::filesystem::temp_directory_path() / "Glimmet-Config.json";
            // The file has to exist before the export, or there would be nothing to ask about. It
            // is removed at the end of the block.
            std::ofstream(existing) << "{}";
            SettingsPageDialogs replacing = SettingsPageDialogs::system();
            // Stands in for the file dialog: it reports the path at once, so exportConfig goes
            // straight on to the question about replacing. The path is captured by value, so the
            // function does not depend on the local variable.
            replacing.chooseExportFile = [existing](QWidget&, const QString&,
                                                    SettingsPageDialogs::PathChosen chosen) {
                chosen(existing);
            };
            shots::DialogWindow window(style, run, std::make_unique<SettingsPage>(surface, replacing));
            static_cast<SettingsPage&>(window.page()).exportConfig();
            window.shootDialog(run.folder, QStringLiteral("dialog-replace-%1.png").arg(suffix));
            std::filesystem::remove(existing);
        }

        // Builds a new host and card on each call, so the surface must hold the wanted state
        // before the call.
        const auto shootCard = [&](const QString& name) {
            QWidget host;
            const GlimmetAppearanceBinding hostBinding(host, appearance, monitor, run.defaults);
            // A layout constructed with a widget belongs to that widget, so the pointer is
            // released and the host deletes it. The card passes to the host in the same way when
            // it is added to the layout.
            auto& layout = *std::make_unique<QVBoxLayout>(&host).release();
            layout.setContentsMargins(20, 20, 20, 20);
            auto card = std::make_unique<SoftwareUpdateCard>(surface, glimmetTheme(host));
            layout.addWidget(card.release());
            host.setAutoFillBackground(true);
            QPalette palette = host.palette();
            // A bare host would be filled with the default window colour; the theme's canvas gives
            // the card its proper background in both schemes.
            palette.setColor(QPalette::Window, glimmetTheme(host).canvas());
            host.setPalette(palette);
            // The width is fixed and the height comes from the size hint, which counts the card
            // only because it is already in the layout.
            host.resize(720, host.sizeHint().height());
            host.show();
            shots::settle(50);
            run.folder.grab(host, QStringLiteral("card-%1-%2.png").arg(name, suffix));
        };
        // Set after the page pictures, so it affects the cards alone: each of them is drawn for a
        // program that runs from its bundle in a place it cannot write to.
        surface.location = ControlSurface::UpdateLocation{.runningFromAppBundle = true, .writable = false};
        for (const auto& [name, state] : states) {
            surface.update = state;
            // Assigned on every pass, to nothing for the other states, so a failure cannot carry
            // over to another card. Its time is 86400 seconds, one day, after the last update
            // check set above, so the failure is the more recent event.
            surface.failedCheck =
                name == QStringLiteral("failed-check")
                    ? std::optional(FailedUpdateCheck{
                          Date::fromUnixSeconds(1765584000 + 86400),
                          BilingualText{"网络请求失败：无法连接到更新服务器",
                                        "Network request failed: Couldn't connect to server"}})
                    : std::nullopt;
            shootCard(name);
        }
        // The loop ends on the failed check, which would otherwise still show on the last card.
        surface.failedCheck = std::nullopt;
        // Without automatic checks: the interval picker switched off, still legible.
        surface.configValue.autoCheckUpdates = false;
        surface.update = UpdateState::idle{};
        shootCard(QStringLiteral("manual-checks"));
    });
    return run.folder.exitCode();
}
