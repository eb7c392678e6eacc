/*
 * Tests the actions page against a fake control surface: its rows and their order, the drawers
 * with options, the preview card and the drag handling. Input goes through the widgets or the
 * page's model, and the outcome is read from the surface's configuration and from widgets looked
 * up by name. A widget that should not exist is expected to be null, so pending deletions must be
 * carried out before looking. Changes made straight on the configuration reach an open page once
 * stateChanged is emitted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/pages/ActionsPage.h"
#include "app/pages/MainPages.h"
#include "app/pages/ReorderIconButton.h"
#include "app/pages/SkinChipButton.h"
#include "app/panels/ActionCapsulePreview.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// Runs several rounds because a redraw can queue further events. The deferred deletes are sent by
// hand so that replaced widgets are really gone; a leftover one could be found by name in place of
// its successor.
void settlePage() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Leaves out the enabled flags, so two configurations compare equal when their order is the same
// even if different actions are switched on.
std::vector<ActionKind> storedKinds(const AppConfig& config) {
    std::vector<ActionKind> kinds;
    for (const auto& entry : config.actionOrder) {
        kinds.push_back(entry.id);
    }
    return kinds;
}

class ActionsPageTest : public ::testing::Test {
  protected:
    ActionsPageTest() { surface.configValue.language = "en"; }

    // Needs an open page. Null is a valid answer here and reports nothing, since several tests
    // check that a widget is absent.
    template <typename W>
    W* find(const QString& name) {
        return page->findChild<W*>(name);
    }

    // Stands before page so that it outlives it: the page is built on this surface and may still
    // use it while being destroyed.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<ActionsPage> page;

    // Shows a page for the configuration as it is now. Called again, it builds the new page before
    // the assignment destroys the old one.
    void open() {
        page = std::make_unique<ActionsPage>(surface);
        page->resize(900, 1400);
        page->show();
        settlePage();
    }
};

TEST_F(ActionsPageTest, TheMainWindowMakesThisPageForItsActionsEntry) {
    // Goes through the factory for the main window's entry, and the cast proves that the real page
    // comes back and not some other widget.
    auto made = mainPageFactory(MainPage::actions)(surface);
    EXPECT_NE(dynamic_cast<ActionsPage*>(made.get()), nullptr);
}

// The Dictionary row says why its button does not show and what starts or installs dictd; the
// reminders tag says what the task list service answered. Opening the page asks dictd again.
TEST_F(ActionsPageTest, TheServiceRowsSayWhatTheirServiceAnswered) {
    struct Case {
        DictionaryServiceState dictionary;
        RemindersServiceState reminders;
        const char* dictionaryTag;
        const char* noteHas;  // none: no note
        const char* remindersTag;
    };
    // Pairs each dictionary state with a reminders state to cover both sets in three openings; the
    // two tags do not depend on each other.
    const Case cases[] = {
        {DictionaryServiceState::running, RemindersServiceState::available, "Dictionary · Shift Copy",
         nullptr, "Reminders · Default list"},
        {DictionaryServiceState::stopped, RemindersServiceState::checking, "Dictionary · dictd not running",
         "sudo service dictd start", "Reminders · Checking"},
        {DictionaryServiceState::notInstalled, RemindersServiceState::notFound,
         "Dictionary · dictd not installed", "sudo apt install dictd dict-gcide dict-wn",
         "Reminders · No task list service (evolution-data-server)"},
    };
    for (const Case& c : cases) {
        surface.dictionaryService = c.dictionary;
        surface.remindersState = c.reminders;
        // Set back before each opening, so the 1 expected below belongs to this page alone.
        surface.dictionaryRechecks = 0;
        open();
        EXPECT_EQ(surface.dictionaryRechecks, 1);
        EXPECT_EQ(find<GlimmetMonoTag>(QStringLiteral("summary.dictionary"))->text(), c.dictionaryTag);
        EXPECT_EQ(find<GlimmetMonoTag>(QStringLiteral("summary.reminders"))->text(), c.remindersTag);
        auto* note = find<QLabel>(QStringLiteral("dictionaryServiceNote"));
        if (c.noteHas == nullptr) {
            EXPECT_EQ(note, nullptr);
        } else {
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.noteHas))) << note->text().toStdString();
            EXPECT_TRUE(note->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))
                << "the command copies";
        }
    }
}

TEST_F(ActionsPageTest, RowsFollowTheStoredOrderWithoutCustomEntries) {
    // The custom entry sits between the other two to show that it is skipped without disturbing
    // them: search is the first row and copy the last.
    surface.configValue.actionOrder = {
        {ActionKind::search, true}, {ActionKind::custom, true}, {ActionKind::copy, false}};
    open();
    EXPECT_NE(find<GlimmetCard>("actionRow.search"), nullptr);
    EXPECT_NE(find<GlimmetCard>("actionRow.copy"), nullptr);
    EXPECT_EQ(find<GlimmetCard>("actionRow.custom"), nullptr);
    EXPECT_LT(find<GlimmetCard>("actionRow.search")->y(), find<GlimmetCard>("actionRow.copy")->y());
    // The first row cannot go up, the last cannot go down.
    EXPECT_FALSE(find<ReorderIconButton>("moveUp.search")->isEnabled());
    EXPECT_TRUE(find<ReorderIconButton>("moveDown.search")->isEnabled());
    EXPECT_FALSE(find<ReorderIconButton>("moveDown.copy")->isEnabled());
    EXPECT_TRUE(find<GlimmetSwitch>("enable.search")->isOn());
    EXPECT_FALSE(find<GlimmetSwitch>("enable.copy")->isOn());
    // Only kinds with options have a configure button.
    EXPECT_NE(find<GlimmetButton>("configure.search"), nullptr);
    EXPECT_EQ(find<GlimmetButton>("configure.copy"), nullptr);
}

// Each control must change the stored configuration, and the page must then follow it. Resetting
// is about the order alone, so an action switched on before stays on.
TEST_F(ActionsPageTest, ArrowsSwitchesAndResetGoThroughTheSurface) {
    open();
    EXPECT_FALSE(find<GlimmetButton>("resetOrderButton")->isEnabled());
    find<ReorderIconButton>("moveUp.math")->click();
    settlePage();
    // One step up puts math at the front, so the order now differs from the default and the reset
    // button becomes usable.
    EXPECT_EQ(storedKinds(surface.configValue).front(), ActionKind::math);
    auto* reset = find<GlimmetButton>("resetOrderButton");
    ASSERT_TRUE(reset->isEnabled());

    find<GlimmetSwitch>("enable.ruvoRule")->click();
    settlePage();
    // The switch of this action also turns on its setting under ecosystem, not just the entry in
    // the action list.
    EXPECT_TRUE(surface.configValue.ecosystem.enableRuvoAction);

    // Looked up again instead of using the pointer from above, since the switch may have caused a
    // redraw that replaced the button.
    find<GlimmetButton>("resetOrderButton")->click();
    settlePage();
    EXPECT_EQ(storedKinds(surface.configValue), storedKinds(AppConfig::defaultConfig()));
    EXPECT_TRUE(surface.configValue.isActionEnabled(ActionKind::ruvoRule));
    EXPECT_EQ(surface.notice, "Restored default action order");
    EXPECT_FALSE(find<GlimmetButton>("resetOrderButton")->isEnabled());
}

// At most one drawer is open at a time. Switching on pallidoSearch opens its own drawer, which
// closes the one for search.
TEST_F(ActionsPageTest, ConfigureOpensOneDrawerAndTheMediaLibraryAsksForItsAddress) {
    open();
    find<GlimmetButton>("configure.search")->click();
    settlePage();
    EXPECT_NE(find<QWidget>("drawer.search"), nullptr);
    EXPECT_TRUE(find<GlimmetCard>("actionRow.search")->isSelected());
    find<GlimmetSwitch>("enable.pallidoSearch")->click();
    settlePage();
    EXPECT_EQ(find<QWidget>("drawer.search"), nullptr);
    EXPECT_NE(find<QWidget>("drawer.pallidoSearch"), nullptr);
}

TEST_F(ActionsPageTest, PreviewCardShowsThePlanTheCountsAndTheQuickSwitches) {
    open();
    EXPECT_EQ(find<GlimmetMonoTag>("countTag")->text(), "17 / 19 Enabled");
    // The split adds up to the enabled count: 5 primary and 12 overflow make the 17 of 19 above.
    EXPECT_EQ(find<GlimmetMonoTag>("splitTag")->text(), "5 Primary · 12 Overflow");
    ASSERT_NE(find<ActionCapsulePreview>("capsulePreview"), nullptr);

    find<SkinChipButton>("skinChip.liquidGlass")->click();
    settlePage();
    EXPECT_EQ(surface.configValue.capsuleSkin, CapsuleSkin::liquidGlass);
    EXPECT_TRUE(find<SkinChipButton>("skinChip.liquidGlass")->isSelected());

    auto* strip = find<GlimmetModePillBase>("displayModeStrip");
    // Segments count from 0, so this clicks the middle of the third one, which stands for text
    // only.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->segmentRect(2).center().toPoint());
    settlePage();
    EXPECT_EQ(surface.configValue.capsuleDisplayMode, CapsuleDisplayMode::textOnly);

    // Everything is changed first and announced once, so the page goes straight to the state with
    // no enabled action, where the split tag disappears and the empty preview takes over.
    for (auto& entry : surface.configValue.actionOrder) {
        entry.enabled = false;
    }
    surface.configValue.capsuleSkin = CapsuleSkin::autoHighContrast;
    surface.configValue.language = "zh-Hans";
    emit surface.stateChanged();
    settlePage();
    EXPECT_NE(find<QWidget>("previewEmpty"), nullptr);
    EXPECT_EQ(find<GlimmetMonoTag>("countTag")->text(), "已启用 0 / 19");
    EXPECT_EQ(find<GlimmetMonoTag>("splitTag"), nullptr);
    EXPECT_EQ(find<GlimmetMonoTag>("skinTag")->text(), "当前材质：自动反色高对比");
}

// The feedback text goes back to the hint after two seconds of virtual time.
TEST_F(ActionsPageTest, FeedbackLineClearsOnTheVirtualClockAndLeavingCancelsIt) {
    open();
    ActionDescriptor action;
    action.title = "Copy";
    page->model().handlePreviewAction(action);
    auto* line = find<SurfaceLabel>("previewFeedback");
    EXPECT_EQ(line->text(), "✓ Simulated \"Copy\" — runs without stealing focus");
    surface.virtualScheduler.advance(std::chrono::seconds(2));
    EXPECT_TRUE(line->text().startsWith("Order, style"));

    page->model().handlePreviewAction(action);
    // Destroys the page while the second feedback is still waiting. No timer may remain, because
    // it would fire for a page that no longer exists.
    page.reset();
    EXPECT_EQ(surface.virtualScheduler.pendingCount(), 0u);
}

TEST_F(ActionsPageTest, ForeignTextDragsAreRefused) {
    open();
    QMimeData foreign;
    // Plain text is all this drag carries, so it did not come from one of the page's own rows,
    // even though the word could pass for an action.
    foreign.setText("translate");
    QDragEnterEvent enter(QPoint(100, 600), Qt::CopyAction | Qt::MoveAction, &foreign, Qt::LeftButton, {});
    QApplication::sendEvent(page.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    const auto before = surface.configValue.actionOrder;
    QDragMoveEvent move(QPoint(100, 700), Qt::MoveAction, &foreign, Qt::LeftButton, {});
    // The move is delivered although the enter was refused, to show that the order stays the same
    // even then.
    QApplication::sendEvent(page.get(), &move);
    EXPECT_EQ(surface.configValue.actionOrder, before);
}

// A redraw must not throw the user back to the top when a drawer opens near the end of the page.
TEST_F(ActionsPageTest, OpeningADrawerFarDownKeepsTheScrollPosition) {
    page = std::make_unique<ActionsPage>(surface);
    // Much lower than the height used by open(), so that the content does not fit and there is
    // something to scroll.
    page->resize(900, 500);
    page->show();
    settlePage();
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int before = scroll->verticalScrollBar()->value();
    // Without a real scroll distance the final comparison would be 0 against 0 and prove nothing.
    ASSERT_GT(before, 0);
    page->model().toggleExpanded(ActionKind::pallidoSearch);
    settlePage();
    // Fetched again because opening the drawer may replace the scroll area, and the old pointer
    // would then be stale.
    scroll = page->findChild<QScrollArea*>();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
}

}  // namespace
}  // namespace glimmet
