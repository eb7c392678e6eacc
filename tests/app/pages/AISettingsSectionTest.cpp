/*
 * Drives the AI part of the settings page through its widgets, found by object name, and checks
 * both what they show and what reaches the configuration. A fake control surface holds the
 * configuration, the stored keys, a log of calls and a virtual clock, and it collects model
 * fetches and connection tests so that a test can answer them by hand. The page is built on first
 * use, so configuration set before that is what it opens with. Queued Qt work has to be settled
 * before most results are read, and debounced writes also need the virtual clock moved on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "app/pages/ElidedLabel.h"
#include "app/pages/SettingsPage.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

void settleAISection() {
    // Handling one event can post others, so a single pass could stop halfway. Each round also
    // sends deferred deletes explicitly, because processEvents called outside a running event loop
    // leaves deleteLater objects alive, and a check for a widget that is gone would then still
    // find it.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Holds the surface and the page built on it. Tests may change surface.configValue directly:
// before the first call to page() that sets the opening state, afterwards it takes publish() or a
// new showing of the page to bring the change to the widgets.
class AISettingsSectionTest : public ::testing::Test {
  protected:
    AISettingsSectionTest() {
        surface.configValue.language = "en";
        surface.configValue.ai.model.baseURL = "https://saved.example/v1";
        surface.configValue.ai.model.model = "saved-model";
    }
    // Builds the page on demand, and builds it again after page_.reset(), which is how a test
    // reopens it with other configuration. The window is shown and activated because the keyboard
    // focus checks need an active window.
    SettingsPage& page() {
        if (!page_) {
            page_ = std::make_unique<SettingsPage>(surface, SettingsPageDialogs{});
            // Tall enough that the sections can be laid out at full height, which the position and
            // height comparisons read.
            page_->resize(900, 2600);
            page_->show();
            page_->activateWindow();
            settleAISection();
        }
        return *page_;
    }
    // Looks the widget up anew on each call, so it gives the current one even after a redraw has
    // replaced its predecessor. A name that is missing, or belongs to another widget type, is
    // reported with that name.
    template <typename W = QWidget>
    W* find(const char* name) {
        W* widget = page().findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Visibility is taken relative to the page, so the answer is about the widget and the parents
    // between them. It stays meaningful while the page itself is hidden, which the test about
    // leaving the page relies on.
    bool shown(const char* name) { return find(name)->isVisibleTo(&page()); }
    QString label(const char* name) { return find<QLabel>(name)->text(); }
    // Gives the field focus before handing it out. Moving focus here also takes it from the field
    // that had it, and that commits the other field's draft.
    QLineEdit* field(const char* name) {
        QLineEdit* edit = find<QLineEdit>(name);
        edit->setFocus();
        settleAISection();
        return edit;
    }
    // Moves virtual time, not real time, so a debounce fires exactly when the test says. The
    // settling afterwards lets the page react to what the timer published.
    void pass(std::chrono::milliseconds time) {
        surface.virtualScheduler.advance(time);
        settleAISection();
    }
    const AIModelConfig& stored() const { return surface.configValue.ai.model; }
    // Counts the configuration updates logged since calls was last cleared. Changes a test makes
    // straight on configValue are not in that log.
    int writes() const {
        return static_cast<int>(std::count(surface.calls.begin(), surface.calls.end(), "updateConfig"));
    }

    // Declared before page_ so that it is destroyed after it: the page works on this surface until
    // its own destructor has run.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<SettingsPage> page_;
};

// Typing must survive the redraw that its own debounced write causes. Since the write comes while
// the user may still be in the field, replacing that widget would lose the focus, the cursor and
// the next keystrokes.
TEST_F(AISettingsSectionTest, ATypedFieldKeepsFocusTextAndCursorAcrossTheDebouncedPublish) {
    QLineEdit* base = field("settings.ai.baseURL");
    ASSERT_TRUE(base->hasFocus());
    // QPointer turns null when its label is deleted, so it later proves that the page really was
    // redrawn. Without that, the checks on the kept field would pass even if nothing had happened.
    const QPointer<QLabel> pageTitle = find<QLabel>("settings.title");
    base->selectAll();
    QTest::keyClicks(base, "http://127.0.0.1:8080/v");
    pass(200ms);
    QTest::keyClicks(base, "1");
    // A keystroke within the wait starts it again.
    pass(200ms);
    // 400 ms have gone by since the first text but just 200 ms since the final "1", so the old
    // address is still stored.
    EXPECT_EQ(stored().baseURL, "https://saved.example/v1");
    base->setCursorPosition(7);
    // This brings the time since the last keystroke to 350 ms, which is enough for the one write.
    pass(150ms);
    EXPECT_EQ(stored().baseURL, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(writes(), 1);

    // The rest of the page was drawn anew; the field is the same one, still in use.
    EXPECT_TRUE(pageTitle.isNull());
    EXPECT_EQ(find<QLineEdit>("settings.ai.baseURL"), base);
    EXPECT_TRUE(base->hasFocus());
    EXPECT_EQ(base->text(), "http://127.0.0.1:8080/v1");
    EXPECT_EQ(base->cursorPosition(), 7);
    EXPECT_TRUE(shown("settings.ai.lanTag"));
    QTest::keyClicks(base, "x");
    EXPECT_EQ(base->text(), "http://x127.0.0.1:8080/v1");
    EXPECT_EQ(base->cursorPosition(), 8);
}

// A pause and a finished edit treat a blank draft differently. After a pause the stored value and
// the blank field stay as they are, since the user may be about to type; Return or loss of focus
// stores the default and shows it. Text that is not blank is stored trimmed, while the field keeps
// the spaces as typed.
TEST_F(AISettingsSectionTest, DraftCommitsThroughTheFields) {
    enum class Ending { pause, returnKey, focusLoss };
    struct Case {
        const char* name;
        const char* field;
        std::string typed;
        Ending ending;
        std::string storedBase;
        std::string storedModel;
        std::string shown;
    };
    const std::string base = "https://saved.example/v1";
    const std::string defaultBase(AIModelConfig::defaultBaseURL);
    const std::string defaultModel(AIModelConfig::defaultModel);
    // Each row names the field, the text, how the edit ends, then the stored base, the stored
    // model and the text left in the field. For example "  m-2  " with Return stores "m-2" but
    // still shows "  m-2  ".
    const std::vector<Case> cases{
        {"blank base, pause", "settings.ai.baseURL", "", Ending::pause, base, "saved-model", ""},
        {"blank base, Return", "settings.ai.baseURL", "", Ending::returnKey, defaultBase, "saved-model",
         defaultBase},
        {"blank base, focus leaves", "settings.ai.baseURL", "", Ending::focusLoss, defaultBase, "saved-model",
         defaultBase},
        {"blank model, pause", "settings.ai.model", " ", Ending::pause, base, "saved-model", " "},
        {"blank model, Return", "settings.ai.model", " ", Ending::returnKey, base, defaultModel,
         defaultModel},
        {"spaced model, Return", "settings.ai.model", "  m-2  ", Ending::returnKey, base, "m-2", "  m-2  "},
        {"spaced base, pause", "settings.ai.baseURL", " https://b.example/v1 ", Ending::pause,
         "https://b.example/v1", "saved-model", " https://b.example/v1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old page goes first, so anything it writes while closing is overwritten by the
        // values below and wiped from the log before counting starts.
        page_.reset();
        surface.configValue.ai.model.baseURL = base;
        surface.configValue.ai.model.model = "saved-model";
        surface.calls.clear();
        QLineEdit* edit = field(c.field);
        edit->selectAll();
        // Backspace empties the field by itself, because for the blank base rows keyClicks types
        // nothing and would leave the saved address selected but in place.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromStdString(c.typed));
        switch (c.ending) {
            case Ending::pause:
                pass(350ms);
                break;
            case Ending::returnKey:
                QTest::keyClick(edit, Qt::Key_Return);
                settleAISection();
                break;
            case Ending::focusLoss:
                // Straight into the other field: the drafts are committed once.
                field("settings.ai.model");
                break;
        }
        EXPECT_EQ(stored().baseURL, c.storedBase);
        EXPECT_EQ(stored().model, c.storedModel);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        // One write at most, and no second one from a wait left behind.
        pass(350ms);
        // A write is expected just when one of the stored values differs from its start. The blank
        // base with a pause gives 0; the same draft with Return gives 1, even after another 350
        // ms.
        EXPECT_EQ(writes(), c.storedBase != base || c.storedModel != "saved-model" ? 1 : 0);
    }
}

// A chip is marked when the typed address matches its preset, and clicking one fills in both the
// address and the model.
TEST_F(AISettingsSectionTest, PresetChipsFollowTheTypedAddressAndFillBothFields) {
    std::vector<QString> ids;
    for (const QPushButton* chip : find("settings.aiCard")->findChildren<QPushButton*>()) {
        if (chip->objectName().startsWith("settings.ai.preset.")) {
            // The prefix "settings.ai.preset." has 19 characters, so what remains is the bare id,
            // such as "groq".
            ids.push_back(chip->objectName().mid(19));
        }
    }
    EXPECT_EQ(ids, (std::vector<QString>{"openai", "deepseek", "gemini", "groq", "openrouter", "ollama",
                                         "lmstudio"}));
    struct Case {
        QString typed;
        QString selected;  // empty: none
    };
    // Case and surrounding spaces do not matter for a match, but the path does: a trailing slash
    // or a missing "/v1" leaves no chip marked.
    const std::vector<Case> cases{
        {" HTTP://127.0.0.1:11434/V1 ", "ollama"},
        {"http://127.0.0.1:11434/v1/", ""},
        {"https://api.deepseek.com/v1", "deepseek"},
        {"https://api.deepseek.com", ""},
    };
    QLineEdit* base = field("settings.ai.baseURL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        base->selectAll();
        QTest::keyClicks(base, c.typed);
        // Virtual time is not advanced here, so the chips must follow the draft itself and not the
        // stored address.
        settleAISection();
        QString selected;
        for (const QString& id : ids) {
            if (find(("settings.ai.preset." + id).toLatin1().constData())->property("selected").toBool()) {
                // Ids are joined, so two marked chips would give a string that equals no expected
                // value. An empty result means that none is marked.
                selected += id;
            }
        }
        EXPECT_EQ(selected, c.selected);
    }

    // A fetched list and its line go when a preset is chosen; both fields are filled and stored.
    QTest::mouseClick(find<QPushButton>("settings.ai.fetchModels"), Qt::LeftButton);
    ASSERT_EQ(surface.modelFetches.size(), 1u);
    surface.modelFetches[0].done(ModelListResult{{"m-a", "m-b"}, nullptr});
    settleAISection();
    EXPECT_TRUE(shown("settings.ai.modelMenu"));
    EXPECT_TRUE(shown("settings.ai.fetchLine"));
    QTest::mouseClick(find<QPushButton>("settings.ai.preset.groq"), Qt::LeftButton);
    settleAISection();
    // Stored without advancing the clock: choosing a preset does not wait for the typing debounce.
    EXPECT_EQ(stored().baseURL, "https://api.groq.com/openai/v1");
    EXPECT_EQ(stored().model, "llama-3.3-70b-versatile");
    EXPECT_EQ(find<QLineEdit>("settings.ai.model")->text(), "llama-3.3-70b-versatile");
    EXPECT_TRUE(find("settings.ai.preset.groq")->property("selected").toBool());
    EXPECT_FALSE(shown("settings.ai.modelMenu"));
    EXPECT_FALSE(shown("settings.ai.fetchLine"));
}

// Follows one list of models through a fetch, a pick and a failed second fetch. The check mark
// goes by the exact text in the model field, and a failure replaces the message but not the list.
TEST_F(AISettingsSectionTest, FetchMenuChecksTheExactDraftAndAFailureKeepsIt) {
    QTest::mouseClick(find<QPushButton>("settings.ai.fetchModels"), Qt::LeftButton);
    settleAISection();
    EXPECT_FALSE(find<QPushButton>("settings.ai.fetchModels")->isEnabled());
    EXPECT_EQ(find<QPushButton>("settings.ai.fetchModels")->text(), "Fetching…");
    surface.modelFetches[0].done(ModelListResult{{"a", "saved-model", "c"}, nullptr});
    settleAISection();
    EXPECT_EQ(label("settings.ai.fetchText"), "Fetched 3 models — pick from the dropdown");
    QMenu* menu = find<QToolButton>("settings.ai.modelMenu")->menu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());

    // A trailing space marks no item.
    QLineEdit* model = field("settings.ai.model");
    // Moves the cursor to the end without selecting, so the space is appended and the draft
    // becomes "saved-model ", which differs from the item "saved-model".
    model->end(false);
    QTest::keyClick(model, Qt::Key_Space);
    settleAISection();
    for (QAction* item : menu->actions()) {
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    }

    // Picking the third item stores it at once and replaces the draft that had the extra space.
    menu->actions()[2]->trigger();
    settleAISection();
    EXPECT_EQ(stored().model, "c");
    EXPECT_EQ(model->text(), "c");

    QTest::mouseClick(find<QPushButton>("settings.ai.fetchModels"), Qt::LeftButton);
    // Answers the second request with an empty list and an error. The error's text becomes the
    // line shown, and the three items from the first answer remain.
    surface.modelFetches[1].done(ModelListResult{{}, std::make_exception_ptr(std::runtime_error("refused"))});
    settleAISection();
    EXPECT_EQ(label("settings.ai.fetchText"), "refused");
    EXPECT_TRUE(shown("settings.ai.modelMenu"));
    EXPECT_EQ(menu->actions().size(), 3);
}

// Saves and clears a key with a keyring, then repeats the saving with file storage, checking that
// the wording names the place in use.
TEST_F(AISettingsSectionTest, KeySaveClearAndTheStoreTheyName) {
    auto* save = find<GlimmetButton>("settings.ai.saveKey");
    auto* clear = find<GlimmetButton>("settings.ai.clearKey");
    EXPECT_EQ(find<GlimmetBadge>("settings.ai.keyBadge")->text(), "Not Configured");
    EXPECT_FALSE(clear->isEnabled());
    QLineEdit* key = field("settings.ai.key");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    QTest::keyClicks(key, "   ");
    settleAISection();
    EXPECT_FALSE(save->isEnabled());
    // Return must obey the same rule as the disabled button: a key made of spaces is not stored.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_TRUE(surface.storedKeys.empty());

    // This is added to the three spaces already there, so the field holds "   sk-abc  " and the
    // stored key shows trimming at both ends.
    QTest::keyClicks(key, "sk-abc  ");
    settleAISection();
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(key, Qt::Key_Return);
    settleAISection();
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-abc");
    // The saved key is not kept in the field; the badge and the placeholder tell that one exists.
    EXPECT_EQ(key->text(), "");
    EXPECT_EQ(label("settings.ai.keyStatusText"), "AI API key saved securely to the system keyring");
    EXPECT_EQ(find<GlimmetBadge>("settings.ai.keyBadge")->text(), "Key Saved");
    EXPECT_EQ(key->placeholderText(), "AI key saved in the system keyring (enter a new key to replace)");
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_NE(label("settings.ai.keyNote").indexOf("system keyring"), -1);
    EXPECT_EQ(label("settings.ai.keyNote").indexOf("Keychain"), -1);

    QTest::mouseClick(clear, Qt::LeftButton);
    settleAISection();
    EXPECT_TRUE(surface.storedKeys.empty());
    EXPECT_EQ(label("settings.ai.keyStatusText"), "AI API key cleared");
    EXPECT_FALSE(clear->isEnabled());

    // No keyring answered: the texts name the private file.
    surface.keyLocationWhenStored = KeyLocation::file;
    // The location is picked up by a newly built page. The earlier button pointers end with the
    // old page, so the buttons are looked up again below.
    page_.reset();
    key = field("settings.ai.key");
    EXPECT_NE(label("settings.ai.keyNote").indexOf("private file"), -1);
    EXPECT_NE(label("settings.ai.intro").indexOf("private file"), -1);
    EXPECT_EQ(find<GlimmetButton>("settings.ai.saveKey")->text(), "Save to Private File");
    QTest::keyClicks(key, "sk-file");
    QTest::mouseClick(find<GlimmetButton>("settings.ai.saveKey"), Qt::LeftButton);
    settleAISection();
    EXPECT_EQ(label("settings.ai.keyStatusText"),
              "AI API key saved to a private file (no system keyring available)");
}

// Flipping the switch swaps the section's own endpoint fields for a card with the translation
// endpoint, and flipping it back restores them. The same swap must happen when the configuration
// changes from outside.
TEST_F(AISettingsSectionTest, TheReuseSwitchShowsTheInheritedEndpointInsteadOfTheFields) {
    surface.configValue.translate.openAIBaseURL = "https://translate.example/v1";
    surface.configValue.translate.openAIModel = "translate-model";
    // A test result of the other endpoint goes when the switch flips.
    QTest::mouseClick(find<GlimmetButton>("settings.ai.testConnection"), Qt::LeftButton);
    surface.connectionTests[0](
        ConnectionTestResult{ConnectionTestResult::Success{"saved-model", 12}, nullptr});
    settleAISection();
    EXPECT_TRUE(shown("settings.ai.testLine"));
    EXPECT_EQ(label("settings.ai.testText"), "✓ Connected (saved-model) · 12 ms");
    EXPECT_TRUE(shown("settings.ai.endpoint"));
    EXPECT_FALSE(shown("settings.ai.inheritedCard"));

    // Measured while the endpoint fields and the test result are both showing, so the comparison
    // below covers the space that both give up.
    const int fullHeight = find("settings.ai")->height();
    QTest::mouseClick(find<GlimmetSwitch>("settings.ai.reuse"), Qt::LeftButton);
    settleAISection();
    EXPECT_TRUE(stored().useTranslateOpenAIConfig);
    // The card shrinks to what it shows.
    EXPECT_LT(find("settings.ai")->height(), fullHeight - 100);
    EXPECT_FALSE(shown("settings.ai.testLine"));
    EXPECT_FALSE(shown("settings.ai.endpoint"));
    EXPECT_TRUE(shown("settings.ai.inheritedCard"));
    EXPECT_EQ(find<ElidedLabel>("settings.ai.inheritedEndpoint")->text(),
              "https://translate.example/v1  ·  translate-model");
    // No key has been stored in this test, and with reuse on, the badge speaks of the translation
    // key instead of the AI key.
    EXPECT_EQ(find<GlimmetBadge>("settings.ai.keyBadge")->text(), "Translate Key Missing");
    QTest::mouseClick(find<GlimmetButton>("settings.ai.openTranslate"), Qt::LeftButton);
    EXPECT_EQ(surface.calls.back(), "selectPage:translate");
    QTest::mouseClick(find<GlimmetButton>("settings.ai.openAIPage"), Qt::LeftButton);
    EXPECT_EQ(surface.calls.back(), "selectPage:ai");

    QTest::mouseClick(find<GlimmetSwitch>("settings.ai.reuse"), Qt::LeftButton);
    settleAISection();
    EXPECT_FALSE(stored().useTranslateOpenAIConfig);
    EXPECT_TRUE(shown("settings.ai.endpoint"));

    // A change from elsewhere (an import) moves the switch without writing back.
    surface.calls.clear();
    surface.configValue.ai.model.useTranslateOpenAIConfig = true;
    surface.publish();
    settleAISection();
    EXPECT_TRUE(find<GlimmetSwitch>("settings.ai.reuse")->isOn());
    EXPECT_EQ(writes(), 0);
    EXPECT_FALSE(shown("settings.ai.endpoint"));
}

// A connection test has to use the key being typed, so that key is stored before the request goes
// out. Hiding the page commits open drafts and abandons the running test.
TEST_F(AISettingsSectionTest, ATestStoresATypedKeyFirstAndLeavingThePageDropsItsAnswer) {
    QLineEdit* key = field("settings.ai.key");
    QTest::keyClicks(key, "sk-typed");
    QTest::mouseClick(find<GlimmetButton>("settings.ai.testConnection"), Qt::LeftButton);
    settleAISection();
    EXPECT_EQ(surface.storedKeys.at(KeyAccount::aiAPIKey), "sk-typed");
    ASSERT_EQ(surface.connectionTests.size(), 1u);
    EXPECT_FALSE(find<GlimmetButton>("settings.ai.testConnection")->isEnabled());
    EXPECT_EQ(find<GlimmetButton>("settings.ai.testConnection")->text(), "Testing…");

    // Leaving with a blank model stores the default; the late answer changes nothing.
    QLineEdit* model = field("settings.ai.model");
    model->selectAll();
    QTest::keyClick(model, Qt::Key_Backspace);
    page().hide();
    settleAISection();
    EXPECT_EQ(stored().model, AIModelConfig::defaultModel);
    // The callback is invoked after the page was hidden, as a slow server would do. The result
    // line must stay hidden and the button must be usable again.
    surface.connectionTests[0](ConnectionTestResult{ConnectionTestResult::Success{"late", 1}, nullptr});
    settleAISection();
    EXPECT_FALSE(shown("settings.ai.testLine"));
    EXPECT_TRUE(find<GlimmetButton>("settings.ai.testConnection")->isEnabled());

    // Coming back shows the stored values.
    surface.configValue.ai.model.baseURL = "https://elsewhere.example/v1";
    page().show();
    settleAISection();
    EXPECT_EQ(find<QLineEdit>("settings.ai.baseURL")->text(), "https://elsewhere.example/v1");
}

// Beside the link to the AI page only while it fits there on one line: at the widths where it
// almost fit, its last word was pushed off the line.
TEST_F(AISettingsSectionTest, TheTestResultSitsBesideTheLinkOnlyWhenItFitsOnOneLine) {
    QTest::mouseClick(find<GlimmetButton>("settings.ai.testConnection"), Qt::LeftButton);
    surface.connectionTests.back()(ConnectionTestResult{
        std::nullopt,
        std::make_exception_ptr(std::runtime_error("Authentication failed (401): check the API key."))});
    settleAISection();
    auto* text = find<QLabel>("settings.ai.testText");
    auto* link = find("settings.ai.openAIPage");
    // Equal y means that the link shares a row with the test button; otherwise it has wrapped to a
    // row below.
    const auto isBeside = [&] { return link->y() == find("settings.ai.testConnection")->y(); };
    // The width from which the link comes up beside it, then every width around it.
    int from = 700;
    // Steps of 20 pixels find the change roughly. If the link first comes up at 900, it was still
    // below at 880, so the real limit lies between the two.
    for (; from <= 1300; from += 20) {
        page().resize(from, 2600);
        settleAISection();
        if (isBeside()) {
            break;
        }
    }
    int beside = 0;
    // Goes pixel by pixel across that limit, for 900 from 860 to 910, to catch widths where the
    // text almost fits.
    for (int width = from - 40; width <= from + 10; ++width) {
        page().resize(width, 2600);
        settleAISection();
        // Holds in both arrangements: the label must be at least as high as its wrapped text
        // needs, or the last line would be cut off.
        EXPECT_LE(text->heightForWidth(text->width()), text->height()) << width;
        if (isBeside()) {
            ++beside;
            // Beside the link, the text must need exactly one line.
            EXPECT_EQ(text->heightForWidth(text->width()), text->fontMetrics().height()) << width;
        }
    }
    // Makes sure the one-line check ran at least once; it would otherwise pass when the link never
    // came up beside the button.
    EXPECT_GT(beside, 0);
}

// Checks the section's place on the page, the wrapping of its last row and a language change while
// the page is open.
TEST_F(AISettingsSectionTest, PlacedAfterTheCapsuleCardAndBeforePermissionsInEitherLanguage) {
    QWidget* body = page().body();
    // Maps to the body's coordinates, because y() counts from each widget's own parent and cannot
    // be compared between different cards.
    const auto top = [&](const char* name) { return find(name)->mapTo(body, QPoint(0, 0)).y(); };
    EXPECT_LT(top("settings.capsuleAppearance"), top("settings.ai"));
    EXPECT_LT(top("settings.ai"), top("settings.permissions"));
    EXPECT_EQ(label("settings.ai.title"), "AI Model & Polish API");
    // One line while both fit; a long result line puts the link under the test.
    EXPECT_EQ(top("settings.ai.testConnection"), top("settings.ai.openAIPage"));
    QTest::mouseClick(find<GlimmetButton>("settings.ai.testConnection"), Qt::LeftButton);
    surface.connectionTests[0](ConnectionTestResult{
        std::nullopt, std::make_exception_ptr(std::runtime_error(
                          "The endpoint answered with an error page instead of a completion; check the "
                          "base URL, the model name and whether a proxy sits in between."))});
    settleAISection();
    EXPECT_LT(top("settings.ai.testConnection"), top("settings.ai.openAIPage"));

    surface.configValue.language = "zh-Hans";
    // The page is not rebuilt by the test, so publishing alone must bring the new language to the
    // texts.
    surface.publish();
    settleAISection();
    EXPECT_EQ(label("settings.ai.title"), "AI 模型与润色接口");
    EXPECT_EQ(find<GlimmetButton>("settings.ai.testConnection")->text(), "测试连接");
    EXPECT_EQ(find<GlimmetBadge>("settings.ai.keyBadge")->text(), "未配置");
}

}  // namespace
}  // namespace glimmet
