// Not a test: draws the AI page's endpoint card, fresh and after a fetch, a saved key and a
// connection test, in both languages and both schemes, to PNG files for a person to look at. Run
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
            for (const bool used : {false, true}) {
                testing_support::FakeControlSurface surface;
                surface.configValue.language = language;
                surface.resolveHook = [](const AIModelConfig& ai, const TranslateConfig&) {
                    ResolvedAIConfig resolved;
                    resolved.baseURL = ai.baseURL;
                    resolved.model = ai.model;
                    resolved.isLocalOrLAN = ai.baseURL.starts_with("http://127.");
                    return resolved;
                };
                AIPage page(surface);
                const GlimmetAppearanceBinding binding(page, appearance, monitor, defaults);
                page.resize(900, 760);
                page.show();
                settleAIShots();
                if (used) {
                    page.editor().applyPreset(page.editor().binding().presets[8]);
                    page.editor().fetchModels();
                    surface.modelFetches.back().done(
                        ModelListResult{{"llama3.1:8b", "qwen2.5:7b", "phi3"}, nullptr});
                    page.editor().editKey("sk-local");
                    page.editor().saveKey(page.editor().keyDraft());
                    page.editor().testConnection();
                    surface.connectionTests.back()(
                        ConnectionTestResult{ConnectionTestResult::Success{"qwen2.5:7b", 182}, nullptr});
                    settleAIShots();
                }
                failures += page.grab().save(
                                folder + QStringLiteral("/ai-%1-%2.png").arg(used ? "used" : "fresh", suffix))
                                ? 0
                                : 1;
                page.hide();
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
