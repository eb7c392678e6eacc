/*
 * Drives a real SettingsPage against a fake control surface and checks its trigger section:
 * recording and restoring the two hotkeys, the sliders, the switches and the placing of the
 * sections. A test changes the surface or clicks a widget found by object name, lets Qt settle,
 * then reads labels and the surface's stored config, notice and call log. Key presses go in
 * through the surface's key monitor, not through Qt key events. Where a check follows an action
 * with no settling between them, the effect has to happen inside the call itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTest>

#include "app/pages/SettingsPage.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// Modifier masks as the key monitor passes them. The stored config uses other bits: the tests
// below expect 0x100 for command alone and 0x900 for command with option, so option adds 0x800.
constexpr std::uint64_t command = 0x100000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint32_t keyK = 40;

// Plain processEvents() leaves deleteLater() objects alive here, so deferred deletes are sent by
// hand. Without that, findChild could still return a widget that has been replaced. Three rounds
// let work posted by one round run in the next.
void settleTrigger() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class SettingsTriggerSectionTest : public ::testing::Test {
  protected:
    SettingsTriggerSectionTest() {
        surface.configValue.language = "en";
        SettingsPageDialogs dialogs;
        // Confirms at once and inline, so requestReset() finishes before it returns and no dialog
        // blocks the test.
        dialogs.confirmReset = [](QWidget&, const QString&, const QString&, const QString&, const QString&,
                                  std::function<void()> confirmed) { confirmed(); };
        page = std::make_unique<SettingsPage>(surface, dialogs);
        page->resize(900, 2400);
        page->show();
        settleTrigger();
    }

    template <typename W>
    W* find(const QString& name) const {
        // Searches by object name on each call, so tests need not hold a widget pointer across a
        // rebuild.
        return page->body()->findChild<W*>(name);
    }
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        settleTrigger();
    }
    bool has(const QString& name) const { return find<QWidget>(name) != nullptr; }
    // A missing label and an empty one both read as an empty string.
    QString label(const QString& name) const {
        auto* found = find<QLabel>(name);
        return found != nullptr ? found->text() : QString();
    }

    // Declared before the page, so it is destroyed after the page that was built on it.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<SettingsPage> page;
};

// A hotkey the desktop refused says so on its row; the row's record button records another.
TEST_F(SettingsTriggerSectionTest, ATakenHotkeySaysSoOnItsRow) {
    EXPECT_FALSE(has("settings.hotkey.taken"));
    surface.hotkeyRefused = true;
    // Setting the field alone tells the page nothing; publish() makes it look again.
    surface.publish();
    settleTrigger();
    EXPECT_EQ(label("settings.hotkey.label"), "Ctrl+Alt+Space (taken)");
    EXPECT_TRUE(label("settings.hotkey.taken")
                    .startsWith("The trigger hotkey Ctrl+Alt+Space is taken by another program"));
    EXPECT_FALSE(has("settings.paletteHotkey.taken"));
    click("settings.hotkey.record");
    EXPECT_TRUE(page->hotkeyRecorder().isRecording());
    EXPECT_FALSE(has("settings.hotkey.taken")) << "recording: the row shows the prompt";
}

// Another surface asked for a new hotkey: the page records that row as it shows.
TEST_F(SettingsTriggerSectionTest, ARequestedRecordingBeginsWhenThePageShows) {
    // The fixture has already shown the page, so it is hidden first to make the request wait.
    page->hide();
    // True asks for the palette row, false for the trigger row.
    surface.recordAnotherHotkey(true);
    EXPECT_FALSE(page->paletteHotkeyRecorder().isRecording()) << "a hidden page waits";
    page->show();
    settleTrigger();
    EXPECT_TRUE(page->paletteHotkeyRecorder().isRecording());
    EXPECT_FALSE(page->hotkeyRecorder().isRecording());
    EXPECT_EQ(surface.takeHotkeyRecordingRequest(), std::nullopt) << "taken once";

    surface.recordAnotherHotkey(false);  // while it shows
    settleTrigger();
    EXPECT_TRUE(page->hotkeyRecorder().isRecording());
    EXPECT_FALSE(page->paletteHotkeyRecorder().isRecording());
}

TEST_F(SettingsTriggerSectionTest, RecordingSwallowsKeysAndStoresTheCombination) {
    click("settings.hotkey.record");
    EXPECT_TRUE(page->hotkeyRecorder().isRecording());
    // Returns true because the recorder swallows the key even though a bare key is refused.
    // Recording goes on, so the next press can still succeed.
    EXPECT_TRUE(surface.keyMonitor.press(keyK));
    settleTrigger();
    EXPECT_TRUE(has("settings.hotkey.modifierRequired"));
    EXPECT_FALSE(has("settings.paletteHotkey.modifierRequired")) << "the note shows under its own row only";
    EXPECT_TRUE(surface.keyMonitor.press(keyK, command | option));
    settleTrigger();
    // Key 40 with command and option is stored as 0x100 | 0x800 = 0x900, with its symbols as the
    // display text. The row's label spells the same keys as Ctrl+Alt+K.
    EXPECT_EQ(surface.configValue.hotkey, (HotkeyConfig{keyK, 0x900, "⌥⌘K"}));
    EXPECT_EQ(surface.notice, "updated:⌥⌘K");
    EXPECT_FALSE(page->hotkeyRecorder().isRecording());
    EXPECT_FALSE(has("settings.hotkey.modifierRequired"));
    EXPECT_EQ(label("settings.hotkey.label"), QStringLiteral("Ctrl+Alt+K"));
}

TEST_F(SettingsTriggerSectionTest, TheRowsRecordOneAtATimeAndCancelWithTheirNotices) {
    click("settings.hotkey.record");
    click("settings.paletteHotkey.record");
    EXPECT_FALSE(page->hotkeyRecorder().isRecording()) << "the other row stops silently";
    EXPECT_TRUE(page->paletteHotkeyRecorder().isRecording());
    EXPECT_EQ(surface.notice, std::nullopt);
    // A second click on the recording row cancels it, this time with a notice.
    click("settings.paletteHotkey.record");
    EXPECT_FALSE(page->paletteHotkeyRecorder().isRecording());
    EXPECT_EQ(surface.notice, "Cancelled hotkey recording");

    // Cleared so that the next check cannot pass on the notice left by the click above.
    surface.notice.reset();
    click("settings.paletteHotkey.record");
    // Key code 53 cancels the recording just as the second click did.
    surface.keyMonitor.press(53);
    settleTrigger();
    EXPECT_EQ(surface.notice, "Cancelled hotkey recording");
    click("settings.paletteHotkey.record");
    surface.keyMonitor.press(keyK, command);
    // Read without settling: the config is written during the key press.
    EXPECT_EQ(surface.configValue.paletteHotkey, (HotkeyConfig{keyK, 0x100, "⌘K"}));
    EXPECT_EQ(surface.notice, "palette updated:⌘K");
}

TEST_F(SettingsTriggerSectionTest, RestoreIsEnabledByAChangeOrARecordingAndStopsOnlyItsRow) {
    // The stored hotkey is the default and nothing records, so there is nothing to restore yet.
    EXPECT_FALSE(find<GlimmetButton>("settings.hotkey.restore")->isEnabled());
    click("settings.hotkey.record");
    EXPECT_TRUE(find<GlimmetButton>("settings.hotkey.restore")->isEnabled());
    click("settings.hotkey.restore");
    EXPECT_FALSE(page->hotkeyRecorder().isRecording());
    EXPECT_EQ(surface.notice, "updated:⌥⌘ Space") << "the update notice, even for the stored default";
    EXPECT_FALSE(find<GlimmetButton>("settings.hotkey.restore")->isEnabled());

    click("settings.paletteHotkey.record");
    click("settings.hotkey.restore");
    EXPECT_TRUE(page->paletteHotkeyRecorder().isRecording()) << "a restore button stops only its own row";
}

TEST_F(SettingsTriggerSectionTest, HidingThePageOrResettingStopsBothRecorders) {
    click("settings.hotkey.record");
    page->hide();
    // No settling in between: the recorder has to stop as part of hiding.
    EXPECT_FALSE(page->hotkeyRecorder().isRecording());
    page->show();
    click("settings.paletteHotkey.record");
    page->requestReset();
    EXPECT_FALSE(page->paletteHotkeyRecorder().isRecording());
    // With both recorders stopped, the monitor must be gone too, or it would go on taking keys.
    EXPECT_FALSE(surface.keyMonitor.isInstalled());
}

TEST_F(SettingsTriggerSectionTest, SlidersShowStoredValuesAndWriteOnlyWhenMoved) {
    surface.configValue.dragThresholdPoints = 1.4;
    surface.configValue.debounceMilliseconds = 7;
    surface.configValue.maxVisibleActions = 12;
    // Drops the calls made while the page was first built, so the empty check below covers the
    // rebuild alone.
    surface.calls.clear();
    // The fields were set directly, without publish(), so the rebuild is asked for here.
    page->rebuildNow();
    settleTrigger();
    EXPECT_EQ(find<GlimmetMonoTag>("settings.dragThreshold.value")->text(), QStringLiteral("1 pt"));
    // The slider shows 2 for a stored 1.4 while the tag rounds it to 1 pt; likewise 12 actions
    // show as 10. Moving a slider to such a value in code must not write it back, or opening the
    // page would change the settings.
    EXPECT_EQ(find<QSlider>("settings.dragThreshold")->value(), 2);
    EXPECT_EQ(find<GlimmetMonoTag>("settings.debounce.value")->text(), QStringLiteral("7 ms"));
    EXPECT_EQ(find<QSlider>("settings.maxVisibleActions")->value(), 10);
    EXPECT_TRUE(surface.calls.empty()) << "showing the stored values writes nothing back";
    EXPECT_DOUBLE_EQ(surface.configValue.dragThresholdPoints, 1.4);
    EXPECT_EQ(surface.configValue.maxVisibleActions, 12);

    // The slider's value is adjusted before it is stored: 13 becomes 15. The stored 7 above was
    // still shown as it stood.
    find<QSlider>("settings.debounce")->setValue(13);
    EXPECT_EQ(surface.configValue.debounceMilliseconds, 15);
    settleTrigger();
    find<QSlider>("settings.maxVisibleActions")->setValue(9);
    EXPECT_EQ(surface.configValue.maxVisibleActions, 9);
    settleTrigger();
    find<QSlider>("settings.dragThreshold")->setValue(6);
    EXPECT_DOUBLE_EQ(surface.configValue.dragThresholdPoints, 6);
}

TEST_F(SettingsTriggerSectionTest, SwitchesWriteTheirFieldsAndTheCapsuleSectionIsPlaced) {
    click("settings.pasteInEmpty");
    EXPECT_FALSE(surface.configValue.showPasteInEmptyEditable);
    // Nothing on Linux gives haptic feedback: no switch offers it, and the stored value stays.
    EXPECT_EQ(find<QWidget>("settings.haptic"), nullptr);
    EXPECT_TRUE(surface.configValue.hapticFeedbackEnabled);
    EXPECT_NE(page->body()->findChild<QWidget*>("section.capsuleAppearance"), nullptr);
    // Trigger section after the update card, capsule appearance after the trigger section.
    const QWidget* trigger = find<QWidget>("settings.trigger");
    const QWidget* capsule = find<QWidget>("settings.capsuleAppearance");
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(capsule, nullptr);
    // y() is measured within the parent widget, so this order check relies on both sections having
    // the same parent.
    EXPECT_LT(trigger->y(), capsule->y());
}

}  // namespace
}  // namespace glimmet
