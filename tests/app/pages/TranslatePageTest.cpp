/*
 * Runs the translation settings page against a fake control surface and checks engine choice,
 * language packs, endpoint and key fields, language menus and the test panel. Each test first sets
 * the surface's config, then opens the page, acts on widgets found by object name, and reads the
 * widgets or what reached the surface. Time comes from the surface's virtual scheduler, so typing
 * pauses and timings are exact. A translation run is recorded in surface.translations, and the
 * test plays the engine by calling onPartial and done on that entry.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/chat/TranslationError.h"
#include "app/pages/TranslatePage.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetMonoTag.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/PageAlignment.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Replaced widgets wait in the queue as deferred deletes, which processEvents() does not deliver
// here; they are sent explicitly so a later lookup cannot find a stale one. The repeats cover work
// that a round itself posts.
void settleTranslate() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Holds the surface but no page: each test opens its own, after it has set the config the page
// should start from.
class TranslatePageTest : public ::testing::Test {
  protected:
    TranslatePageTest() {
        surface.configValue.language = "en";
        // The tests start from this engine unless they choose another, so its endpoint card is the
        // visible one.
        surface.configValue.translate.engine = TranslationEngine::openAICompatible;
    }

    // Shows the page before settling, because isVisible() is false for every child of a window
    // that is not shown. The caller owns the page, and it must go before the fixture's surface
    // does.
    std::unique_ptr<TranslatePage> openPage() {
        auto page = std::make_unique<TranslatePage>(surface);
        page->resize(900, 1600);
        page->show();
        settleTranslate();
        return page;
    }

    template <typename W = QWidget>
    W* find(QWidget& page, const char* name) {
        return page.findChild<W*>(QString::fromLatin1(name));
    }
    // Gives an empty string when the label does not exist, so comparing with "" accepts a missing
    // label as well as an empty one.
    QString labelText(QWidget& page, const char* name) {
        auto* label = find<QLabel>(page, name);
        return label ? label->text() : QString();
    }
    QString badge(QWidget& page, const char* name) {
        auto* found = find<GlimmetBadge>(page, name);
        return found ? found->text() : QString();
    }
    void click(QWidget& page, const char* name) {
        auto* button = find<QAbstractButton>(page, name);
        ASSERT_NE(button, nullptr) << name;
        // click() on a disabled button does nothing in Qt, so without this check a test would fail
        // later and far from the cause.
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
        settleTranslate();
    }

    testing_support::FakeControlSurface surface;
};

TEST_F(TranslatePageTest, EngineCardsSwitchTheEndpointCardAndMarkTheCurrentEngine) {
    const auto page = openPage();
    EXPECT_TRUE(find(*page, "translate.openAICard")->isVisible());
    EXPECT_FALSE(find(*page, "translate.deepLCard")->isVisible());
    // One badge in the whole page: the mark sits on the current engine's card alone.
    EXPECT_EQ(page->findChildren<GlimmetBadge*>("translate.currentBadge").size(), 1);
    EXPECT_EQ(labelText(*page, "translate.keyStatus.openAICompatible"), "Not Set");

    click(*page, "translate.engine.deepL");
    EXPECT_EQ(surface.configValue.translate.engine, TranslationEngine::deepL);
    EXPECT_FALSE(find(*page, "translate.openAICard")->isVisible());
    EXPECT_TRUE(find(*page, "translate.deepLCard")->isVisible());
    EXPECT_EQ(find<GlimmetMonoTag>(*page, "translate.testEngine")->text(), "DeepL");

    click(*page, "translate.engine.apple");
    EXPECT_FALSE(find(*page, "translate.openAICard")->isVisible());
    EXPECT_FALSE(find(*page, "translate.deepLCard")->isVisible());
    // The on-device engine needs no key, so its card has no status text to show.
    EXPECT_EQ(labelText(*page, "translate.keyStatus.apple"), "");
}

TEST_F(TranslatePageTest, TheOnDeviceCardStaysSelectableAndSaysWhenItCannotRun) {
    surface.onDeviceUnavailable = "No on-device translation on this system.";
    const auto page = openPage();
    auto* label = find<QLabel>(*page, "translate.onDeviceUnavailable");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Unavailable here");
    EXPECT_EQ(label->toolTip(), "No on-device translation on this system.");
    click(*page, "translate.engine.apple");
    // The card is found under the name "translate.engine.apple", while the value written is
    // TranslationEngine::apertium. The choice is stored even though the engine cannot run here.
    EXPECT_EQ(surface.configValue.translate.engine, TranslationEngine::apertium);
    EXPECT_NE(find(*page, "translate.onDeviceUnavailable"), nullptr);
}

// Each pack lists source, target, package name and whether it is installed. With Spanish as the
// target, en-es shows because it is installed and fr-es because French is one of the page's
// languages; oc-es is neither, so it gets no row.
TEST_F(TranslatePageTest, TheOnDeviceEngineShowsItsLanguagePacksForBothLanguages) {
    surface.languagePacks["es"] = {{"en", "es", "apertium-eng-spa", true},
                                   {"fr", "es", "apertium-fr-es", false},
                                   {"oc", "es", "apertium-oc-es", false}};
    surface.configValue.translate.targetLanguage = "es";
    // The fake has no packs for this language, which brings up the "no pair" text below.
    surface.configValue.translate.secondaryLanguage = "zh-Hans";
    const auto page = openPage();
    // Not asked while another engine is chosen.
    EXPECT_FALSE(find(*page, "translate.languagePacks")->isVisible());
    EXPECT_EQ(std::ranges::count(surface.calls, std::string("loadLanguagePacks:es")), 0);

    click(*page, "translate.engine.apple");
    settleTranslate();
    EXPECT_TRUE(find(*page, "translate.languagePacks")->isVisible());
    EXPECT_EQ(labelText(*page, "translate.pack.en-es"), "Installed");
    EXPECT_EQ(labelText(*page, "translate.pack.fr-es"), "Not installed · install the package apertium-fr-es");
    EXPECT_EQ(find(*page, "translate.pack.oc-es"), nullptr)
        << "only the page's languages and installed pairs";
    EXPECT_EQ(labelText(*page, "translate.noPair.zh-Hans"),
              "Apertium has no language pair into Simplified Chinese. Choose another target language, or "
              "DeepL or an OpenAI-compatible engine.");
    // Asked once for each language, not on every redraw; the button asks again.
    EXPECT_EQ(std::ranges::count(surface.calls, std::string("loadLanguagePacks:es")), 1);
    // Changes the fake alone; the page keeps its earlier answer until the refresh button asks
    // again.
    surface.languagePacks["es"][1].installed = true;
    click(*page, "translate.refreshPacks");
    settleTranslate();
    EXPECT_EQ(labelText(*page, "translate.pack.fr-es"), "Installed");
    EXPECT_EQ(std::ranges::count(surface.calls, std::string("loadLanguagePacks:es")), 2);

    surface.onDeviceUnavailable = "Apertium is not installed. Install the package apertium.";
    // refreshNow() redraws before it returns, so the label can be read without settling.
    page->refreshNow();
    EXPECT_EQ(labelText(*page, "translate.packsUnavailable"),
              "Apertium is not installed. Install the package apertium.");
}

// A pair installed while the page was away shows when the page is shown again, without the button.
TEST_F(TranslatePageTest, ThePacksAreAskedAgainWhenThePageIsShownAgain) {
    surface.configValue.translate.engine = TranslationEngine::apertium;
    surface.configValue.translate.targetLanguage = "es";
    // Both languages are the same, and the first count below expects one load for them, not two.
    surface.configValue.translate.secondaryLanguage = "es";
    surface.languagePacks["es"] = {{"en", "es", "apertium-eng-spa", false}};
    const auto page = openPage();
    EXPECT_EQ(labelText(*page, "translate.pack.en-es"),
              "Not installed · install the package apertium-eng-spa");
    // Counts exact matches in the surface's call log, which keeps growing, so the test compares
    // totals: 1 after opening, 2 after the page is shown again.
    const auto asked = [this] {
        return std::ranges::count(surface.calls, std::string("loadLanguagePacks:es"));
    };
    EXPECT_EQ(asked(), 1);

    surface.languagePacks["es"][0].installed = true;
    page->hide();
    page->show();
    settleTranslate();
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(labelText(*page, "translate.pack.en-es"), "Installed");
}

TEST_F(TranslatePageTest, HoverRingShowsOnAHoveredCardThatIsNotChosen) {
    const auto page = openPage();
    page->setEngineHovered(TranslationEngine::apertium, true);
    page->setEngineHovered(TranslationEngine::deepL, true);
    // The pointer's leaving of the first card is reported after its entry to the second. It must
    // clear the hover only if that card still holds it, or the ring on the second card would
    // vanish.
    page->setEngineHovered(TranslationEngine::apertium, false);
    EXPECT_EQ(page->hoveredEngine(), TranslationEngine::deepL);
    EXPECT_TRUE(find(*page, "translate.engineRing.deepL")->isVisible());
    EXPECT_FALSE(find(*page, "translate.engineRing.apple")->isVisible());
    // The chosen card has no ring widget at all, whereas the unhovered card's ring exists but is
    // hidden.
    EXPECT_EQ(find(*page, "translate.engineRing.openAICompatible"), nullptr);
}

TEST_F(TranslatePageTest, TypingKeepsFocusAcrossRedrawsAndCommitsAfterThePause) {
    const auto page = openPage();
    auto* field = find<QLineEdit>(*page, "translate.baseURL");
    field->setFocus();
    settleTranslate();
    // Selects the stored address so that typing replaces it instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, "http://127.0.0.1:11434/v1");
    settleTranslate();
    // The same object must survive the redraws: a new field would lose the focus and the cursor in
    // the middle of typing.
    EXPECT_EQ(field, find<QLineEdit>(*page, "translate.baseURL"));
    EXPECT_TRUE(field->hasFocus());
    // The tag, the badge and the preset follow the typed text at once, before anything is stored.
    EXPECT_NE(find(*page, "translate.lanTag"), nullptr);
    EXPECT_EQ(badge(*page, "translate.openAIBadge"), "Key Optional");
    EXPECT_TRUE(find<QAbstractButton>(*page, "translate.preset.Ollama")->isChecked());
    EXPECT_EQ(surface.configValue.translate.openAIBaseURL, "https://api.openai.com/v1");
    // Moves the virtual clock past the typing pause; until then the config still holds the old
    // address.
    surface.virtualScheduler.advance(350ms);
    EXPECT_EQ(surface.configValue.translate.openAIBaseURL, "http://127.0.0.1:11434/v1");
}

TEST_F(TranslatePageTest, SavingAKeyEmptiesTheFieldAndShowsWhereItWent) {
    surface.keyLocationWhenStored = KeyLocation::file;
    const auto page = openPage();
    EXPECT_TRUE(labelText(*page, "translate.keyNote").startsWith("No system keyring"));
    auto* field = find<QLineEdit>(*page, "translate.openAIKey");
    // Saving needs text in the field and clearing needs a stored key; at this point there is
    // neither.
    EXPECT_FALSE(find<QAbstractButton>(*page, "translate.openAIKey.save")->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(*page, "translate.openAIKey.clear")->isEnabled());
    field->setFocus();
    // The trailing space is typed on purpose: the key is stored as "sk-test", without it.
    QTest::keyClicks(field, "sk-test ");
    settleTranslate();
    // Return in the field saves just as the save button would.
    QTest::keyClick(field, Qt::Key_Return);
    settleTranslate();
    EXPECT_EQ(surface.storedKeys[KeyAccount::openAIAPIKey], "sk-test");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->placeholderText(), "Key saved in a private file (enter a new key to replace)");
    EXPECT_EQ(badge(*page, "translate.openAIBadge"), "Key Saved");
    EXPECT_TRUE(labelText(*page, "translate.keychainStatusText").startsWith("Saved to a private file"));
    EXPECT_TRUE(find<QAbstractButton>(*page, "translate.openAIKey.clear")->isEnabled());

    surface.keyLocationWhenStored = KeyLocation::keyring;
    // The surface reports this failure for the next key action. Its text goes to the status line,
    // and the badge still says the key is saved because the clearing did not happen.
    surface.keyFailure = std::make_exception_ptr(UserFacingError("The keyring is locked"));
    click(*page, "translate.openAIKey.clear");
    EXPECT_EQ(labelText(*page, "translate.keychainStatusText"), "The keyring is locked");
    EXPECT_EQ(badge(*page, "translate.openAIBadge"), "Key Saved");
}

TEST_F(TranslatePageTest, EveryKeyRowNamesTheStoreItsKeyGoesTo) {
    // One row for each pair of key store and language, with every text that names the store.
    struct Case {
        KeyLocation location;
        const char* language;
        QString save;
        QString openAITitle;
        QString deepLTitle;
        QString subtitle;
    };
    const std::vector<Case> cases{
        {KeyLocation::keyring, "en", "Save to Keyring", "OpenAI-Compatible Endpoint & Keyring Credentials",
         "DeepL API Endpoint & Keyring Credentials", "Keyring · OpenAI / DeepSeek / Ollama"},
        {KeyLocation::file, "en", "Save to Private File",
         "OpenAI-Compatible Endpoint & Private File Credentials",
         "DeepL API Endpoint & Private File Credentials", "Private File · OpenAI / DeepSeek / Ollama"},
        {KeyLocation::keyring, "zh-Hans", "保存到钥匙环", "OpenAI 兼容接口与钥匙环凭据",
         "DeepL API 端点与钥匙环凭据", "钥匙环存储 · 兼容 OpenAI / DeepSeek / Ollama"},
        {KeyLocation::file, "zh-Hans", "保存到私有文件", "OpenAI 兼容接口与私有文件凭据",
         "DeepL API 端点与私有文件凭据", "私有文件存储 · 兼容 OpenAI / DeepSeek / Ollama"},
    };
    for (const Case& c : cases) {
        // Names the store and the language in a failure message, since all the cases share the
        // same checks.
        SCOPED_TRACE(std::string(rawValue(c.location)) + " " + c.language);
        // Set before the page opens, so the very first texts already have to name the right store.
        surface.keyLocationWhenStored = c.location;
        surface.configValue.language = c.language;
        const auto page = openPage();
        EXPECT_EQ(find<GlimmetButton>(*page, "translate.openAIKey.save")->text(), c.save);
        EXPECT_EQ(find<GlimmetButton>(*page, "translate.deepLKey.save")->text(), c.save);
        EXPECT_EQ(labelText(*page, "translate.openAITitle"), c.openAITitle);
        EXPECT_EQ(labelText(*page, "translate.deepLTitle"), c.deepLTitle);
        EXPECT_EQ(find<GlimmetMonoTag>(*page, "translate.engineSubtitle.openAICompatible")->text(),
                  c.subtitle);
        // Still so after a key was saved and the page redrew.
        auto* field = find<QLineEdit>(*page, "translate.openAIKey");
        field->setFocus();
        QTest::keyClicks(field, "sk-1");
        QTest::keyClick(field, Qt::Key_Return);
        settleTranslate();
        ASSERT_EQ(surface.storedKeys.count(KeyAccount::openAIAPIKey), 1U);
        EXPECT_EQ(find<GlimmetButton>(*page, "translate.openAIKey.save")->text(), c.save);
        // The surface outlives each round's page. A key left here would let the next round's count
        // check pass without a save.
        surface.storedKeys.clear();
    }
}

TEST_F(TranslatePageTest, LanguageMenusOfferAStoredUnknownCodeAndWriteTheChoice) {
    // A code outside the menu's own eight languages. It is added as a ninth entry, at index 8, so
    // the menu can show what is stored.
    surface.configValue.translate.targetLanguage = "pt";
    const auto page = openPage();
    auto* target = find<QComboBox>(*page, "translate.targetLanguage");
    ASSERT_EQ(target->count(), 9);
    EXPECT_EQ(target->currentIndex(), 8);
    EXPECT_EQ(target->itemText(6), "Deutsch (de)");
    EXPECT_EQ(find<GlimmetMonoTag>(*page, "translate.targetTag")->text(), "Target: pt");
    target->setCurrentIndex(6);
    // Setting the index in code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it.
    emit target->activated(6);
    settleTranslate();
    EXPECT_EQ(surface.configValue.translate.targetLanguage, "de");
    // With German stored, the extra entry for "pt" is no longer needed and the menu is back to
    // eight.
    EXPECT_EQ(find<QComboBox>(*page, "translate.targetLanguage")->count(), 8);
}

TEST_F(TranslatePageTest, TestPanelGoesFromWaitingToStreamingToDoneAndCopies) {
    const auto page = openPage();
    auto* input = find<QPlainTextEdit>(*page, "translate.testInput");
    // Blank space and line breaks alone do not count as text to translate.
    input->setPlainText("  \n ");
    settleTranslate();
    EXPECT_FALSE(find<QAbstractButton>(*page, "translate.runTest")->isEnabled());
    input->setPlainText("Hello");
    settleTranslate();
    click(*page, "translate.runTest");
    auto* run = find<GlimmetButton>(*page, "translate.runTest");
    EXPECT_FALSE(run->isEnabled());
    EXPECT_EQ(run->text(), "Translating…");
    EXPECT_FALSE(find<QAbstractButton>(*page, "translate.swapSample")->isEnabled());
    // No result box appears until the first words arrive.
    EXPECT_EQ(find(*page, "translate.resultBox"), nullptr);

    ASSERT_EQ(surface.translations.size(), 1U);
    surface.virtualScheduler.advance(40ms);
    // The first words come 40 ms after the start, which fixes the TTFT figure. The ▍ mark stands
    // at the end of the text while more is expected.
    surface.translations[0].onPartial("你", "gpt-4o-mini");
    settleTranslate();
    ASSERT_NE(find(*page, "translate.resultBox"), nullptr);
    EXPECT_TRUE(labelText(*page, "translate.resultText").contains("▍"));
    EXPECT_EQ(labelText(*page, "translate.timing"), "TTFT 40 ms · Streaming…");
    // Copying is offered once the answer is complete, not while it streams.
    EXPECT_EQ(find(*page, "translate.copyResult"), nullptr);

    // 40 ms before the first words and 60 ms after them give the total of 100 ms; TTFT stays at
    // 40.
    surface.virtualScheduler.advance(60ms);
    surface.translations[0].done(TranslationResult::success({"你好", "en", "zh-Hans", "gpt-4o-mini", false}));
    settleTranslate();
    EXPECT_FALSE(labelText(*page, "translate.resultText").contains("▍"));
    EXPECT_EQ(labelText(*page, "translate.timing"), "TTFT 40 ms · Total 100 ms");
    EXPECT_TRUE(find<QAbstractButton>(*page, "translate.runTest")->isEnabled());
    click(*page, "translate.copyResult");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "你好");
    EXPECT_EQ(surface.notice, "Translation copied");

    click(*page, "translate.runTest");
    surface.translations[1].onPartial("你好", "gpt-4o-mini");
    // The last flag marks the answer as cached: the page shows the cache pill in place of the
    // timing.
    surface.translations[1].done(TranslationResult::success({"你好", "en", "zh-Hans", "gpt-4o-mini", true}));
    settleTranslate();
    EXPECT_NE(find(*page, "translate.cachePill"), nullptr);
    EXPECT_EQ(find(*page, "translate.timing"), nullptr);
}

// The test panel sits at the foot of the page. A run, its streamed words, its end and the next run
// change the result box under the panel's buttons: the run button stays under the pointer and the
// panel keeps its width, in a window that shows the whole page as well as in one scrolled to it.
TEST_F(TranslatePageTest, TheTestPanelKeepsThePageStillWhileItsResultChanges) {
    // Long enough to wrap over several lines, so the finished result is much taller than the first
    // streamed word and would shift the layout if anything could.
    std::string answer;
    for (int i = 0; i < 4; ++i) {
        answer += "这是一段较长的译文，会在结果框里折成好几行。";
    }
    for (const int height : {640, 1100}) {
        SCOPED_TRACE(height);
        // Each round indexes its runs from 0, so the entries of the round before have to go.
        surface.translations.clear();
        // Built here and not by openPage(), whose height of 1600 would leave no room to test the
        // shorter windows.
        const auto page = std::make_unique<TranslatePage>(surface);
        page->resize(900, height);
        page->show();
        settleTranslate();
        auto* scroll = page->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // Looks the button up afresh and maps it to the page's own coordinates, so both a layout
        // change and a scroll show as movement.
        const auto runButton = [&] {
            auto* run = find<QWidget>(*page, "translate.runTest");
            return QRect(run->mapTo(page.get(), QPoint(0, 0)), run->size());
        };
        const auto panel = [&] {
            auto* card = find<QWidget>(*page, "translate.testPanel");
            return QRect(card->mapTo(page.get(), QPoint(0, 0)), card->size());
        };
        // Plays one whole run. The button and the panel width are measured before the click and
        // compared after each step. After done only the width is compared here; the caller checks
        // the button where it must not have moved.
        const auto run = [&](std::size_t index, const std::string& partial, const TranslationResult& result) {
            const QRect button = runButton();
            const int width = panel().width();
            const auto still = [&](const char* step) {
                settleTranslate();
                // The right corner is compared because the button's text changes during a run, so
                // its width and left edge may change with it.
                EXPECT_EQ(runButton().topRight(), button.topRight()) << step;
                EXPECT_EQ(panel().width(), width) << step;
            };
            click(*page, "translate.runTest");
            still("started");
            surface.translations[index].onPartial(partial, "gpt-4o-mini");
            still("first words");
            surface.translations[index].done(result);
            settleTranslate();
            EXPECT_EQ(panel().width(), width) << "done";
        };
        run(0, "这", TranslationResult::success({answer, "en", "zh-Hans", "gpt-4o-mini", false}));
        // Scrolled down to read the answer, the person runs the test again.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settleTranslate();
        // Measured after scrolling, as this is the position that has to hold through the second
        // run.
        const QRect button = runButton();
        // The failure replaces a tall answer with a shorter box. The page gets less to scroll,
        // which could pull the button away from the pointer.
        run(1, "这", TranslationResult::failure(TranslationError::networkError("connection reset")));
        EXPECT_EQ(runButton().topRight(), button.topRight()) << "a shorter result";
    }
}

TEST_F(TranslatePageTest, AFailedRunShowsTheErrorBox) {
    const auto page = openPage();
    // Nothing is typed first: click() requires an enabled button, so the page must open with
    // sample text already in the input.
    click(*page, "translate.runTest");
    // Fails before any partial text, so there is no result box to keep beside the error.
    surface.translations[0].done(
        TranslationResult::failure(TranslationError::networkError("connection reset")));
    settleTranslate();
    EXPECT_NE(find(*page, "translate.errorBox"), nullptr);
    EXPECT_TRUE(labelText(*page, "translate.errorText").contains("connection reset"));
    EXPECT_EQ(find(*page, "translate.resultBox"), nullptr);
}

TEST_F(TranslatePageTest, LeavingThePageCommitsTheTypedEndpointAndCancelsTheRun) {
    auto page = openPage();
    click(*page, "translate.runTest");
    auto* model = find<QLineEdit>(*page, "translate.model");
    model->setFocus();
    // Typed after the stored model name, so the field holds "gpt-4o-minix". The clock is not
    // advanced, which leaves the edit uncommitted.
    QTest::keyClicks(model, "x");
    settleTranslate();
    // Destroys the page with an edit pending and a run under way; both have to be dealt with
    // during destruction.
    page.reset();
    EXPECT_EQ(surface.configValue.translate.openAIModel, "gpt-4o-minix");
    ASSERT_EQ(surface.translations.size(), 1U);
    EXPECT_TRUE(surface.translations[0].cancellation.isCancelled());
    // The answer arrives after the page is gone. The callback must not touch the page, and no
    // diagnostic may be reported.
    surface.translations[0].done(TranslationResult::success({"x", "en", "zh-Hans", "m", false}));
    EXPECT_TRUE(surface.diagnostics.empty());
}

TEST_F(TranslatePageTest, ChineseInterfaceShowsTheChineseTexts) {
    surface.configValue.language = "zh-Hans";
    surface.configValue.translate.engine = TranslationEngine::deepL;
    const auto page = openPage();
    EXPECT_EQ(badge(*page, "translate.deepLBadge"), "未配置");
    // The test leaves the key store at the fake's default, for which the note names the system
    // keyring.
    EXPECT_TRUE(labelText(*page, "translate.keyNote").startsWith("仅存储于系统钥匙环"));
    EXPECT_EQ(find<GlimmetMonoTag>(*page, "translate.targetTag")->text(), "目标语言：zh-Hans");
}

TEST_F(TranslatePageTest, EveryCardLinesUpWithThePageTitle) {
    // The page shows a different endpoint card for each of these engines, so both layouts are
    // measured.
    for (const TranslationEngine engine : {TranslationEngine::openAICompatible, TranslationEngine::deepL}) {
        surface.configValue.translate.engine = engine;
        const auto page = openPage();
        auto* title = find<QLabel>(*page, "translate.title");
        ASSERT_NE(title, nullptr);
        // Taken relative to the page, as are the card edges, so widgets with different parents can
        // be compared.
        const int left = testing_support::leftIn(*page, *title);
        const auto edges = testing_support::outermostCardEdges(*page);
        // Keeps the loop below from passing because too few cards were found.
        ASSERT_GE(edges.size(), 4u);
        for (const auto& edge : edges) {
            EXPECT_EQ(edge.left, left) << edge.name;
            // The title gives no right edge to compare with, so the first card serves as the
            // measure for the others.
            EXPECT_EQ(edge.right, edges.front().right) << edge.name;
        }
    }
}

}  // namespace
}  // namespace glimmet
