/*
 * Drives a page of application and browser domain rules against a fake control surface, checking
 * that each edit reaches the stored rules and that the page then shows the result. The fixture
 * seeds two excluded applications, one domain and two running applications, and replaces the file
 * dialog with one that answers at once. Widgets can be replaced after a change, so the tests
 * settle events first and then look them up again. The last test measures the chips on their own,
 * without a page.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/pages/MainPages.h"
#include "app/pages/RulesPage.h"
#include "app/pages/RunningAppChipButton.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// Processing events alone can leave objects passed to deleteLater alive while no event loop runs,
// and findChildren would still count them. Their deletion is therefore sent explicitly, and three
// rounds leave room for work that an earlier round posted.
void settleRules() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class RulesPageTest : public ::testing::Test {
  protected:
    RulesPageTest() {
        surface.configValue.language = "en";
        surface.configValue.rules.excludedBundleIDs = {"org.example.Draw", "com.utmapp.UTM"};
        surface.configValue.rules.includedBundleIDs = {};
        surface.configValue.rules.excludedBrowserDomains = {"figma.com"};
        // Only one of the two excluded applications is installed, and only one of the two running
        // ones has an icon, so the rows and the chips each cover both cases.
        surface.installed["org.example.Draw"] = {"org.example.Draw", "Draw", std::nullopt};
        surface.running = {
            {"xterm", "XTerm", ApplicationIcon{2, 2, {0xff00ff00, 0xff00ff00, 0xff00ff00, 0xff00ff00}}},
            {"org.gnome.Gedit", "Text Editor", std::nullopt}};
        RulesPageDialogs dialogs;
        // Answers within the call with whatever picked holds at that moment, so a test can fill it
        // after the page is built.
        dialogs.chooseApplications = [this](QWidget&, const QString&, const QString&,
                                            std::function<void(std::vector<std::string>)> chosen) {
            chosen(picked);
        };
        page = std::make_unique<RulesPage>(surface, dialogs);
        page->resize(900, 1400);
        page->show();
        settleRules();
    }

    // The search runs at the time of the call, so a list taken before a change may hold widgets
    // that have since been deleted.
    template <typename W>
    QList<W*> all(const QString& name) const {
        return page->body()->findChildren<W*>(name);
    }
    template <typename W>
    W* find(const QString& name) const {
        return page->body()->findChild<W*>(name);
    }
    QStringList labels() const {
        QStringList texts;
        for (const QLabel* label : page->body()->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }

    testing_support::FakeControlSurface surface;
    std::unique_ptr<RulesPage> page;
    std::vector<std::string> picked;
};

TEST_F(RulesPageTest, ListsTheModeEntriesWithTheirDisplayDataAndTheRunningChips) {
    const auto rows = all<QWidget>("rules.row");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(find<GlimmetMonoTag>("rules.count")->text(), QStringLiteral("2 apps"));
    EXPECT_TRUE(labels().contains("Draw"));
    EXPECT_TRUE(labels().contains("UTM")) << "a known name for an application that is not installed";
    EXPECT_EQ(all<QWidget>("rules.row.notInstalled").size(), 1);
    // Draw is installed without an icon and UTM is not installed, so both rows fall back to the
    // placeholder, while just one carries the not installed mark.
    EXPECT_EQ(all<QWidget>("rules.row.placeholder").size(), 2);
    const auto chips = all<QAbstractButton>("rules.chip");
    ASSERT_EQ(chips.size(), 2);
    // The surface reports XTerm first, yet the first chip is the text editor: the page puts the
    // chips in its own order, and tests that pick a chip by index rely on it.
    EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("org.gnome.Gedit")) << "the tooltip names the identity";
    EXPECT_EQ(all<QWidget>("rules.chip.icon").size(), 1);
    EXPECT_EQ(all<QWidget>("rules.chip.placeholder").size(), 1) << "no icon: the app symbol";
}

TEST_F(RulesPageTest, AChipAddsItsAppAndARemoveButtonTakesAnEntryOut) {
    // Index 1 is XTerm. Once it has a rule it is no longer offered, so the chips go from two to
    // one and the rows from two to three.
    all<QAbstractButton>("rules.chip")[1]->click();
    settleRules();
    EXPECT_EQ(surface.configValue.rules.excludedBundleIDs.back(), "xterm");
    EXPECT_EQ(surface.notice, "Added 1 app rule(s)");
    EXPECT_EQ(all<QAbstractButton>("rules.chip").size(), 1);
    EXPECT_EQ(all<QWidget>("rules.row").size(), 3);

    auto* remove = all<QAbstractButton>("rules.row.remove")[0];
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Delete Draw"));
    remove->click();
    settleRules();
    // Draw was first in the list; the entries left keep their order, with the newly added one at
    // the end.
    EXPECT_EQ(surface.configValue.rules.excludedBundleIDs,
              (std::vector<std::string>{"com.utmapp.UTM", "xterm"}));
}

TEST_F(RulesPageTest, IncludeModeWithAnEmptyListShowsItsEmptyStateAndAllChips) {
    auto* pill = find<GlimmetModePillBase>("rules.mode");
    // The click is aimed at the middle of segment 1, which stands for include mode.
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->segmentRect(1).center().toPoint());
    settleRules();
    EXPECT_EQ(surface.configValue.rules.mode, AppRuleMode::include);
    EXPECT_EQ(surface.configValue.rules.excludedBundleIDs.size(), 2U) << "the other list is untouched";
    EXPECT_EQ(find<GlimmetMonoTag>("rules.count")->text(), QStringLiteral("0 apps"));
    EXPECT_TRUE(find<GlimmetMonoTag>("rules.count")->isMuted());
    EXPECT_TRUE(find<QLabel>("rules.emptyText")->text().startsWith("While the include list is empty"));
    EXPECT_TRUE(labels().contains("Active Only in These Apps"));
    // Neither running application is in the empty include list, so both are still offered.
    EXPECT_EQ(all<QAbstractButton>("rules.chip").size(), 2);
}

TEST_F(RulesPageTest, ThePickerAddsTheChosenFiles) {
    // The dialog yields a path, but a rule holds an application identity. This entry tells the
    // fake which identity the file resolves to, and that is what must be stored.
    surface.applicationFiles["/tmp/gedit.desktop"] = "org.gnome.Gedit";
    picked = {"/tmp/gedit.desktop"};
    find<QAbstractButton>("rules.choose")->click();
    settleRules();
    EXPECT_EQ(surface.configValue.rules.excludedBundleIDs.back(), "org.gnome.Gedit");
    EXPECT_EQ(all<QAbstractButton>("rules.chip").size(), 1);
}

TEST_F(RulesPageTest, DomainFieldAddsOnReturnAndShowsItsErrorUntilTheNextKeystroke) {
    auto* field = find<QLineEdit>("rules.domainInput");
    EXPECT_FALSE(find<QAbstractButton>("rules.domainAdd")->isEnabled());
    QTest::keyClicks(field, "my site.com");
    // The button needs only some text in the field. Whether the text is a domain is judged when it
    // is submitted.
    EXPECT_TRUE(find<QAbstractButton>("rules.domainAdd")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    settleRules();
    ASSERT_NE(find<QLabel>("rules.domainError"), nullptr);
    // Showing the error may have replaced the field, so the old pointer is not used again. The
    // rejected text must still be there to correct.
    field = find<QLineEdit>("rules.domainInput");
    EXPECT_EQ(field->text(), QStringLiteral("my site.com"));
    // Events are not settled after this key: the label is hidden at once and still exists, so it
    // can be asked for its state.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(find<QLabel>("rules.domainError")->isHidden());

    field->clear();
    // The scheme, the www prefix, the path and the capital letter all go before storing, which
    // leaves notion.so.
    QTest::keyClicks(field, "https://www.Notion.so/page");
    QTest::keyClick(field, Qt::Key_Return);
    settleRules();
    EXPECT_EQ(surface.configValue.rules.excludedBrowserDomains,
              (std::vector<std::string>{"figma.com", "notion.so"}));
    EXPECT_EQ(find<QLineEdit>("rules.domainInput")->text(), QString());
    EXPECT_EQ(find<GlimmetMonoTag>("rules.domainCount")->text(), QStringLiteral("2 rules"));
    all<QAbstractButton>("rules.domainRemove")[0]->click();
    settleRules();
    EXPECT_EQ(surface.configValue.rules.excludedBrowserDomains, std::vector<std::string>{"notion.so"});
}

TEST_F(RulesPageTest, TheSwitchDimsTheListButLeavesItUsable) {
    find<QAbstractButton>("rules.domainSwitch")->click();
    settleRules();
    EXPECT_FALSE(surface.configValue.rules.enableBrowserDomainRules);
    // The effect only changes how the list is painted. The widgets stay enabled, so the remove
    // button below still works while the rules are off.
    EXPECT_NE(find<QWidget>("rules.domainList")->graphicsEffect(), nullptr);
    EXPECT_TRUE(find<GlimmetMonoTag>("rules.domainCount")->isMuted());
    all<QAbstractButton>("rules.domainRemove")[0]->click();
    EXPECT_TRUE(surface.configValue.rules.excludedBrowserDomains.empty());
}

TEST_F(RulesPageTest, TheMainWindowRegistersThePage) {
    // Going through the factory, not the constructor, makes this fail if the rules entry yields
    // another page.
    const auto made = mainPageFactory(MainPage::rules)(surface);
    EXPECT_EQ(made->objectName(), QStringLiteral("page.rules"));
}

TEST(RunningAppChipButtonTest, ChipsAreOfOneHeightWhateverTheScriptOfTheName) {
    const ApplicationIcon icon{2, 2, {0xff00ff00, 0xff00ff00, 0xff00ff00, 0xff00ff00}};
    std::vector<std::unique_ptr<RunningAppChipButton>> chips;
    for (const bool dark : {false, true}) {
        // Chinese names may be drawn with a fallback font whose metrics differ, which would show
        // in a height taken from the text. Two themes, four names, and with or without an icon
        // give 16 chips, each compared with the first.
        for (const char* name : {"Firefox", "文件", "Visual Studio Code", "终端 Terminal"}) {
            for (const bool withIcon : {false, true}) {
                chips.push_back(std::make_unique<RunningAppChipButton>(
                    RunningAppItem{"app.id", name, withIcon ? std::optional(icon) : std::nullopt},
                    GlimmetTheme(dark), [] {}));
            }
        }
    }
    for (const auto& chip : chips) {
        EXPECT_EQ(chip->sizeHint().height(), chips.front()->sizeHint().height())
            << chip->accessibleName().toStdString();
    }
}

}  // namespace
}  // namespace glimmet
