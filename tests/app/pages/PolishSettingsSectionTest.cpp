/*
 * Drives a settings section built on a fake control surface and checks both directions: clicks and
 * typing on the widgets must reach the stored polish configuration, and changes pushed through the
 * surface must show in the widgets. A real model sits between the section and the surface, and
 * widgets are reached by object name. Results are read straight from the fake's configuration,
 * while its virtual scheduler stands in for real time where storing is delayed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "app/pages/GrowingPlainTextEdit.h"
#include "app/pages/PolishSettingsSection.h"
#include "app/pages/PolishStyleCard.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class PolishSettingsSectionTest : public ::testing::Test {
  protected:
    // The language is set before the model and the section exist, because the tests compare
    // English texts. Pending events run last, once the section is shown and the model has been
    // told it appeared.
    PolishSettingsSectionTest() {
        surface.configValue.language = "en";
        model = std::make_unique<PolishSettingsModel>(surface);
        section = std::make_unique<PolishSettingsSection>(*model);
        section->resize(860, 900);
        section->show();
        model->appear();
        QApplication::processEvents();
    }
    // A missing widget is recorded as a failure with its name, but the test goes on and the null
    // still reaches the caller.
    template <typename W>
    W* find(const char* name) {
        W* widget = section->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // isVisibleTo asks whether the widget would show if the section did, so the answer does not
    // depend on the window being on screen. A hidden parent in between still counts as hidden.
    bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(section.get()); }
    const PolishConfig& stored() const { return surface.configValue.ai.polish; }

    // The order matters: members are destroyed in reverse, so the section goes before the model it
    // refers to, and the model before the surface.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<PolishSettingsModel> model;
    std::unique_ptr<PolishSettingsSection> section;
};

TEST_F(PolishSettingsSectionTest, StyleCardsSelectTheDefaultAndShowTheInstruction) {
    EXPECT_EQ(find<GlimmetMonoTag>("ai.polishStyleTag")->text(), "Natural");
    EXPECT_TRUE(find<PolishStyleCard>("ai.polishStyle.natural")->isSelected());
    EXPECT_EQ(find<PolishStyleCard>("ai.polishStyle.concise")->summary(), "Tighter wording with zero fluff");
    EXPECT_FALSE(shown("ai.polishPromptGroup"));

    QTest::mouseClick(find<PolishStyleCard>("ai.polishStyle.custom"), Qt::LeftButton);
    EXPECT_EQ(stored().defaultStyle, PolishStyle::custom);
    EXPECT_TRUE(find<PolishStyleCard>("ai.polishStyle.custom")->isSelected());
    EXPECT_FALSE(find<PolishStyleCard>("ai.polishStyle.natural")->isSelected());
    EXPECT_EQ(find<GlimmetMonoTag>("ai.polishStyleTag")->text(), "Custom");
    EXPECT_TRUE(shown("ai.polishPromptGroup"));
    EXPECT_TRUE(shown("ai.polishPromptActive"));
    EXPECT_FALSE(shown("ai.polishPromptCaption"));
    // Clicking the selected card keeps it selected.
    QTest::mouseClick(find<PolishStyleCard>("ai.polishStyle.custom"), Qt::LeftButton);
    EXPECT_TRUE(find<PolishStyleCard>("ai.polishStyle.custom")->isSelected());

    // Another style is now the default but an instruction is stored, so the group stays visible
    // and swaps its active mark for the caption.
    surface.updateConfig([](AppConfig& c) {
        c.ai.polish.defaultStyle = PolishStyle::professional;
        c.ai.polish.customPrompt = "support tone";
    });
    EXPECT_TRUE(shown("ai.polishPromptGroup"));
    EXPECT_FALSE(shown("ai.polishPromptActive"));
    EXPECT_EQ(find<QLabel>("ai.polishPromptCaption")->text(), "Used when Custom style is active");
    EXPECT_EQ(find<GrowingPlainTextEdit>("ai.polishPrompt")->toPlainText(), "support tone");
}

TEST_F(PolishSettingsSectionTest, TheInstructionFieldKeepsFocusAndTextWhileItsDraftIsStored) {
    model->selectDefaultStyle(PolishStyle::custom);
    auto* field = find<GrowingPlainTextEdit>("ai.polishPrompt");
    section->activateWindow();
    field->setFocus();
    // Two leading blanks, nine characters and one trailing blank make 12. The store gets the
    // trimmed text after the delay, while the field keeps all 12 characters and its caret at the
    // end, so storing must not write the trimmed text back into the field.
    QTest::keyClicks(field, "  warm tone ");
    EXPECT_EQ(stored().customPrompt, "");
    surface.virtualScheduler.advance(350ms);
    EXPECT_EQ(stored().customPrompt, "warm tone");
    EXPECT_EQ(field->toPlainText(), "  warm tone ");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->textCursor().position(), 12);

    // Return stores at once and breaks no line.
    QTest::keyClicks(field, "please");
    // No scheduler time passes after this key, so the stored text can only come from Return
    // itself.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stored().customPrompt, "warm tone please");
    EXPECT_EQ(field->toPlainText(), "  warm tone please");
    EXPECT_EQ(field->shownLines(), 2);
    // Six breaks make seven lines of text, yet only four are shown: the field grows from two lines
    // and then stops.
    for (int line = 0; line < 6; ++line) {
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    }
    EXPECT_EQ(field->shownLines(), 4);
}

TEST_F(PolishSettingsSectionTest, SwitchesBadgeAndMinimumLength) {
    auto* capsule = find<GlimmetSwitch>("ai.polishCapsule");
    EXPECT_TRUE(capsule->isOn());
    EXPECT_EQ(find<GlimmetBadge>("ai.polishCapsuleBadge")->text(), "In Capsule");
    // This switch edits the action order, not a flag in the polish settings, so the check looks
    // there.
    QTest::mouseClick(capsule, Qt::LeftButton);
    EXPECT_FALSE(isActionShownInCapsule(surface.configValue.actionOrder, ActionKind::polish));
    EXPECT_EQ(find<GlimmetBadge>("ai.polishCapsuleBadge")->text(), "Hidden");

    QTest::mouseClick(find<GlimmetSwitch>("ai.polishInlineBubble"), Qt::LeftButton);
    QTest::mouseClick(find<GlimmetSwitch>("ai.polishAutoReplace"), Qt::LeftButton);
    QTest::mouseClick(find<GlimmetSwitch>("ai.polishPreserveLanguage"), Qt::LeftButton);
    EXPECT_FALSE(stored().showInlineBubble);
    EXPECT_TRUE(stored().autoReplaceEditable);
    EXPECT_FALSE(stored().preserveLanguage);

    // A change made elsewhere moves the knob and writes nothing back.
    const std::size_t calls = surface.calls.size();
    surface.updateConfig([](AppConfig& c) { c.ai.polish.preserveLanguage = true; });
    EXPECT_TRUE(find<GlimmetSwitch>("ai.polishPreserveLanguage")->isOn());
    EXPECT_TRUE(find<GlimmetSwitch>("ai.polishPreserveLanguage")->isAnimating());
    // The one extra call is the update itself. A second would mean the switch had reported its own
    // move as a click.
    EXPECT_EQ(surface.calls.size(), calls + 1);

    // The slider cannot stand at 3 and shows 5, but the tag and the store keep 3: merely
    // displaying a value must not change it.
    surface.updateConfig([](AppConfig& c) { c.ai.polish.minCharacterCount = 3; });
    auto* slider = find<QSlider>("ai.polishLengthSlider");
    EXPECT_TRUE(shown("ai.polishLengthBox"));
    EXPECT_EQ(slider->value(), 5);
    EXPECT_EQ(find<GlimmetMonoTag>("ai.polishLengthTag")->text(), "3 chars");
    EXPECT_EQ(stored().minCharacterCount, 3);
    // A value set on the slider is rounded before it is stored, here from 33 to 35, and the slider
    // then moves to the stored value.
    slider->setValue(33);
    EXPECT_EQ(stored().minCharacterCount, 35);
    EXPECT_EQ(slider->value(), 35);
    EXPECT_EQ(find<GlimmetMonoTag>("ai.polishLengthTag")->text(), "35 chars");

    QTest::mouseClick(find<GlimmetSwitch>("ai.polishLongTextOnly"), Qt::LeftButton);
    EXPECT_FALSE(stored().onlyShowForLongText);
    EXPECT_FALSE(shown("ai.polishLengthBox"));
}

TEST_F(PolishSettingsSectionTest, TextsFollowTheLanguage) {
    // The section was built in English, so these texts show that it follows a later change instead
    // of reading the language once.
    surface.updateConfig([](AppConfig& c) { c.language = "zh-Hans"; });
    EXPECT_EQ(find<QLabel>("ai.polishTitle")->text(), "文本润色设置");
    EXPECT_EQ(find<GlimmetBadge>("ai.polishCapsuleBadge")->text(), "胶囊已启用");
    EXPECT_EQ(find<GlimmetMonoTag>("ai.polishStyleTag")->text(), "流畅自然");
    EXPECT_EQ(find<GlimmetMonoTag>("ai.polishLengthTag")->text(), "20 字符");
}

}  // namespace
}  // namespace glimmet
