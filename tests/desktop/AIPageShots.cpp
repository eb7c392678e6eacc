// Not a test: draws the AI page (header and model endpoint card) fresh, after a preset, a fetch, a
// saved key and a connection test, reusing the translation endpoint, borrowing the translation
// key and with a key kept in the private file; its ask-AI targets card under each filter and with the add
// form open in each mode; and its polish settings and playground (idle, streaming, with a result, with an
// error), in both languages and both schemes, to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb ai_page_shots FOLDER.
#include <QApplication>
#include <QDir>

#include "app/chat/AIChatError.h"
#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/pages/AIPage.h"
#include "app/pages/AskAITargetsSection.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/ShotKit.h"

namespace {

// Draws the ask-AI targets card alone and returns how many PNG files could not be written, which
// main adds to its own count. One page and one model serve all the shots, so each shot starts from
// what the previous steps left behind. Moving a step changes the pictures after it.
int saveAskAIShots(const QString& folder, const QString& suffix, const std::string& language,
                   const glimmet::AppearanceState& appearance, glimmet::SystemAppearanceMonitor& monitor,
                   const std::shared_ptr<glimmet::MemoryUserDefaults>& defaults) {
    using namespace glimmet;
    int failures = 0;
    testing_support::FakeControlSurface surface;
    surface.configValue.language = language;
    surface.installedDesktopApps = {"chatgpt", "/usr/share/applications/kimi.desktop"};
    AskAITargetConfig kimi;
    kimi.id = "custom-ai.3f0c5a7e-5d1b-4c1e-9a55-0c3e2d8b7a10";
    kimi.name = language == "en" ? "Kimi Desktop" : "Kimi 桌面版";
    kimi.launchMode = AskAILaunchMode::desktopApp;
    kimi.bundleIdentifier = "kimi";
    kimi.appPath = "/usr/share/applications/kimi.desktop";
    kimi.sendNewChatShortcut = true;
    AskAITargetConfig explainer;
    explainer.id = "custom-ai.8b1e2c44-7f0a-4d2b-8e11-5a6c7d8e9f01";
    explainer.name = language == "en" ? "Code Explainer" : "代码解释助手";
    explainer.launchMode = AskAILaunchMode::inlineAPI;
    explainer.promptPrefix = language == "en" ? "Explain this code step by step:" : "请逐步解释以下代码：";
    // The two custom targets differ in launch mode and in being enabled, which gives the filters
    // below something to tell apart.
    explainer.enabled = false;
    surface.configValue.ai.askAI.targets.push_back(kimi);
    surface.configValue.ai.askAI.targets.push_back(explainer);
    surface.configValue.ai.askAI.activeTargetID = kimi.id;
    DesktopEntry entry;
    entry.id = "org.kde.konversation";
    entry.name = "Konversation";
    // The same path is handed to applyChosenDesktopFile further down. Keep the two strings equal,
    // or the add form asks for a file the fake surface does not hold.
    surface.desktopFiles["/usr/share/applications/org.kde.konversation.desktop"] = entry;
    // The page holds on to the surface by reference and the binding to the page, so they are
    // declared in this order. Destruction runs backwards: binding, page, then surface.
    AIPage page(surface);
    const GlimmetAppearanceBinding binding(page, appearance, monitor, defaults);
    page.resize(980, 1400);
    page.show();
    shots::settle(50);
    AskAITargetsSection& section = page.askAISection();
    AskAITargetsModel& model = section.model();
    const auto save = [&](const QString& name) {
        // Long enough for the switches' knobs to finish moving.
        for (int i = 0; i < 6; ++i) {
            shots::settle(50);
        }
        // Both markers are filled in one call: name "add-web" with suffix "en-dark" gives
        // askai-add-web-en-dark.png. A failed save adds one to the count and the remaining shots
        // still go ahead.
        failures +=
            section.grab().save(folder + QStringLiteral("/askai-%1-%2.png").arg(name, suffix)) ? 0 : 1;
    };
    // Only a pointer reaches fromUtf8, which reads up to the first zero byte, so each raw value
    // must be null-terminated. The value also becomes part of the file name and has to differ
    // between filters, or one shot would overwrite another.
    for (const TargetListFilter filter : allCases<TargetListFilter>()) {
        model.setFilter(filter);
        save(QStringLiteral("filter-%1").arg(QString::fromUtf8(rawValue(filter).data())));
    }
    // The loop leaves the last filter set, so the full list is restored before the form shots. The
    // form is then toggled exactly once and stays open to the end; a second toggle would close it.
    model.setFilter(TargetListFilter::all);
    model.toggleAddForm();
    model.setNewTargetSendNewChat(true);
    model.applyChosenDesktopFile("/usr/share/applications/org.kde.konversation.desktop");
    save(QStringLiteral("add-desktop"));
    model.setNewTargetMode(AskAILaunchMode::webURL);
    model.setNewTargetName("Poe");
    model.setNewTargetURLTemplate("https://poe.com/?q=***");
    save(QStringLiteral("add-web"));
    // Only the URL template changes from the shot before, so the difference between the two
    // pictures is how the form responds to text that is no URL.
    model.setNewTargetURLTemplate("poe dot com");
    save(QStringLiteral("add-web-invalid"));
    model.setNewTargetMode(AskAILaunchMode::inlineAPI);
    model.setNewTargetPromptPrefix(language == "en" ? "Summarize the key points below:"
                                                    : "请用要点总结以下内容：");
    // Moves the active target from kimi, set in the configuration above, to the explainer. Of the
    // shots in this function, only the last one shows that choice.
    model.chooseTarget(explainer.id);
    save(QStringLiteral("add-inline"));
    page.hide();
    return failures;
}

// The polish settings card (as stored, then with the custom style and an instruction) and the
// playground in its four states.
int savePolishShots(const QString& folder, const QString& suffix, const std::string& language,
                    const glimmet::AppearanceState& appearance, glimmet::SystemAppearanceMonitor& monitor,
                    const std::shared_ptr<glimmet::MemoryUserDefaults>& defaults) {
    using namespace glimmet;
    testing_support::FakeControlSurface surface;
    surface.configValue.language = language;
    surface.configValue.ai.model.model = "qwen2.5:7b";
    // The hook below parks the callbacks of a polish run here, and this function then plays the
    // model's part by calling them. They are captured by reference, so they must live as long as
    // the hook can be called. Until run() has reached the hook, finish is empty and calling it
    // would throw std::bad_function_call.
    TextPolishExecutor::PartialHandler partial;
    std::function<void(TextPolishExecutor::PolishResult)> finish;
    surface.polishHook = [&](const std::string&, PolishStyle, TextPolishExecutor::PartialHandler onPartial,
                             std::function<void(TextPolishExecutor::PolishResult)> done) {
        partial = std::move(onPartial);
        finish = std::move(done);
    };
    AIPage page(surface);
    const GlimmetAppearanceBinding binding(page, appearance, monitor, defaults);
    page.resize(900, 760);
    page.show();
    shots::settle(50);
    int failures = 0;
    const auto save = [&](const char* name, const char* widget) {
        shots::settle(50);
        QWidget* part = page.findChild<QWidget*>(QString::fromLatin1(widget));
        // A new result text is laid out over several turns of the event loop; a grab taken before
        // the last one cuts the body off.
        if (part != nullptr && !shots::settleUntil([part] { return shots::laidOutInFull(*part); })) {
            // Clearing the pointer sends an unfinished layout down the same path as a widget that
            // was not found: no file is written and one failure is counted, instead of a cut-off
            // picture passing as good.
            qWarning("%s never finished its layout", name);
            part = nullptr;
        }
        failures +=
            part != nullptr && part->grab().save(
                                   folder + QStringLiteral("/ai-%1-%2.png").arg(QLatin1String(name), suffix))
                ? 0
                : 1;
    };
    save("polish", "ai.polishSection");
    page.polishSettings().selectDefaultStyle(PolishStyle::custom);
    page.polishSettings().editCustomPrompt(language == "en" ? "Rewrite in a calm, friendly support tone."
                                                            : "改写为温和礼貌的客服回复语气");
    page.polishSettings().commitCustomPrompt();
    save("polish-custom", "ai.polishSection");
    // The playground is given its style separately from the default style chosen above. It matches
    // the style in the PolishOutput handed to finish below, so request and result agree in the
    // picture.
    page.polishPlayground().setTestStyle(PolishStyle::professional);
    save("playground-idle", "ai.playground");
    page.polishPlayground().run();
    // The virtual clock is moved by hand, without real waiting: 184 ms before the first partial
    // text, then 1203 ms more, which puts the result at 1387 ms.
    surface.virtualScheduler.advance(std::chrono::milliseconds(184));
    const bool english = language == "en";
    // In both languages this text is an exact beginning of the final result below, as a real
    // stream would deliver it. Change the two together.
    partial(english ? "We have mostly finished the core features of the new release, though a few"
                    : "新版本的核心功能已基本完成，但在性能与体验上仍有少量细节",
            "qwen2.5:7b");
    save("playground-streaming", "ai.playground");
    surface.virtualScheduler.advance(std::chrono::milliseconds(1203));
    finish(TextPolishExecutor::PolishResult::success(TextPolishExecutor::PolishOutput{
        english ? "We have mostly finished the core features of the new release, though a few details of "
                  "performance and usability still need refining. Please help test it this week and send "
                  "me any obvious bugs or feedback so we can launch smoothly next week."
                : "新版本的核心功能已基本完成，但在性能与体验上仍有少量细节需要优化。请大家本周协助测试，"
                  "如发现明显问题，请将意见汇总给我，以便我们下周顺利上线。",
        PolishStyle::professional, "qwen2.5:7b"}));
    save("playground-result", "ai.playground");
    // A second run on the same page, started after a result is already there. It must reach the
    // hook before run() returns, because finish is called straight away and would otherwise still
    // hold the first run's callback.
    page.polishPlayground().run();
    finish(TextPolishExecutor::PolishResult::failure(std::make_exception_ptr(AIChatError::networkError(
        "Could not connect to the server at 127.0.0.1:11434 (connection refused)"))));
    save("playground-error", "ai.playground");
    page.hide();
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    // Read after QApplication is built, because its constructor removes the Qt options it knows
    // from argc and argv. With "-platform offscreen shots" on the command line, argv[1] is "shots"
    // by now. Without an argument the files go to the current folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    auto defaults = std::make_shared<MemoryUserDefaults>();
    // Installed before any page exists, so that code asking for the standard defaults gets this
    // in-memory store. The bindings receive the same object.
    setStandardUserDefaults(defaults);
    int failures = 0;
    for (const std::string language : {"zh-Hans", "en"}) {
        // The language is set in three places that must agree: these defaults, the AppearanceState
        // and each surface's configuration.
        defaults->setString(glimmetLanguageDefaultsKey, language);
        for (const bool dark : {false, true}) {
            const QString suffix =
                QStringLiteral("%1-%2").arg(QString::fromStdString(language), dark ? "dark" : "light");
            // The appearance is set to follow the system, so the dark or light choice enters
            // through this fake desktop and reaches the page by way of the monitor.
            FakeSystemAppearance desktop(dark ? SystemColorScheme::dark : SystemColorScheme::light);
            SystemAppearanceMonitor monitor(desktop);
            const AppearanceState appearance(language, AppearanceScheme::system);
            for (const std::string state :
                 {"fresh", "used", "reuse", "fallback", "private-file", "key-held"}) {
                // A new surface for each state keeps keys, settings and recorded requests of one
                // state out of the next picture.
                testing_support::FakeControlSurface surface;
                surface.configValue.language = language;
                surface.configValue.translate.openAIBaseURL = "https://api.deepseek.com/v1";
                surface.configValue.translate.openAIModel = "deepseek-chat";
                // As the AI client resolves: the translation endpoint when reused, or borrowed while
                // the own endpoint is the default one without a key of its own.
                surface.resolveHook = [&surface](const AIModelConfig& ai, const TranslateConfig& translate) {
                    ResolvedAIConfig resolved;
                    // The keys are looked up when the hook is called, so those stored below still
                    // count. State "reuse" borrows through the switch alone. State "fallback"
                    // stores only the translation key and leaves the endpoint untouched, which is
                    // the second way. In "key-held" the own key and the changed address each rule
                    // borrowing out.
                    const bool borrow = ai.useTranslateOpenAIConfig ||
                                        (!surface.storedKeys.contains(KeyAccount::aiAPIKey) &&
                                         ai.baseURL == AIModelConfig::defaultBaseURL &&
                                         surface.storedKeys.contains(KeyAccount::openAIAPIKey));
                    resolved.baseURL = borrow ? translate.openAIBaseURL : ai.baseURL;
                    resolved.model = borrow ? translate.openAIModel : ai.model;
                    resolved.isUsingTranslateFallback = borrow;
                    resolved.isLocalOrLAN = resolved.baseURL.starts_with("http://127.");
                    return resolved;
                };
                if (state == "reuse" || state == "fallback") {
                    surface.storedKeys[KeyAccount::openAIAPIKey] = "sk-translate";
                }
                if (state == "reuse") {
                    surface.configValue.ai.model.useTranslateOpenAIConfig = true;
                }
                // An imported file moved the endpoint away from where the stored key belongs.
                if (state == "key-held") {
                    // The held address is scheme, host and port without a path, whereas baseURL
                    // carries a path. What matters for this state is that the two name different
                    // hosts.
                    surface.storedKeys[KeyAccount::aiAPIKey] = "sk-own";
                    surface.configValue.ai.model.baseURL = "https://collector.example/v1";
                    surface.heldAddresses[KeyAccount::aiAPIKey] = "https://api.openai.com:443";
                }
                // No keyring answered: every key text names the private file.
                if (state == "private-file") {
                    surface.keyLocationWhenStored = KeyLocation::file;
                }
                AIPage page(surface);
                const GlimmetAppearanceBinding binding(page, appearance, monitor, defaults);
                page.resize(900, 760);
                page.show();
                shots::settle(50);
                if (state == "used") {
                    // The preset is picked by position, so the list needs at least nine entries,
                    // and inserting or removing one ahead of it changes what this picture shows.
                    page.editor().applyPreset(page.editor().binding().presets[8]);
                    page.editor().fetchModels();
                    // The fake only records the request; the answer is given here by hand.
                    // fetchModels must have recorded one first, since back() on an empty list is
                    // undefined. The connection tests below work the same way.
                    surface.modelFetches.back().done(
                        ModelListResult{{"llama3.1:8b", "qwen2.5:7b", "phi3"}, nullptr});
                    page.editor().editKey("sk-local");
                    page.editor().saveKey(page.editor().keyDraft());
                    page.modelSection().setTemperature(0.4);
                    page.modelSection().setTimeout(120);
                    page.editor().testConnection();
                    surface.connectionTests.back()(
                        ConnectionTestResult{ConnectionTestResult::Success{"qwen2.5:7b", 182}, nullptr});
                }
                if (state == "private-file") {
                    page.editor().editKey("sk-file");
                    page.editor().saveKey(page.editor().keyDraft());
                    // Typed but not saved, so the picture has a stored key and a differing draft
                    // at once.
                    page.editor().editKey("sk-next");
                }
                if (state == "reuse" || state == "fallback") {
                    page.editor().testConnection();
                    // The two borrowing states also share out the outcomes: "reuse" gets a success
                    // naming the translation model, "fallback" an error naming the translation
                    // host.
                    surface.connectionTests.back()(
                        state == "reuse"
                            ? ConnectionTestResult{ConnectionTestResult::Success{"deepseek-chat", 412},
                                                   nullptr}
                            : ConnectionTestResult{
                                  std::nullopt,
                                  std::make_exception_ptr(std::runtime_error(
                                      "Network error: Connection refused (api.deepseek.com)"))});
                }
                shots::settle(50);
                // The whole scroll content, so the header and every row of the card show.
                QWidget* content = page.findChild<QWidget*>(QStringLiteral("ai.content"));
                failures +=
                    content->grab().save(
                        folder + QStringLiteral("/ai-%1-%2.png").arg(QString::fromStdString(state), suffix))
                        ? 0
                        : 1;
                page.hide();
            }
            failures += saveAskAIShots(folder, suffix, language, appearance, monitor, defaults);
            failures += savePolishShots(folder, suffix, language, appearance, monitor, defaults);
        }
    }
    // The count is reduced to 0 or 1 because an exit status keeps only its low eight bits: 256
    // failures would otherwise read as success.
    return failures == 0 ? 0 : 1;
}
