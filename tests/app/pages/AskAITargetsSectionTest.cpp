/*
 * Exercises the Ask AI targets on the AI page through its widgets and a fake control surface. The
 * fixture stores three targets with different launch modes, the desktop one active, and shows the
 * page. Tests click or type, let events settle, and then read the result from stored() or from the
 * widgets, which covers the path from widget to configuration and back. Rows are looked up afresh
 * after an action, while the prompt fields are kept across changes of target.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "app/pages/AIPage.h"
#include "app/pages/AskAITargetsSection.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

AskAITargetConfig sectionTarget(std::string id, AskAILaunchMode mode, bool enabled = true) {
    AskAITargetConfig target;
    // The name must be built before id is moved from on the next line. For "custom-ai.mine" it
    // becomes "T custom-ai.mine", which the deletion notice quotes.
    target.name = "T " + id;
    target.id = std::move(id);
    target.launchMode = mode;
    target.enabled = enabled;
    return target;
}

class AskAITargetsSectionTest : public ::testing::Test {
  protected:
    AskAITargetsSectionTest() {
        surface.configValue.language = "en";
        auto& askAI = surface.configValue.ai.askAI;
        // Tests address these by position: 0 is the desktop target, 1 the web one and 2 the inline
        // one.
        askAI.targets = {sectionTarget("claude-desktop", AskAILaunchMode::desktopApp),
                         sectionTarget("chatgpt-web", AskAILaunchMode::webURL),
                         sectionTarget("custom-ai.mine", AskAILaunchMode::inlineAPI)};
        askAI.targets[0].bundleIdentifier = "claude";
        askAI.targets[0].promptPrefix = "desktop prefix";
        askAI.activeTargetID = "claude-desktop";
        // Matches the bundle identifier of target 0, which makes its install chip report
        // installed.
        surface.installedDesktopApps = {"claude"};
        // The page is built last so that its first rows already come from the finished
        // configuration.
        page = std::make_unique<AIPage>(surface);
        page->resize(980, 900);
        page->show();
        settle();
    }
    // The second pass handles events that were posted while the first one ran.
    void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // A missing widget is recorded as a failure but still returned as null, so use this only for
    // widgets that must exist; absence is checked with findChild() directly. Pass the row as the
    // second argument for names that recur in several rows, such as "ai.targetEnabled", or the
    // first match on the page is returned.
    template <typename W>
    W* find(const QString& name, QWidget* in = nullptr) {
        W* widget = (in ? in : page.get())->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QWidget* row(const std::string& id) { return find<QWidget>(QString::fromStdString("ai.target." + id)); }
    std::vector<QWidget*> rows() {
        std::vector<QWidget*> out;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // isVisibleTo() asks about visibility relative to the page, so rows hidden by a filter
            // drop out of the count.
            if (w->objectName().startsWith("ai.target.") && w->isVisibleTo(page.get())) {
                out.push_back(w);
            }
        }
        return out;
    }
    // A reference to the live configuration, not a snapshot: a value needed for a later comparison
    // has to be copied first.
    const AskAIConfig& stored() const { return surface.configValue.ai.askAI; }

    testing_support::FakeControlSurface surface;
    // Declared after surface so that the page is destroyed first, while the surface it refers to
    // still exists.
    std::unique_ptr<AIPage> page;
};

TEST_F(AskAITargetsSectionTest, RowsShowStateAndTheirActionsWork) {
    EXPECT_EQ(find<QLabel>("ai.targetCount")->text(), "Targets (3)");
    QWidget* desktop = row("claude-desktop");
    EXPECT_TRUE(desktop->property("active").toBool());
    EXPECT_TRUE(find<QWidget>("ai.installChip", desktop)->property("installed").toBool());
    EXPECT_EQ(desktop->findChild<QWidget*>("ai.setActive"), nullptr) << "the active row offers no Set Active";
    EXPECT_EQ(desktop->findChild<QWidget*>("ai.deleteTarget"), nullptr) << "built-in rows cannot be deleted";
    EXPECT_NE(row("custom-ai.mine")->findChild<QWidget*>("ai.deleteTarget"), nullptr);

    // Set Active commits the typed prefix to the previous target first.
    QLineEdit* prefix = find<QLineEdit>("ai.prefix");
    EXPECT_EQ(prefix->text(), "desktop prefix");
    prefix->setFocus();
    // Makes the typed words replace "desktop prefix" instead of being inserted into it.
    prefix->selectAll();
    QTest::keyClicks(prefix, "new words");
    QTest::mouseClick(find<GlimmetButton>("ai.setActive", row("custom-ai.mine")), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored().targets[0].promptPrefix, "new words");
    EXPECT_EQ(stored().activeTargetID, "custom-ai.mine");
    // The same field now shows the prefix of the new target, which the fixture never set. Text
    // left over from the previous target would show up here.
    EXPECT_EQ(prefix->text(), "");
    EXPECT_TRUE(row("custom-ai.mine")->property("active").toBool());
    EXPECT_TRUE(find<QWidget>("ai.inlinePrompt")->isVisibleTo(page.get()));
    EXPECT_FALSE(find<QWidget>("ai.newChat")->isVisibleTo(page.get()));

    // Delete the active custom target: the first enabled one takes over.
    QTest::mouseClick(find<QAbstractButton>("ai.deleteTarget", row("custom-ai.mine")), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored().activeTargetID, "claude-desktop");
    EXPECT_EQ(surface.notice, "Deleted AI target \"T custom-ai.mine\"");
    EXPECT_EQ(rows().size(), 2u);
    // Target 0 is active again, and its prefix comes back from the configuration as it was
    // committed before the switch.
    EXPECT_EQ(prefix->text(), "new words");
}

TEST_F(AskAITargetsSectionTest, LastEnabledSwitchIsDisabledAndFiltersNarrowTheList) {
    QTest::mouseClick(find<GlimmetSwitch>("ai.targetEnabled", row("chatgpt-web")), Qt::LeftButton);
    settle();
    QTest::mouseClick(find<GlimmetSwitch>("ai.targetEnabled", row("custom-ai.mine")), Qt::LeftButton);
    settle();
    // With the web and inline targets off, the desktop one is the last enabled. Its switch locks
    // so that one target stays enabled, while the others can still be turned back on.
    EXPECT_FALSE(find<GlimmetSwitch>("ai.targetEnabled", row("claude-desktop"))->isEnabled());
    EXPECT_TRUE(find<GlimmetSwitch>("ai.targetEnabled", row("chatgpt-web"))->isEnabled());

    QTest::mouseClick(find<QPushButton>("ai.filter.webURL"), Qt::LeftButton);
    settle();
    // Stops the test here if the count is wrong, because the next line indexes the first row.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->objectName(), "ai.target.chatgpt-web");
    // The label counts stored targets, not shown rows: it stays at 3 while the filter leaves one.
    EXPECT_EQ(find<QLabel>("ai.targetCount")->text(), "Targets (3)");
    EXPECT_TRUE(find<QPushButton>("ai.filter.webURL")->property("selected").toBool());
    QTest::mouseClick(find<QPushButton>("ai.filter.all"), Qt::LeftButton);
    settle();
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(AskAITargetsSectionTest, PickerAndCapsuleSwitch) {
    auto* picker = find<QComboBox>("ai.targetPicker");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentData().toString(), "claude-desktop");
    picker->setCurrentIndex(1);
    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the signal is sent by hand.
    emit picker->activated(1);
    settle();
    EXPECT_EQ(stored().activeTargetID, "chatgpt-web");
    // A web target has neither the desktop target's new-chat switch nor the inline target's
    // prompt.
    EXPECT_FALSE(find<QWidget>("ai.newChat")->isVisibleTo(page.get()));
    EXPECT_FALSE(find<QWidget>("ai.inlinePrompt")->isVisibleTo(page.get()));

    auto* capsule = find<GlimmetSwitch>("ai.capsuleSwitch");
    EXPECT_TRUE(capsule->isOn());
    QTest::mouseClick(capsule, Qt::LeftButton);
    // The switch acts on the order of capsule actions, not on the Ask AI settings.
    EXPECT_FALSE(isActionShownInCapsule(surface.configValue.actionOrder, ActionKind::askAI));
    EXPECT_EQ(find<GlimmetBadge>("ai.capsuleBadge")->text(), "Hidden");
}

TEST_F(AskAITargetsSectionTest, AddFormAddsADesktopTargetFromAChosenFile) {
    EXPECT_FALSE(find<QWidget>("ai.addForm")->isVisibleTo(page.get()));
    QTest::mouseClick(find<QAbstractButton>("ai.addHeader"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(find<QWidget>("ai.addForm")->isVisibleTo(page.get()));
    EXPECT_FALSE(find<GlimmetButton>("ai.addTarget")->isEnabled());
    // The identifier is named as a Linux user knows it.
    EXPECT_EQ(find<QLabel>("ai.newBundleIDLabel")->text(), "Desktop File ID (optional if app path set)");
    EXPECT_EQ(find<QLabel>("ai.chooseHint")->text(), "Auto-fills app name, desktop file ID, and path");

    DesktopEntry entry;
    entry.id = "kimi";
    entry.name = "Kimi";
    surface.desktopFiles["/usr/share/applications/kimi.desktop"] = entry;
    int asked = 0;
    std::optional<std::string> answer = std::nullopt;
    // Stands in for the file dialog. Leaving the chosen callback uncalled is how a cancel looks,
    // and changing answer alters what the next click yields. The lambda refers to locals of this
    // test, so the page must not call it after the test body ends.
    page->askAISection().setDesktopFileChooser(
        [&](QWidget&, const QString&, const QString&, std::function<void(const std::string&)> chosen) {
            ++asked;
            if (answer) {
                chosen(*answer);
            }
        });
    QTest::mouseClick(find<GlimmetButton>("ai.chooseApp"), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(find<QWidget>("ai.pathChip")->isVisibleTo(page.get()))
        << "a cancelled chooser changes nothing";
    answer = "/usr/share/applications/kimi.desktop";
    QTest::mouseClick(find<GlimmetButton>("ai.chooseApp"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(find<QWidget>("ai.pathChip")->isVisibleTo(page.get()));
    EXPECT_EQ(find<QLineEdit>("ai.newDesktopName")->text(), "Kimi");
    EXPECT_EQ(find<QLineEdit>("ai.newBundleID")->text(), "kimi");
    QTest::mouseClick(find<GlimmetSwitch>("ai.newSendNewChat"), Qt::LeftButton);
    // If the button were disabled, the click would add nothing and back() below would be one of
    // the fixture's targets.
    ASSERT_TRUE(find<GlimmetButton>("ai.addTarget")->isEnabled());
    QTest::mouseClick(find<GlimmetButton>("ai.addTarget"), Qt::LeftButton);
    settle();

    // This refers into the stored vector, so it is valid only while the list of targets is not
    // changed; the checks below just read.
    const AskAITargetConfig& added = stored().targets.back();
    EXPECT_EQ(added.name, "Kimi");
    EXPECT_EQ(added.bundleIdentifier, "kimi");
    EXPECT_EQ(added.appPath, "/usr/share/applications/kimi.desktop");
    EXPECT_TRUE(added.sendNewChatShortcut);
    EXPECT_EQ(stored().activeTargetID, added.id);
    EXPECT_EQ(surface.notice, "Added and activated AI target \"Kimi\"");
    EXPECT_TRUE(find<QWidget>("ai.addForm")->isVisibleTo(page.get())) << "the form stays open";
    EXPECT_EQ(find<QLineEdit>("ai.newDesktopName")->text(), "");
    EXPECT_FALSE(find<GlimmetSwitch>("ai.newSendNewChat")->isOn());
    EXPECT_TRUE(row(added.id)->property("active").toBool());
    // Having a known desktop file is not enough: only "claude" is in the installed list, so the
    // "kimi" chip reports false.
    EXPECT_FALSE(find<QWidget>("ai.installChip", row(added.id))->property("installed").toBool());
}

TEST_F(AskAITargetsSectionTest, WebFormValidatesAndReturnAdds) {
    QTest::mouseClick(find<QAbstractButton>("ai.addHeader"), Qt::LeftButton);
    settle();
    auto* pill = find<GlimmetModePill<AskAILaunchMode>>("ai.modePill");
    // Segment 1 is the web mode. The click goes to the centre of its rectangle because the pill is
    // one widget with several segments.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->segmentRect(1).center().toPoint());
    EXPECT_TRUE(find<QWidget>("ai.newURL")->isVisibleTo(page.get()));
    EXPECT_FALSE(find<QWidget>("ai.newBundleID")->isVisibleTo(page.get()));

    QLineEdit* name = find<QLineEdit>("ai.newWebName");
    QLineEdit* url = find<QLineEdit>("ai.newURL");
    name->setFocus();
    QTest::keyClicks(name, "Poe");
    url->setFocus();
    QTest::keyClicks(url, "nope");
    EXPECT_EQ(find<QWidget>("ai.urlStatus")->property("status").toString(), "invalid");
    // Copied before Return is pressed, so that the same number serves the refused attempt and,
    // plus one, the accepted one: 3, then 4.
    const std::size_t before = stored().targets.size();
    QTest::keyClick(url, Qt::Key_Return);
    EXPECT_EQ(stored().targets.size(), before) << "Return does nothing while the form is incomplete";
    url->selectAll();
    QTest::keyClicks(url, "https://poe.example/?q=***");
    EXPECT_EQ(find<QWidget>("ai.urlStatus")->property("status").toString(), "withPlaceholder");
    QTest::keyClick(url, Qt::Key_Return);
    settle();
    ASSERT_EQ(stored().targets.size(), before + 1);
    // The placeholder is stored as typed, not filled in or escaped.
    EXPECT_EQ(stored().targets.back().urlTemplate, "https://poe.example/?q=***");
    EXPECT_EQ(url->text(), "");
    EXPECT_FALSE(find<QWidget>("ai.urlStatus")->isVisibleTo(page.get()));
}

TEST_F(AskAITargetsSectionTest, InlinePromptStoresOnPauseAndLeavingThePageStoresPrefix) {
    surface.updateConfig([](AppConfig& c) { c.ai.askAI.activeTargetID = "custom-ai.mine"; });
    settle();
    auto* prompt = find<QPlainTextEdit>("ai.inlinePrompt");
    prompt->setFocus();
    QTest::keyClicks(prompt, "Answer in French ");
    // Moves the virtual clock past the pause after which the prompt is stored, without any real
    // waiting.
    surface.virtualScheduler.advance(350ms);
    EXPECT_EQ(stored().inlineSystemPrompt, "Answer in French");
    // The stored prompt loses the trailing blank, but the field must not be rewritten from it: a
    // pause after a space would otherwise swallow the space between two words.
    EXPECT_EQ(prompt->toPlainText(), "Answer in French ") << "the field keeps what was typed";

    QLineEdit* prefix = find<QLineEdit>("ai.prefix");
    prefix->setFocus();
    QTest::keyClicks(prefix, "Explain:");
    // Neither Return nor a pause precedes this, so hiding the page must itself commit the pending
    // prefix, to the active target at position 2.
    page->hide();
    EXPECT_EQ(stored().targets[2].promptPrefix, "Explain:");
}

}  // namespace
}  // namespace glimmet
