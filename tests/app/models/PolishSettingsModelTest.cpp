/*
 * Checks how the polish settings page turns its controls into stored configuration, and how little
 * it writes on the way. The model works on a fake surface that holds the configuration and logs
 * its calls, so a test can compare both the stored value and the number of writes. Switches and
 * the slider store at once, while the custom instruction goes through a draft that is saved after
 * a typing pause, on Return, on losing focus or on leaving the page. The surface's virtual
 * scheduler drives that pause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/models/PolishSettingsModel.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeControlSurface;

class PolishSettingsModelTest : public ::testing::Test {
  protected:
    PolishSettingsModelTest() {
        surface.configValue.language = "en";
        // The page is shown before each test body, with the language already set to English.
        model.appear();
    }
    const PolishConfig& stored() const { return surface.configValue.ai.polish; }
    // Counts the updates in the surface's call log. A test that changes the configuration through
    // updateConfig itself adds to this number too.
    int writes() const {
        return static_cast<int>(std::count(surface.calls.begin(), surface.calls.end(), "updateConfig"));
    }
    void pass(std::chrono::milliseconds time) { surface.virtualScheduler.advance(time); }
    // Keystrokes one by one, as the field reports them.
    void type(const std::string& text) {
        // Starts from the current draft, so a second call appends to it. Each character is one
        // edit and restarts the save pause.
        std::string shown = model.customPromptDraft();
        for (const char c : text) {
            shown += c;
            model.editCustomPrompt(shown);
        }
    }

    FakeControlSurface surface;
    // Built from the surface, so it has to be declared after it.
    PolishSettingsModel model{surface};
};

TEST_F(PolishSettingsModelTest, MinimumLengthWrites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Positions snap to the nearest multiple of 5 with halves going up, then are held to 5 through
    // 200: 12.4 gives 10, 12.5 gives 15 and 202.5 gives 200. NaN takes the lower end, so no
    // undefined conversion to an integer is reached.
    const struct {
        double position;
        std::int64_t stored;
    } cases[] = {
        {12.5, 15},   {12.4, 10}, {7.5, 10},    {17.49, 15}, {5, 5},          {2.5, 5},
        {2.4, 5},     {0, 5},     {-20, 5},     {nan, 5},    {-infinity, 5},  {100, 100},
        {197.5, 200}, {200, 200}, {202.5, 200}, {1e12, 200}, {infinity, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PolishSettingsModel::minimumLengthFor(c.position), c.stored) << c.position;
    }
    // Every slider position is stored as it comes.
    surface.configValue.ai.polish.minCharacterCount = 20;
    model.moveMinimumLengthSlider(33);
    EXPECT_EQ(stored().minCharacterCount, 35);
    // Both 33 and 37.4 snap to 35. The second equals what is stored, so it causes no write.
    model.moveMinimumLengthSlider(37.4);
    EXPECT_EQ(stored().minCharacterCount, 35);
    EXPECT_EQ(writes(), 1);
}

TEST_F(PolishSettingsModelTest, TheSliderHoldsTheStoredLengthToItsRangeAndTheTagDoesNot) {
    // The slider cannot show values outside its range, yet the tag tells the truth about them: a
    // stored 500 puts the slider at 200 and still reads "500 chars".
    const struct {
        std::int64_t stored;
        double position;
        const char* tag;
    } cases[] = {{3, 5, "3 chars"}, {20, 20, "20 chars"}, {500, 200, "500 chars"}, {-4, 5, "-4 chars"}};
    for (const auto& c : cases) {
        surface.configValue.ai.polish.minCharacterCount = c.stored;
        EXPECT_EQ(PolishSettingsModel::sliderPosition(c.stored), c.position);
        EXPECT_EQ(model.minimumLengthTag(), c.tag);
    }
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(model.minimumLengthTag(), "-4 字符");
}

TEST_F(PolishSettingsModelTest, TheCapsuleSwitchChangesOneEntryOrAppendsOne) {
    auto& order = surface.configValue.actionOrder;
    // Takes the polish entry out to reach the case of a configuration that does not list it.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [](const ActionPreference& p) { return p.id == ActionKind::polish; }),
                order.end());
    const std::size_t size = order.size();
    // A missing entry counts as shown, so switching it off has to append a disabled one; there is
    // nothing to change in place.
    EXPECT_TRUE(model.isShownInCapsule());
    model.setShownInCapsule(false);
    ASSERT_EQ(order.size(), size + 1);
    EXPECT_EQ(order.back(), (ActionPreference{ActionKind::polish, false}));
    EXPECT_FALSE(model.isShownInCapsule());
    model.setShownInCapsule(true);
    // The entry exists now and is changed where it stands, so the list does not grow a second
    // time.
    ASSERT_EQ(order.size(), size + 1);
    EXPECT_EQ(order.back(), (ActionPreference{ActionKind::polish, true}));
    // Already on, so the number of writes stays at two.
    model.setShownInCapsule(true);
    EXPECT_EQ(writes(), 2);
}

TEST_F(PolishSettingsModelTest, TheInstructionIsStored350msAfterTheLastKeystrokeTrimmed) {
    type("  warm tone  ");
    // One millisecond short of the pause. The next keystroke starts it afresh, so 698 ms after the
    // first text nothing is stored yet; one more millisecond completes 350 ms since the "!".
    pass(349ms);
    type("!");
    pass(349ms);
    EXPECT_EQ(stored().customPrompt, "");
    EXPECT_EQ(writes(), 0);
    pass(1ms);
    EXPECT_EQ(stored().customPrompt, "warm tone  !");
    // The field keeps what was typed.
    EXPECT_EQ(model.customPromptDraft(), "  warm tone  !");
    EXPECT_FALSE(model.isDraftSavePending());
    EXPECT_EQ(writes(), 1);
}

TEST_F(PolishSettingsModelTest, ReturnFocusLossAndLeavingStoreAtOnceAndOnlyOnce) {
    model.setCustomPromptFocused(true);
    type(" formal ");
    model.commitCustomPrompt();  // Return
    EXPECT_EQ(stored().customPrompt, "formal");
    // Return has already stored the text, so neither losing focus nor leaving the page has
    // anything left to save. The second that follows shows that no timer was left running either.
    model.setCustomPromptFocused(false);
    model.disappear();
    pass(1s);
    EXPECT_EQ(writes(), 1);

    model.appear();
    model.setCustomPromptFocused(true);
    // The draft was taken over again from the stored "formal", without its padding. That is why
    // the result has a single space before "more".
    type(" more");
    model.setCustomPromptFocused(false);
    EXPECT_EQ(stored().customPrompt, "formal more");
    pass(1s);
    EXPECT_EQ(writes(), 2);

    // Leaving the page before the pause ends stores the text; nothing follows later.
    model.appear();
    type("\n\t ");
    // Blank text trims to nothing, so leaving the page stores an empty instruction in place of
    // "formal more".
    model.editCustomPrompt(" \n ");
    model.disappear();
    EXPECT_EQ(stored().customPrompt, "");
    pass(1s);
    EXPECT_EQ(writes(), 3);
}

TEST_F(PolishSettingsModelTest, TheDraftFollowsTheSettingUnlessItsFieldHasFocus) {
    // Stands for a change made outside the page. With the field unfocused, the draft follows it at
    // once.
    surface.updateConfig([](AppConfig& c) { c.ai.polish.customPrompt = "imported"; });
    EXPECT_EQ(model.customPromptDraft(), "imported");
    model.setCustomPromptFocused(true);
    type(" typed");
    // The field has focus now, so a change from outside must not overwrite what the user is
    // typing.
    surface.updateConfig([](AppConfig& c) { c.ai.polish.customPrompt = "reset elsewhere"; });
    EXPECT_EQ(model.customPromptDraft(), "imported typed");
    // Focus leaving stores the typed text over the outside change.
    model.setCustomPromptFocused(false);
    EXPECT_EQ(stored().customPrompt, "imported typed");
}

TEST_F(PolishSettingsModelTest, TheInstructionEditorShowsForTheCustomStyleOrAStoredInstruction) {
    EXPECT_FALSE(model.isCustomPromptShown());
    std::vector<PolishStyle> handed;
    // Listens for the signal that passes a chosen style on to others; the choice itself is also
    // written to the configuration.
    QObject::connect(&model, &PolishSettingsModel::defaultStyleSelected,
                     [&handed](PolishStyle style) { handed.push_back(style); });
    model.selectDefaultStyle(PolishStyle::custom);
    EXPECT_EQ(stored().defaultStyle, PolishStyle::custom);
    EXPECT_TRUE(model.isCustomPromptShown());
    EXPECT_TRUE(model.isCustomPromptActive());

    model.setCustomPromptFocused(true);
    type("keep it short");
    pass(350ms);
    model.selectDefaultStyle(PolishStyle::professional);
    // The stored instruction keeps the editor visible under another style, but it no longer takes
    // effect there.
    EXPECT_TRUE(model.isCustomPromptShown());
    EXPECT_FALSE(model.isCustomPromptActive());
    // Clearing the field hides the editor only once the empty text is stored.
    model.editCustomPrompt("");
    // Visibility goes by the stored text, not the draft. Otherwise the editor would vanish under
    // the cursor as soon as the field was emptied.
    EXPECT_TRUE(model.isCustomPromptShown());
    pass(350ms);
    EXPECT_EQ(stored().customPrompt, "");
    EXPECT_FALSE(model.isCustomPromptShown());
    EXPECT_EQ(handed, (std::vector<PolishStyle>{PolishStyle::custom, PolishStyle::professional}));
}

TEST_F(PolishSettingsModelTest, SwitchesWriteTheirSettingAtOnce) {
    model.setShowInlineBubble(false);
    model.setAutoReplaceEditable(true);
    model.setPreserveLanguage(false);
    model.setOnlyShowForLongText(false);
    EXPECT_FALSE(stored().showInlineBubble);
    EXPECT_TRUE(stored().autoReplaceEditable);
    EXPECT_FALSE(stored().preserveLanguage);
    EXPECT_FALSE(stored().onlyShowForLongText);
    // The value is already false, so this fifth call writes nothing.
    model.setOnlyShowForLongText(false);
    EXPECT_EQ(writes(), 4);
}

TEST_F(PolishSettingsModelTest, EveryStyleHasASymbolAndASummaryInBothLanguages) {
    // Runs over the whole enumeration, so a new style without a symbol or without two distinct
    // summaries fails here.
    for (const PolishStyle style : allCases<PolishStyle>()) {
        EXPECT_FALSE(PolishSettingsModel::styleSymbol(style).empty());
        EXPECT_FALSE(PolishSettingsModel::styleSummary(style, true).empty());
        EXPECT_NE(PolishSettingsModel::styleSummary(style, true),
                  PolishSettingsModel::styleSummary(style, false));
    }
    EXPECT_EQ(PolishSettingsModel::styleSummary(PolishStyle::proofread, false),
              "Fixes typos, grammar & punctuation only");
}

}  // namespace
}  // namespace glimmet
