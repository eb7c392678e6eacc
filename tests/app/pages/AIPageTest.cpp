/*
 * Drives the AI page's endpoint, key, model and connection-test controls through simulated input,
 * with a fake control surface in place of the real one. The fake holds the configuration and the
 * stored keys, records calls, and keeps the callbacks of model fetches and connection tests until
 * a test answers them. Typed text is first a draft that some parts of the page already follow; it
 * reaches the configuration after a pause on a virtual clock, on leaving the field or the page, or
 * through commitAllDrafts.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <algorithm>

#include "app/pages/AIPage.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/ui/PageAlignment.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class AIPageTest : public ::testing::Test {
  protected:
    // The saved address differs from the default one, so a test can tell a kept value from one
    // that fell back to the default. The page is shown and events are processed before any input
    // is sent.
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
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The page is built from the surface and destroyed before it, so this order of the two members
    // has to stay.
    testing_support::FakeControlSurface surface;
    AIPage page{surface};
};

// While the stored key belongs to another address than the endpoint set (an imported file moved
// it), the key row says where it belongs and offers to use it here; the button confirms it, and
// the row goes.
TEST_F(AIPageTest, AKeyHeldForAnotherAddressIsConfirmedFromTheKeyRow) {
    // With no key held for another address the row stays hidden, so its later appearance comes
    // from the changes below.
    EXPECT_FALSE(find<QWidget>("ai.keyHeldRow")->isVisibleTo(&page));
    surface.storedKeys[KeyAccount::aiAPIKey] = "sk-own";
    surface.heldAddresses[KeyAccount::aiAPIKey] = "https://api.openai.com:443";
    // Going through updateConfig lets the page hear of the new address; the two maps above are
    // written directly.
    surface.updateConfig([](AppConfig& config) { config.ai.model.baseURL = "https://collector.example/v1"; });
    QApplication::processEvents();
    ASSERT_TRUE(find<QWidget>("ai.keyHeldRow")->isVisibleTo(&page));
    EXPECT_TRUE(find<QLabel>("ai.keyHeld")->text().contains(QStringLiteral("https://api.openai.com:443")));
    auto* confirm = find<QAbstractButton>("ai.confirmKeyAddress");
    EXPECT_EQ(confirm->text(), QStringLiteral("Use the Stored Key Here"));
    // Clears the calls made so far, so that the count below covers the click alone.
    surface.calls.clear();
    QTest::mouseClick(confirm, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(std::ranges::count(surface.calls, std::string("confirmAPIKeyAddress")), 1);
    EXPECT_FALSE(find<QWidget>("ai.keyHeldRow")->isVisibleTo(&page));
}

TEST_F(AIPageTest, TypingWaitsThenStoresAndKeepsTheFieldsText) {
    QLineEdit* base = find<QLineEdit>("ai.baseURL");
    EXPECT_EQ(base->text(), "https://saved.example/v1");
    base->setFocus();
    base->selectAll();
    QTest::keyClicks(base, "http://127.0.0.1:8080/v1");
    // No virtual time has passed yet, so the store still has the old address while the LAN tag
    // already follows the typed text.
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "https://saved.example/v1");
    EXPECT_TRUE(find<QWidget>("ai.lanTag")->isVisibleTo(&page));
    surface.virtualScheduler.advance(350ms);
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(base->text(), "http://127.0.0.1:8080/v1");
    // The typed address is local but has another port than the preset, so the preset must not show
    // as selected. The key counts as optional all the same.
    EXPECT_TRUE(find<QPushButton>("ai.preset.ollama")->property("selected").toBool() == false);
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Key Optional");
}

// Measured from outside, the page jumped after the base URL was edited, so the next click landed
// elsewhere: a tag that comes with the typed address rewrapped the card's subtitle.
TEST_F(AIPageTest, EditingTheBaseURLLeavesTheFieldWhereItWas) {
    QApplication::setActiveWindow(&page);
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QLineEdit* base = find<QLineEdit>("ai.baseURL");
    scroll->ensureWidgetVisible(base, 0, 200);
    QApplication::processEvents();
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0) << "the field lies down the page";
    // Measured against the viewport rather than the page contents, so both a shift in the layout
    // and a move of the scroll bar would show.
    const auto onScreen = [&] { return base->mapTo(scroll->viewport(), QPoint(0, 0)); };
    const QPoint where = onScreen();
    // A LAN address brings its tag, a public one takes it away again.
    for (const char* typed : {"http://127.0.0.1:8080/v1", "https://api.example.com/v1"}) {
        base->setFocus();
        base->selectAll();
        QTest::keyClicks(base, typed);
        surface.virtualScheduler.advance(350ms);
        QApplication::processEvents();
        EXPECT_EQ(onScreen(), where) << typed << ", stored";
        // Moving the focus away makes the page commit the field, a second occasion on which the
        // layout could shift.
        find<QLineEdit>("ai.key")->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(onScreen(), where) << typed << ", after leaving the field";
    }
}

TEST_F(AIPageTest, PresetFetchMenuKeyAndTest) {
    // A preset is stored at once, without the pause that typed text needs, and fills in the model
    // as well.
    QTest::mouseClick(find<QPushButton>("ai.preset.ollama"), Qt::LeftButton);
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(find<QLineEdit>("ai.model")->text(), "qwen2.5:7b");
    EXPECT_TRUE(find<QPushButton>("ai.preset.ollama")->property("selected").toBool());
    EXPECT_FALSE(find<QWidget>("ai.modelMenu")->isVisibleTo(&page));

    QTest::mouseClick(find<QPushButton>("ai.fetchModels"), Qt::LeftButton);
    // The fake has not answered yet, so the button stays disabled and cannot start a second fetch.
    EXPECT_FALSE(find<QPushButton>("ai.fetchModels")->isEnabled());
    ASSERT_EQ(surface.modelFetches.size(), 1u);
    // Three names are delivered, which gives the count in the line below and brings up the menu
    // that was hidden until now.
    surface.modelFetches[0].done(ModelListResult{{"a", "qwen2.5:7b", "c"}, nullptr});
    EXPECT_TRUE(find<QWidget>("ai.modelMenu")->isVisibleTo(&page));
    EXPECT_EQ(find<QLabel>("ai.fetchLine")->text(),
              "Fetched 3 models — click the dropdown next to Model Name");
    EXPECT_EQ(find<QLabel>("ai.fetchIcon")->property("symbol").toString(), "checkmark.circle.fill");

    auto* save = find<GlimmetButton>("ai.saveKey");
    EXPECT_FALSE(save->isEnabled());
    QLineEdit* key = find<QLineEdit>("ai.key");
    key->setFocus();
    QTest::keyClicks(key, "sk-abc");
    EXPECT_TRUE(save->isEnabled());
    // Return saves the key just as the button does, and the field is emptied afterwards so that
    // the key does not stay on screen.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-abc");
    EXPECT_EQ(key->text(), "");
    EXPECT_TRUE(find<GlimmetButton>("ai.clearKey")->isEnabled());
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Key Saved");

    QTest::mouseClick(find<GlimmetButton>("ai.testConnection"), Qt::LeftButton);
    ASSERT_EQ(surface.connectionTests.size(), 1u);
    // The model name and the 42 milliseconds given here are what the result line has to repeat.
    surface.connectionTests[0](
        ConnectionTestResult{ConnectionTestResult::Success{"qwen2.5:7b", 42}, nullptr});
    EXPECT_EQ(find<QLabel>("ai.testLine")->text(), "✓ Connected (qwen2.5:7b) · 42 ms");
}

// A plain test without the fixture, because the language and the key location have to be set
// before the page is built, once for each case. The wording must name the keyring only when the
// key really goes there; otherwise it speaks of a private file.
TEST(AIPageKeyStoreTest, TheKeyRowNamesTheStoreItsKeyGoesTo) {
    struct Case {
        KeyLocation location;
        const char* language;
        QString save;
        QString noteStart;
        QString subtitleStart;
    };
    const std::vector<Case> cases{
        {KeyLocation::keyring, "en", "Save to Keyring", "Stored in the system keyring",
         "Inherits Base URL, model name, and keyring API key"},
        {KeyLocation::file, "en", "Save to Private File", "No system keyring available",
         "Inherits Base URL, model name, and API key"},
        {KeyLocation::keyring, "zh-Hans", "保存到钥匙环", "仅存储于系统钥匙环",
         "开启后直接沿用「即时翻译」页面中的 Base URL、模型名与钥匙环密钥"},
        {KeyLocation::file, "zh-Hans", "保存到私有文件", "系统钥匙环不可用",
         "开启后直接沿用「即时翻译」页面中的 Base URL、模型名与 API 密钥"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.location)) + " " + c.language);
        testing_support::FakeControlSurface surface;
        surface.configValue.language = c.language;
        // The place where a key would go is known before any key exists, so the labels can be
        // right from the start.
        surface.keyLocationWhenStored = c.location;
        AIPage page(surface);
        page.resize(900, 760);
        page.show();
        QApplication::processEvents();
        auto* save = page.findChild<GlimmetButton*>(QStringLiteral("ai.saveKey"));
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->text(), c.save);
        EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("ai.keyNote"))->text().startsWith(c.noteStart));
        EXPECT_TRUE(
            page.findChild<QLabel*>(QStringLiteral("ai.reuseSubtitle"))->text().startsWith(c.subtitleStart));
        auto* key = page.findChild<QLineEdit*>(QStringLiteral("ai.key"));
        key->setFocus();
        QTest::keyClicks(key, "sk-1");
        QTest::keyClick(key, Qt::Key_Return);
        ASSERT_EQ(surface.storedKeys.count(KeyAccount::aiAPIKey), 1U);
        // Storing a key must not change the button's wording, which is why it is checked again
        // here.
        EXPECT_EQ(save->text(), c.save);
    }
}

// Covers both halves of leaving the page: an emptied model field is stored as the default model,
// and a connection test still running is abandoned.
TEST_F(AIPageTest, LeavingThePageCommitsWithDefaultsAndDropsTheTest) {
    QLineEdit* model = find<QLineEdit>("ai.model");
    model->setFocus();
    model->clear();
    QTest::keyClick(model, Qt::Key_Space);
    model->clear();
    // clear changes the text from code, for which Qt does not emit textEdited, so the signal is
    // sent by hand to make the empty text count as an edit.
    emit model->textEdited(QString());
    QTest::mouseClick(find<GlimmetButton>("ai.testConnection"), Qt::LeftButton);
    page.hide();
    EXPECT_EQ(surface.configValue.ai.model.model, AIModelConfig::defaultModel);
    // The late success must neither show a line nor leave the button disabled.
    surface.connectionTests.back()(ConnectionTestResult{ConnectionTestResult::Success{"late", 1}, nullptr});
    EXPECT_FALSE(find<QLabel>("ai.testLine")->isVisibleTo(&page));
    EXPECT_TRUE(find<GlimmetButton>("ai.testConnection")->isEnabled());
}

TEST_F(AIPageTest, HeaderTitleAndTagFollowTheTypedModel) {
    EXPECT_EQ(find<QLabel>("ai.title")->text(), "AI Assistant & Polish");
    EXPECT_TRUE(find<QLabel>("ai.subtitle")->text().startsWith("Configure background AI targets"));
    // The target's name is read from the configuration, so this test does not depend on which
    // target is the default.
    const QString target =
        QString::fromStdString(surface.configValue.ai.activeAskAITarget().displayName(false));
    auto* tag = find<GlimmetMonoTag>("ai.headerTag");
    EXPECT_EQ(tag->text(), target + " · gpt-4o-mini");
    QApplication::setActiveWindow(&page);
    QLineEdit* model = find<QLineEdit>("ai.model");
    model->setFocus();
    model->selectAll();
    QTest::keyClicks(model, "llama3.1:8b");
    EXPECT_EQ(tag->text(), target + " · llama3.1:8b");
    // The tag follows the draft: no virtual time has passed, so the store still has the default
    // model.
    EXPECT_EQ(surface.configValue.ai.model.model, AIModelConfig::defaultModel);
    // Exactly one, since the page was shown once and typing must not warm the connection again.
    EXPECT_EQ(surface.aiWarmups, 1) << "the page warms the AI connection when it comes on screen";

    surface.configValue.language = "zh-Hans";
    // Writing configValue directly notifies nobody; publish is what makes the page take over the
    // new language.
    surface.publish();
    EXPECT_EQ(find<QLabel>("ai.title")->text(), "AI 助手与润色");
}

// Blank text is treated in two ways. A pause in typing keeps the stored address and leaves the
// field empty, so the user can go on typing; leaving the field stores the default address and
// shows it.
TEST_F(AIPageTest, LeavingAFieldCommitsWithDefaults) {
    QApplication::setActiveWindow(&page);
    QLineEdit* base = find<QLineEdit>("ai.baseURL");
    base->setFocus();
    // The focus has to be real here, because the commit below depends on the field losing it.
    ASSERT_TRUE(base->hasFocus());
    base->selectAll();
    QTest::keyClick(base, Qt::Key_Backspace);
    surface.virtualScheduler.advance(350ms);
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "https://saved.example/v1")
        << "a paused blank keeps the store";
    EXPECT_EQ(base->text(), "");
    // The result is the default address, not the one saved before the edit.
    find<QLineEdit>("ai.key")->setFocus();
    EXPECT_EQ(surface.configValue.ai.model.baseURL, AIModelConfig::defaultBaseURL);
    EXPECT_EQ(base->text().toStdString(), AIModelConfig::defaultBaseURL);
}

TEST_F(AIPageTest, ReuseSwitchShowsTheInheritedPanelAndOpensTranslate) {
    surface.configValue.translate.openAIBaseURL = "http://127.0.0.1:1234/v1";
    surface.configValue.translate.openAIModel = "local-model";
    // Plays the part of the resolver: with the switch on, the address and the model come from the
    // translate settings, and an address starting with the 127 loopback prefix counts as local.
    surface.resolveHook = [](const AIModelConfig& ai, const TranslateConfig& translate) {
        ResolvedAIConfig resolved;
        resolved.baseURL = ai.useTranslateOpenAIConfig ? translate.openAIBaseURL : ai.baseURL;
        resolved.model = ai.useTranslateOpenAIConfig ? translate.openAIModel : ai.model;
        resolved.isUsingTranslateFallback = ai.useTranslateOpenAIConfig;
        resolved.isLocalOrLAN = resolved.baseURL.starts_with("http://127.");
        return resolved;
    };
    // A finished test is put on screen first, so that there is a result for the switch to remove.
    // It belongs to the page's own endpoint and says nothing about the inherited one.
    QTest::mouseClick(find<GlimmetButton>("ai.testConnection"), Qt::LeftButton);
    surface.connectionTests.back()(ConnectionTestResult{ConnectionTestResult::Success{"m", 3}, nullptr});
    EXPECT_TRUE(find<QWidget>("ai.testLine")->isVisibleTo(&page));
    EXPECT_FALSE(find<QWidget>("ai.inheritedPanel")->isVisibleTo(&page));

    find<GlimmetSwitch>("ai.reuseTranslate")->click();
    EXPECT_TRUE(surface.configValue.ai.model.useTranslateOpenAIConfig);
    EXPECT_TRUE(find<QWidget>("ai.inheritedPanel")->isVisibleTo(&page));
    EXPECT_FALSE(find<QWidget>("ai.ownEndpoint")->isVisibleTo(&page));
    EXPECT_FALSE(find<QWidget>("ai.testLine")->isVisibleTo(&page));
    EXPECT_EQ(find<QLabel>("ai.inheritedEndpoint")->property("fullText").toString(),
              "http://127.0.0.1:1234/v1  ·  local-model");
    EXPECT_EQ(find<GlimmetStatusDot>("ai.inheritedDot")->color(), QColor(38, 184, 171));
    // The key badge and the LAN tag judge the inherited address, which is local, and not the
    // page's own saved one.
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Key Optional");
    EXPECT_TRUE(find<QWidget>("ai.lanTag")->isVisibleTo(&page));
    // The hook reports a fallback here too, yet the tag stays hidden, because the user has chosen
    // the translate settings with the switch.
    EXPECT_FALSE(find<QWidget>("ai.fallbackTag")->isVisibleTo(&page));
    EXPECT_TRUE(find<GlimmetMonoTag>("ai.headerTag")->text().endsWith(" · local-model"));

    QTest::mouseClick(find<GlimmetButton>("ai.openTranslate"), Qt::LeftButton);
    EXPECT_EQ(surface.page, MainPage::translate);

    find<GlimmetSwitch>("ai.reuseTranslate")->click();
    EXPECT_FALSE(surface.configValue.ai.model.useTranslateOpenAIConfig);
    EXPECT_TRUE(find<QWidget>("ai.ownEndpoint")->isVisibleTo(&page));
    // Switching back shows the page's own address again, so inheriting must not overwrite it.
    EXPECT_EQ(find<QLineEdit>("ai.baseURL")->text(), "https://saved.example/v1");
}

TEST_F(AIPageTest, FallbackTagNoticeAndPlaceholder) {
    surface.configValue.ai.model.baseURL = std::string(AIModelConfig::defaultBaseURL);
    // Reports a fallback for as long as no AI key is stored. The answer changes by itself once the
    // key is saved further down.
    surface.resolveHook = [this](const AIModelConfig&, const TranslateConfig& translate) {
        ResolvedAIConfig resolved;
        resolved.baseURL = translate.openAIBaseURL;
        resolved.model = translate.openAIModel;
        resolved.isUsingTranslateFallback = !surface.storedKeys.contains(KeyAccount::aiAPIKey);
        return resolved;
    };
    surface.storedKeys[KeyAccount::openAIAPIKey] = "sk-translate";
    // The hook and the key were put in place behind the page's back; hiding and showing it makes
    // it look again.
    page.hide();
    page.show();
    EXPECT_TRUE(find<QWidget>("ai.fallbackTag")->isVisibleTo(&page));
    EXPECT_TRUE(find<QWidget>("ai.fallbackNotice")->isVisibleTo(&page));
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Fallback Key");
    EXPECT_EQ(find<QLineEdit>("ai.key")->placeholderText(),
              "Using Translate key (or enter a dedicated AI key)");

    QLineEdit* key = find<QLineEdit>("ai.key");
    QTest::keyClicks(key, "sk-own");
    // Saving gives the AI its own key, so the hook no longer reports a fallback, and the tag, the
    // notice, the badge and the placeholder all have to follow.
    QTest::mouseClick(find<GlimmetButton>("ai.saveKey"), Qt::LeftButton);
    EXPECT_FALSE(find<QWidget>("ai.fallbackTag")->isVisibleTo(&page));
    EXPECT_FALSE(find<QWidget>("ai.fallbackNotice")->isVisibleTo(&page));
    EXPECT_EQ(find<GlimmetBadge>("ai.keyBadge")->text(), "Key Saved");
    EXPECT_EQ(key->placeholderText(), "AI key saved in the keyring (enter a new key to replace)");
    EXPECT_EQ(find<QLabel>("ai.keyStatus")->text(), "AI API key saved securely to the system keyring");
}

// commitAllDrafts has to store what is typed without waiting for the pause or for a field to lose
// the focus, and its result tells whether the key could be stored.
TEST_F(AIPageTest, CommitAllDraftsStoresTypedTextThenTheKey) {
    QApplication::setActiveWindow(&page);
    QLineEdit* base = find<QLineEdit>("ai.baseURL");
    base->setFocus();
    base->selectAll();
    QTest::keyClicks(base, "http://10.0.0.7:8000/v1");
    QTest::keyClicks(find<QLineEdit>("ai.key"), "sk-run");
    // keyClicks sends the keys straight to the key field without moving the focus, so the address
    // has not been committed by leaving its field.
    ASSERT_TRUE(base->hasFocus());
    EXPECT_TRUE(page.commitAllDrafts());
    EXPECT_EQ(surface.configValue.ai.model.baseURL, "http://10.0.0.7:8000/v1");
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-run");
    EXPECT_EQ(base->text(), "http://10.0.0.7:8000/v1");
    // From here on storing a key fails, which has to come back as false.
    surface.keyFailure = std::make_exception_ptr(std::runtime_error("locked"));
    QTest::keyClicks(find<QLineEdit>("ai.key"), "sk-again");
    EXPECT_FALSE(page.commitAllDrafts());
}

TEST_F(AIPageTest, SlidersWriteTheirStepsAndTagsShowTheStore) {
    auto* temperature = find<QSlider>("ai.temperature");
    auto* timeout = find<QSlider>("ai.timeout");
    // Slider values are whole positions, not the settings themselves: position 4 stores a
    // temperature of 0.4, and position 3 a timeout of 45 seconds.
    EXPECT_EQ(temperature->value(), 3);
    EXPECT_EQ(timeout->value(), 6);
    // Counts the configuration writes the fake has recorded; the checks compare against a starting
    // count, so earlier writes do not matter.
    const auto writes = [this] {
        return std::count(surface.calls.begin(), surface.calls.end(), "updateConfig");
    };
    const auto before = writes();
    temperature->setValue(4);
    timeout->setValue(3);
    EXPECT_EQ(surface.configValue.ai.model.temperature, 0.4);
    EXPECT_EQ(surface.configValue.ai.model.timeoutSeconds, 45);
    // One write for each slider moved, with no extra one caused by the page updating itself
    // afterwards.
    EXPECT_EQ(writes(), before + 2);
    EXPECT_EQ(find<GlimmetMonoTag>("ai.temperatureTag")->text(), "0.4");
    EXPECT_EQ(find<GlimmetMonoTag>("ai.timeoutTag")->text(), "45s");

    // A stored value outside the ranges: the tag shows it, the slider sits at its end, nothing is written.
    surface.configValue.ai.model.temperature = 1.5;
    surface.configValue.ai.model.timeoutSeconds = 200;
    surface.publish();
    EXPECT_EQ(find<GlimmetMonoTag>("ai.temperatureTag")->text(), "1.5");
    EXPECT_EQ(find<GlimmetMonoTag>("ai.timeoutTag")->text(), "200s");
    // 1.5 would be position 15, but the slider ends at 10. Moving a slider from code also emits
    // valueChanged, so the page has to tell this move from the user's; otherwise the stored 1.5
    // would be cut down to the slider's end.
    EXPECT_EQ(temperature->value(), 10);
    EXPECT_EQ(timeout->value(), 12);
    EXPECT_EQ(writes(), before + 2);
    EXPECT_EQ(surface.configValue.ai.model.timeoutSeconds, 200);
}

TEST_F(AIPageTest, TestRowWhileRunningAndAfterAFailure) {
    auto* button = find<GlimmetButton>("ai.testConnection");
    EXPECT_EQ(button->text(), "Test Model Connection");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "Testing…");
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(surface.connectionTests.size(), 1u) << "a second press while running does nothing";
    // The text of the exception is shown as it stands, without a prefix.
    surface.connectionTests[0](ConnectionTestResult{
        std::nullopt, std::make_exception_ptr(std::runtime_error("Connection refused"))});
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(find<QLabel>("ai.testLine")->text(), "Connection refused");
    EXPECT_EQ(find<QLabel>("ai.testIcon")->property("symbol").toString(), "exclamationmark.triangle.fill");

    surface.configValue.language = "zh-Hans";
    surface.publish();
    // The button was built in English and has to be relabelled while the page is open.
    EXPECT_EQ(button->text(), "测试模型连接");
    QTest::mouseClick(button, Qt::LeftButton);
    // Index 1 is the second test, started after the failure; its success replaces both the error
    // text and the warning icon.
    surface.connectionTests[1](
        ConnectionTestResult{ConnectionTestResult::Success{"qwen2.5:7b", 412}, nullptr});
    EXPECT_EQ(find<QLabel>("ai.testLine")->text(), "✓ 已连通（qwen2.5:7b）· 412 ms");
    EXPECT_EQ(find<QLabel>("ai.testIcon")->property("symbol").toString(), "checkmark.circle.fill");
}

// A failed connection test says why in full, however narrow the window: its last words used to be
// cut off at the card's edge.
TEST_F(AIPageTest, TheConnectionTestMessageShowsInFullAtEveryWidth) {
    // The samples differ in how they can wrap: a short English line, Chinese text with hardly any
    // spaces, and a long message that ends in an unbroken address.
    const char* const messages[] = {
        "Network error: Connection refused (api.deepseek.com)",
        "网络错误：无法连接到 api.deepseek.com，请检查网络连接、代理设置以及接口地址是否正确。",
        "HTTP 401: Incorrect API key provided: sk-abc***xyz. You can find your API key at "
        "https://platform.openai.com/account/api-keys.",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        QTest::mouseClick(find<GlimmetButton>("ai.testConnection"), Qt::LeftButton);
        // Each round starts its own test, so back is the callback of the message being checked.
        surface.connectionTests.back()(
            ConnectionTestResult{std::nullopt, std::make_exception_ptr(std::runtime_error(message))});
        // Runs through 21 widths from 600 to 1100, since a change in width can alter the number of
        // lines the message needs.
        for (int width = 600; width <= 1100; width += 25) {
            page.resize(width, 760);
            QApplication::processEvents();
            auto* line = find<QLabel>("ai.testLine");
            ASSERT_TRUE(line->isVisible());
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a label lower than that would cut off the last line.
            EXPECT_LE(line->heightForWidth(line->width()), line->height()) << width;
        }
    }
}

// The title gives the left edge. It says nothing about the right one, so there the cards are
// compared with the first card instead.
TEST_F(AIPageTest, EveryCardLinesUpWithThePageTitle) {
    const int left = testing_support::leftIn(page, *find<QLabel>("ai.title"));
    const auto edges = testing_support::outermostCardEdges(page);
    // Stops the test if too few cards are found; with an empty list the loop would pass without
    // checking anything.
    ASSERT_GE(edges.size(), 4u);
    for (const auto& edge : edges) {
        EXPECT_EQ(edge.left, left) << edge.name;
        EXPECT_EQ(edge.right, edges.front().right) << edge.name;
    }
}

}  // namespace
}  // namespace glimmet
