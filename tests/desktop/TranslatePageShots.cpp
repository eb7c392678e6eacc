// Not a test: draws the translate page with each engine's card and the test panel's states, in both
// languages and both schemes, to PNG files for a person to look at. Run it under Xvfb:
// tests/desktop/run-under-xvfb translate_page_shots FOLDER.
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>

#include "app/chat/TranslationError.h"
#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/pages/TranslatePage.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "core/support/UserFacingError.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/ShotKit.h"

namespace glimmet {
namespace {

// How each shot sets the page up before it is drawn.
struct TranslateShot {
    // Goes into the PNG's file name, so two shots with the same name would overwrite each other.
    QString name;
    // Runs on a fresh surface before the page is built, so the page finds the engine, stored keys
    // and language packs already in place.
    std::function<void(testing_support::FakeControlSurface&)> before;
    // Runs once the page is on screen, and drives it through its model the way a user would:
    // typing keys, starting the test. It may do nothing when the configuration alone makes the
    // picture.
    std::function<void(testing_support::FakeControlSurface&, TranslatePage&)> after;
};

}  // namespace
}  // namespace glimmet

// Draws 8 shots in 2 languages and 2 schemes, 32 PNGs in all, into the folder given as first
// argument, or the current one without it. A failed save doesn't stop the run; it only turns the
// exit code to 1.
int main(int argc, char** argv) {
    using namespace glimmet;
    using namespace std::chrono_literals;
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    // Settings live in memory and the same object serves as the standard defaults and the
    // appearance binding's, so a language set in the loop below reaches both.
    auto defaults = std::make_shared<MemoryUserDefaults>();
    setStandardUserDefaults(defaults);
    const std::vector<TranslateShot> shots{
        {"openai-streaming",
         [](auto& surface) { surface.configValue.translate.engine = TranslationEngine::openAICompatible; },
         [](auto& surface, TranslatePage& page) {
             page.model().runTranslationTest();
             // Moves the surface's virtual clock, not real time, so the time between request and
             // first text is the same 182 ms in every run.
             surface.virtualScheduler.advance(182ms);
             // Only partial text arrives and done is never called, which keeps the test in its
             // streaming state for the picture. The request is the one runTranslationTest has just
             // added, hence back().
             surface.translations.back().onPartial("划词即现，轻点", "gpt-4o-mini");
         }},
        {"openai-lan-cached",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::openAICompatible;
             surface.configValue.translate.openAIBaseURL = "http://127.0.0.1:11434/v1";
             surface.configValue.translate.openAIModel = "qwen2.5:7b";
             surface.keyLocationWhenStored = KeyLocation::file;
         },
         [](auto& surface, TranslatePage& page) {
             page.model().key(KeyAccount::openAIAPIKey).edit("sk-local");
             page.model().key(KeyAccount::openAIAPIKey).saveDraft();
             page.model().runTranslationTest();
             surface.translations.back().onPartial("划词即现，轻点即达。", "qwen2.5:7b");
             // Ends the request that received the partial text, with no virtual time passed since
             // it began.
             surface.translations.back().done(
                 TranslationResult::success({"划词即现，轻点即达。", "en", "zh-Hans", "qwen2.5:7b", true}));
         }},
        {"deepl-error",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::deepL;
             // Put straight into the store before the page exists, so this shot needs no edit and
             // save.
             surface.storedKeys[KeyAccount::deepLAPIKey] = "k:fx";
         },
         [](auto& surface, TranslatePage& page) {
             page.model().runTranslationTest();
             surface.translations.back().done(TranslationResult::failure(
                 TranslationError::networkError("The server closed the connection before answering.")));
         }},
        {"deepl-private-file",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::deepL;
             surface.keyLocationWhenStored = KeyLocation::file;
         },
         [](auto&, TranslatePage& page) {
             page.model().key(KeyAccount::deepLAPIKey).edit("abc:fx");
             page.model().key(KeyAccount::deepLAPIKey).saveDraft();
             // A second edit after the save, itself left unsaved: the page holds the draft def:fx
             // over the stored abc:fx.
             page.model().key(KeyAccount::deepLAPIKey).edit("def:fx");
         }},
        {"deepl-key-refused",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::deepL;
             surface.configValue.translate.deepLUseFreeAPI = false;
             // Set before the page is built, so that the saveDraft below runs into it. The
             // exception is only stored here, not thrown.
             surface.keyFailure = std::make_exception_ptr(UserFacingError("The keyring refused the key."));
         },
         [](auto&, TranslatePage& page) {
             page.model().key(KeyAccount::deepLAPIKey).edit("abc:fx");
             page.model().key(KeyAccount::deepLAPIKey).saveDraft();
         }},
        {"apple-done",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::apertium;
             surface.configValue.translate.targetLanguage = "es";
             // Packs are keyed by the language they translate into: both entries here end in es.
             // Their closing flags differ, so the list holds one of each kind.
             surface.languagePacks["es"] = {{"en", "es", "apertium-eng-spa", true},
                                            {"fr", "es", "apertium-fr-es", false}};
             surface.languagePacks["en"] = {{"es", "en", "apertium-eng-spa", true}};
         },
         [](auto& surface, TranslatePage& page) {
             page.model().runTranslationTest();
             surface.virtualScheduler.advance(412ms);
             surface.translations.back().done(TranslationResult::success(
                 {"Seleccionar texto. Grifo para actuar.", "en", "es", "Apertium（本机）", false}));
             // No real pointer is over the window, so the hover is set by hand, on a card other
             // than the chosen engine's.
             page.setEngineHovered(TranslationEngine::deepL, true);
         }},
        {"apple-no-pair",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::apertium;
             // Both pairs lead into en, and the target language is left at its default.
             surface.languagePacks["en"] = {{"es", "en", "apertium-eng-spa", true},
                                            {"ca", "en", "apertium-eng-cat", true}};
         },
         [](auto&, TranslatePage&) {}},
        {"apple-missing",
         [](auto& surface) {
             surface.configValue.translate.engine = TranslationEngine::apertium;
             // The message has to match the page's language by hand. This works because the loop
             // sets configValue.language before it calls before.
             surface.onDeviceUnavailable =
                 surface.configValue.language == "en"
                     ? "Apertium, the on-device translation engine, is not installed. Install the package "
                       "apertium and the language pairs you need (such as apertium-eng-spa), or choose "
                       "another "
                       "engine in Settings → Translate."
                     : "未安装 Apertium 本机翻译引擎。请安装 apertium 软件包及所需语言包（例如 "
                       "apertium-eng-spa），"
                       "或在「设置 → 即时翻译」中选择其他引擎。";
         },
         [](auto&, TranslatePage&) {}},
    };
    int failures = 0;
    for (const std::string language : {"zh-Hans", "en"}) {
        // Set before anything of this language's round is built.
        defaults->setString(glimmetLanguageDefaultsKey, language);
        for (const bool dark : {false, true}) {
            const QString suffix =
                QStringLiteral("%1-%2").arg(QString::fromStdString(language), dark ? "dark" : "light");
            // The appearance below follows the system scheme, so light or dark comes from this
            // fake desktop through the monitor. It is declared before the monitor that refers to
            // it and so outlives it.
            FakeSystemAppearance desktop(dark ? SystemColorScheme::dark : SystemColorScheme::light);
            SystemAppearanceMonitor monitor(desktop);
            const AppearanceState appearance(language, AppearanceScheme::system);
            for (const auto& shot : shots) {
                // A new surface for each shot keeps keys, requests and failures of one out of the
                // next. Declared before the page, it is also destroyed after it.
                testing_support::FakeControlSurface surface;
                surface.configValue.language = language;
                shot.before(surface);
                TranslatePage page(surface);
                // Bound before show, so the page first appears in the right language and scheme;
                // as the later local it is gone before the page is.
                const GlimmetAppearanceBinding binding(page, appearance, monitor, defaults);
                page.resize(900, 1500);
                page.show();
                shots::settle(60);
                shot.after(surface, page);
                // Brings what after changed in the model into the widgets; the second settle then
                // lets the layout catch up before the grab.
                page.refreshNow();
                shots::settle(60);
                // The name joins shot, language and scheme, as in
                // openai-streaming-zh-Hans-light.png. A save that fails, for instance because the
                // folder could not be made, adds 1.
                failures +=
                    page.grab().save(folder + QStringLiteral("/%1-%2.png").arg(shot.name, suffix)) ? 0 : 1;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
