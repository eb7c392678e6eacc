/*
 * Drives a shown AIPage through its widgets, found by object name, and reads the outcome from a
 * fake control surface. Typing leaves drafts in the fields; the playground's run button has to
 * store them before the polish hook is called, and hiding or destroying the page stores the
 * instruction too. The hook does not answer by itself: it keeps the completion callback, so a test
 * decides whether and when a run ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/pages/AIPage.h"
#include "app/pages/GrowingPlainTextEdit.h"
#include "app/pages/PolishStyleCard.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// The AI page's polish settings and playground as parts of the page.
class AIPagePolishTest : public ::testing::Test {
  protected:
    // The configuration and the hook are set before the page is built, so the page starts from
    // them. Processing events once lets the show and the layout take effect before a test compares
    // positions or sends input.
    AIPagePolishTest() {
        surface.configValue.language = "en";
        surface.configValue.ai.model.baseURL = "https://saved.example/v1";
        surface.configValue.ai.polish.defaultStyle = PolishStyle::custom;
        surface.polishHook = [this](const std::string& text, PolishStyle style,
                                    TextPolishExecutor::PartialHandler,
                                    std::function<void(TextPolishExecutor::PolishResult)> done) {
            // What the run found stored when it asked.
            seen.push_back(surface.configValue);
            asked.push_back({text, style});
            // Kept instead of called, which leaves the run in progress until a test calls it.
            finish = std::move(done);
        };
        page = std::make_unique<AIPage>(surface);
        page->resize(900, 760);
        page->show();
        QApplication::processEvents();
    }
    template <typename W>
    W* find(const char* name) {
        W* widget = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Positions are taken relative to the page, so widgets nested in different parents can be
    // compared.
    int top(const char* name) { return find<QWidget>(name)->mapTo(page.get(), QPoint(0, 0)).y(); }

    // Declared before the page because members are destroyed in reverse order: the page still
    // stores a draft here while it is being destroyed.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<AIPage> page;
    std::vector<AppConfig> seen;
    std::vector<std::pair<std::string, PolishStyle>> asked;
    std::function<void(TextPolishExecutor::PolishResult)> finish;
};

TEST_F(AIPagePolishTest, ThePolishCardComesBeforeTheEndpointCardAndThePlaygroundAfterIt) {
    EXPECT_LT(top("ai.polishSection"), top("ai.endpointCard"));
    EXPECT_LT(top("ai.endpointCard"), top("ai.playground"));
}

TEST_F(AIPagePolishTest, ADefaultStyleChosenOnThePageIsThePlaygroundsNextStyle) {
    auto* picker = find<QComboBox>("ai.playgroundStyle");
    // The constructor stored custom as the default style, which is entry 5 of the picker.
    EXPECT_EQ(picker->currentIndex(), 5);
    picker->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it.
    emit picker->activated(0);
    QTest::mouseClick(find<PolishStyleCard>("ai.polishStyle.academic"), Qt::LeftButton);
    EXPECT_EQ(surface.configValue.ai.polish.defaultStyle, PolishStyle::academic);
    // The newly clicked default replaces entry 0, which had been chosen in the playground itself.
    EXPECT_EQ(picker->currentIndex(), 3);
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundRun"), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, PolishStyle::academic);
}

TEST_F(AIPagePolishTest, ARunStoresEveryDraftAndTheTypedKeyFirst) {
    QLineEdit* model = find<QLineEdit>("ai.model");
    model->setFocus();
    model->selectAll();
    QTest::keyClicks(model, "typed-model");
    auto* prompt = find<GrowingPlainTextEdit>("ai.polishPrompt");
    prompt->setFocus();
    QTest::keyClicks(prompt, " be brief ");
    QLineEdit* key = find<QLineEdit>("ai.key");
    key->setFocus();
    QTest::keyClicks(key, "sk-typed");
    // The playground names the model the drafts would use.
    EXPECT_EQ(find<GlimmetMonoTag>("ai.playgroundModel")->text(), "typed-model");
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundRun"), Qt::LeftButton);
    // The copy in seen was taken inside the hook, so these checks show what was stored when the
    // run asked, not what was stored afterwards. The instruction has lost the spaces typed around
    // it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ai.model.model, "typed-model");
    EXPECT_EQ(seen[0].ai.polish.customPrompt, "be brief");
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-typed");
    EXPECT_EQ(page->polishPlayground().streamingModelName(), "typed-model");
}

TEST_F(AIPagePolishTest, AKeyThatCannotBeStoredStopsTheRun) {
    // Makes storing a key fail, so the run has to stop before it reaches the hook.
    surface.keyFailure = std::make_exception_ptr(std::runtime_error("keyring locked"));
    QLineEdit* key = find<QLineEdit>("ai.key");
    key->setFocus();
    QTest::keyClicks(key, "sk-typed");
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundRun"), Qt::LeftButton);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(page->polishPlayground().isTesting());
}

TEST_F(AIPagePolishTest, LeavingThePageStoresTheInstructionAndAbandonsTheRun) {
    auto* prompt = find<GrowingPlainTextEdit>("ai.polishPrompt");
    prompt->setFocus();
    QTest::keyClicks(prompt, "short");
    QTest::mouseClick(find<GlimmetButton>("ai.playgroundRun"), Qt::LeftButton);
    // Typed after the run began and with no time advanced, so it is hiding the page that has to
    // store the full word.
    QTest::keyClicks(prompt, "er");
    page->hide();
    EXPECT_EQ(surface.configValue.ai.polish.customPrompt, "shorter");
    EXPECT_FALSE(page->polishPlayground().isTesting());
    // This answer arrives after the run was abandoned and has to be dropped.
    finish(TextPolishExecutor::PolishResult::success(
        TextPolishExecutor::PolishOutput{"late", PolishStyle::custom, "m"}));
    EXPECT_FALSE(page->polishPlayground().output());
}

TEST_F(AIPagePolishTest, ThePageCanGoWhileTheInstructionHasFocus) {
    auto* prompt = find<GrowingPlainTextEdit>("ai.polishPrompt");
    page->activateWindow();
    prompt->setFocus();
    QTest::keyClicks(prompt, "typed");
    page.reset();
    // A page that goes while shown is left: the draft is stored at once, and nothing runs later.
    EXPECT_EQ(surface.configValue.ai.polish.customPrompt, "typed");
    // A store still waiting from the destroyed page would put the typed text back over this value
    // once time advances.
    surface.configValue.ai.polish.customPrompt = "elsewhere";
    surface.virtualScheduler.advance(1s);
    EXPECT_EQ(surface.configValue.ai.polish.customPrompt, "elsewhere");
}

}  // namespace
}  // namespace glimmet
