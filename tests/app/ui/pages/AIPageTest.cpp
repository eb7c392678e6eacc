/*
 * Exercises the AI settings page through real key and mouse events against a fake surface that
 * holds the config, the stored keys and the callbacks of requests still open. Typed text reaches
 * the config after a pause on the virtual clock or when the page is hidden, while a preset is
 * stored at once. Model fetches and connection tests stay pending until a test calls their
 * callback, which lets it look at the page in between.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/pages/AIPage.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class AIPageTest : public ::testing::Test {
  protected:
    // The page member is already built when this body runs, so the language and address set here
    // have to be taken up when the page is shown.
    AIPageTest() {
        surface.configValue.language = "en";
        surface.configValue.ai.model.baseURL = "https://saved.example/v1";
        page.resize(900, 760);
        page.show();
        QApplication::processEvents();
    }
    template <typename W>
    W* find(const char* name) {
        W* widget = page.findChild<W*>(QString::fromLatin1(name));
        // A fatal assertion cannot be used in a function that returns a value, so a missing widget
        // is reported by name and null is still returned to the caller.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    testing_support::FakeControlSurface surface;
    AIPage page{surface};
};

TEST_F(AIPageTest, TypingWaitsThenStoresAndKeepsTheFieldsText) {
    QLineEdit* base = find<QLineEdit>("ai.baseURL");
    EXPECT_EQ(base->text(), "https://saved.example/v1");
    base->setFocus();
    base->selectAll();
    QTest::keyClicks(base, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "https://saved.example/v1");
    // The tag follows the text in the field, before anything is stored.
    EXPECT_TRUE(find<QWidget>("ai.lanTag")->isVisibleTo(&page));
    surface.virtualScheduler.advance(350ms);
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(base->text(), "http://127.0.0.1:8080/v1");
    // The preset is the same host on port 11434, so an address on port 8080 must not select it.
    EXPECT_TRUE(find<QPushButton>("ai.preset.ollama")->property("selected").toBool() == false);
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Key Optional");
}

TEST_F(AIPageTest, PresetFetchMenuKeyAndTest) {
    QTest::mouseClick(find<QPushButton>("ai.preset.ollama"), Qt::LeftButton);
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(find<QLineEdit>("ai.model")->text(), "qwen2.5:7b");
    EXPECT_TRUE(find<QPushButton>("ai.preset.ollama")->property("selected").toBool());
    EXPECT_FALSE(find<QWidget>("ai.modelMenu")->isVisibleTo(&page));

    QTest::mouseClick(find<QPushButton>("ai.fetchModels"), Qt::LeftButton);
    // Disabled while the fetch is open, so a second click cannot start another.
    EXPECT_FALSE(find<QPushButton>("ai.fetchModels")->isEnabled());
    ASSERT_EQ(surface.modelFetches.size(), 1u);
    surface.modelFetches[0].done(ModelListResult{{"a", "qwen2.5:7b", "c"}, nullptr});
    EXPECT_TRUE(find<QWidget>("ai.modelMenu")->isVisibleTo(&page));
    EXPECT_EQ(find<QLabel>("ai.fetchLine")->text(),
              "✓ Fetched 3 models — click the dropdown next to Model Name");

    auto* save = find<GlimmetButton>("ai.saveKey");
    EXPECT_FALSE(save->isEnabled());
    QLineEdit* key = find<QLineEdit>("ai.key");
    key->setFocus();
    QTest::keyClicks(key, "sk-abc");
    EXPECT_TRUE(save->isEnabled());
    // Return saves like the button does, and the field is emptied so that the key does not stay on
    // screen.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-abc");
    EXPECT_EQ(key->text(), "");
    EXPECT_TRUE(find<GlimmetButton>("ai.clearKey")->isEnabled());
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Key Saved");

    QTest::mouseClick(find<GlimmetButton>("ai.testConnection"), Qt::LeftButton);
    ASSERT_EQ(surface.connectionTests.size(), 1u);
    surface.connectionTests[0](
        ConnectionTestResult{ConnectionTestResult::Success{"qwen2.5:7b", 42}, nullptr});
    EXPECT_EQ(find<QLabel>("ai.testLine")->text(), "✓ Connected (qwen2.5:7b) · 42 ms");
}

TEST_F(AIPageTest, LeavingThePageCommitsWithDefaultsAndDropsTheTest) {
    QLineEdit* model = find<QLineEdit>("ai.model");
    model->setFocus();
    model->clear();
    QTest::keyClick(model, Qt::Key_Space);
    model->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, so the signal of a user's edit is
    // sent by hand.
    emit model->textEdited(QString());
    QTest::mouseClick(find<GlimmetButton>("ai.testConnection"), Qt::LeftButton);
    // Hiding stores the pending edit without any time passing on the clock; the empty model name
    // becomes the default.
    page.hide();
    EXPECT_EQ(surface.configValue.ai.model.model, AIModelConfig::defaultModel);
    // The answer arrives after the page was left and must change nothing.
    surface.connectionTests.back()(ConnectionTestResult{ConnectionTestResult::Success{"late", 1}, nullptr});
    // The page is hidden, so isVisible() would be false for any child; isVisibleTo asks whether
    // the line would show with the page.
    EXPECT_FALSE(find<QLabel>("ai.testLine")->isVisibleTo(&page));
    EXPECT_TRUE(find<GlimmetButton>("ai.testConnection")->isEnabled());
}

}  // namespace
}  // namespace glimmet
