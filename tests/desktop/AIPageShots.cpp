// Not a test: draws the AI page (header and model endpoint card) fresh, after a preset, a fetch, a
// saved key and a connection test, reusing the translation endpoint, and borrowing the translation
// key, in both languages and both schemes, to PNG files for a person to look at. Run
// it under Xvfb: tests/desktop/run-under-xvfb ai_page_shots FOLDER.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/pages/AIPage.h"
#include "tests/app/FakeControlSurface.h"

namespace {

void settleAIShots() {
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (timer.elapsed() < 50);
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
            const AppearanceState appearance(language, AppearanceScheme::system);
            for (const std::string state : {"fresh", "used", "reuse", "fallback"}) {
                testing_support::FakeControlSurface surface;
                surface.configValue.language = language;
                surface.configValue.translate.openAIBaseURL = "https://api.deepseek.com/v1";
                surface.configValue.translate.openAIModel = "deepseek-chat";
                // As the AI client resolves: the translation endpoint when reused, or borrowed while
                // the own endpoint is the default one without a key of its own.
                surface.resolveHook = [&surface](const AIModelConfig& ai, const TranslateConfig& translate) {
                    ResolvedAIConfig resolved;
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
                AIPage page(surface);
                const GlimmetAppearanceBinding binding(page, appearance, monitor, defaults);
                page.resize(900, 760);
                page.show();
                settleAIShots();
                if (state == "used") {
                    page.editor().applyPreset(page.editor().binding().presets[8]);
                    page.editor().fetchModels();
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
                if (state == "reuse" || state == "fallback") {
                    page.editor().testConnection();
                    surface.connectionTests.back()(
                        state == "reuse"
                            ? ConnectionTestResult{ConnectionTestResult::Success{"deepseek-chat", 412},
                                                   nullptr}
                            : ConnectionTestResult{
                                  std::nullopt,
                                  std::make_exception_ptr(std::runtime_error(
                                      "Network error: Connection refused (api.deepseek.com)"))});
                }
                settleAIShots();
                // The whole scroll content, so the header and every row of the card show.
                QWidget* content = page.findChild<QWidget*>(QStringLiteral("ai.content"));
                failures +=
                    content->grab().save(
                        folder + QStringLiteral("/ai-%1-%2.png").arg(QString::fromStdString(state), suffix))
                        ? 0
                        : 1;
                page.hide();
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
