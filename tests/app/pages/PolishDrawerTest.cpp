/*
 * Opens the polish drawer on a config with out-of-range and untrimmed values, and checks that it
 * shows them tidied while each control writes no more than its own field.
 */
#include "app/pages/PolishDrawer.h"
#include "tests/app/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class PolishDrawerTest : public testing_support::DrawerPageFixture {};

TEST_F(PolishDrawerTest, ShowsTheClampedMinimumAndWritesOneFieldPerControl) {
    // Zero is shown as 1, but the clamp is for display: the stored value must still be 0 after
    // another control has saved.
    surface.configValue.ai.polish.minCharacterCount = 0;
    surface.configValue.ai.model.model = "  my-model \n";
    surface.configValue.ai.model.useTranslateOpenAIConfig = false;
    openDrawer(ActionKind::polish);
    const QStringList texts = labelTexts(*find<QWidget>("drawer.polish"));
    EXPECT_TRUE(texts.contains("Show Polish only when the selection has at least 1 characters"));
    EXPECT_EQ(find<QLabel>("polishModel")->text(), "Active model: my-model");
    auto* picker = find<DrawerMenuPicker>("polishStylePicker");
    EXPECT_EQ(pickerTitles(*picker),
              (QStringList{"Natural", "Professional", "Concise", "Academic", "Proofread", "Custom"}));

    const PolishConfig before = surface.configValue.ai.polish;
    find<GlimmetSwitch>("polishLongText")->click();
    settle();
    // Comparing the whole struct catches a control that writes back extra fields, such as the
    // clamped 1 over the stored 0.
    PolishConfig expected = before;
    expected.onlyShowForLongText = !before.onlyShowForLongText;
    EXPECT_EQ(surface.configValue.ai.polish, expected);
    EXPECT_EQ(surface.configValue.ai.polish.minCharacterCount, 0);
    // Looked up again, so the test does not rely on the earlier pointer outliving the config
    // change. Index 5 is "Custom", the last of the six titles.
    picker = find<DrawerMenuPicker>("polishStylePicker");
    picker->choose(5);
    EXPECT_EQ(surface.configValue.ai.polish.defaultStyle, PolishStyle::custom);
    find<GlimmetButton>("openPolishSettings")->click();
    EXPECT_EQ(surface.page, MainPage::ai);
}

}  // namespace
}  // namespace glimmet
