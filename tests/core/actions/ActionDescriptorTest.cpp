/*
 * Checks what a descriptor fills in by itself when it is built, that equality notices a change in
 * a single field, and how the modifier hint goes to JSON and back. The last test covers the key
 * symbols shown as Linux key names, where an unknown text is passed through unchanged.
 */
#include <gtest/gtest.h>

#include "core/actions/ActionDescriptor.h"
#include "core/support/JsonFields.h"

namespace glimmet {
namespace {

using json::Json;

TEST(ActionDescriptorTest, FillsShortTitleIconAndTooltipOnlyWhenNotGiven) {
    struct Case {
        std::optional<std::string> shortTitle;
        std::optional<std::string> systemImage;
        std::string tooltip;
        std::string wantShortTitle;
        std::string wantImage;
        std::string wantTooltip;
    };
    // For the short title and the image, absent and empty differ: only absent ones are filled in,
    // from the title and the kind. The tooltip is a plain string, so an empty one counts as not
    // given and becomes the title.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", "Paste", "doc.on.clipboard", "Paste"},
        {std::nullopt, std::nullopt, " ", "Paste", "doc.on.clipboard", " "},  // blanks are a tooltip
        {"P", "clipboard", "Paste here", "P", "clipboard", "Paste here"},
        {"", "", "", "", "", "Paste"},  // given empty texts stay empty
    };
    for (const auto& c : cases) {
        const ActionDescriptor d("paste", ActionKind::paste, "Paste", c.shortTitle, c.systemImage, false,
                                 c.tooltip);
        EXPECT_EQ(d.shortTitle, c.wantShortTitle);
        EXPECT_EQ(d.systemImage, c.wantImage);
        EXPECT_EQ(d.tooltip, c.wantTooltip);
        EXPECT_EQ(d.title, "Paste");
        EXPECT_EQ(d.modifierHint, std::nullopt);
        EXPECT_EQ(d.payload, std::nullopt);
        EXPECT_FALSE(d.requiresConfirmation);
    }
}

TEST(ActionDescriptorTest, StoresTheRestAsGivenAndComparesEveryField) {
    const ActionModifierHint hint{"⌥", "Copy Link List"};
    const ActionDescriptor d("custom:42", ActionKind::custom, "Run", std::nullopt, std::nullopt, true, "tip",
                             hint, "42", true);
    EXPECT_EQ(d.id, "custom:42");
    EXPECT_EQ(d.kind, ActionKind::custom);
    // No image was given, so this is the one that belongs to the custom kind.
    EXPECT_EQ(d.systemImage, "bolt");
    EXPECT_TRUE(d.isPrimary);
    EXPECT_EQ(d.modifierHint, hint);
    EXPECT_EQ(d.payload, "42");
    EXPECT_TRUE(d.requiresConfirmation);

    // Each round starts again from an equal copy and changes one thing, so an inequality can only
    // come from that field. The last one changes a text inside the optional hint, which shows that
    // its contents are compared and not just its presence.
    ActionDescriptor other = d;
    EXPECT_EQ(other, d);
    other.requiresConfirmation = false;
    EXPECT_NE(other, d);
    other = d;
    other.payload.reset();
    EXPECT_NE(other, d);
    other = d;
    other.modifierHint->symbol = "⇧";
    EXPECT_NE(other, d);
}

TEST(ActionDescriptorTest, ModifierHintReadsOnlyCompleteObjects) {
    const ActionModifierHint hint{"⇧", "Paste as Plain Text"};
    EXPECT_EQ(json::decodeValue<ActionModifierHint>(json::encode(hint)), hint);
    // Unknown keys such as "extra" are ignored; only the two known ones have to be there.
    EXPECT_EQ(json::decodeValue<ActionModifierHint>(*json::parse(R"({"symbol":"⌥","label":"x","extra":1})")),
              (ActionModifierHint{"⌥", "x"}));

    // A missing key, a null, a number in place of a text and an array each give no hint at all,
    // never a half-filled one. All five texts are valid JSON, so the dereferenced parse succeeds
    // and only the decoding is tested.
    for (const char* text : {R"({"symbol":"⌥"})", R"({"label":"x"})", R"({"symbol":"⌥","label":null})",
                             R"({"symbol":1,"label":"x"})", R"(["⌥","x"])"}) {
        EXPECT_EQ(json::decodeValue<ActionModifierHint>(*json::parse(text)), std::nullopt) << text;
    }
}

TEST(ActionDescriptorTest, ModifierHintKeysReadAsLinuxKeyNames) {
    EXPECT_EQ(modifierKeyDisplayName("⇧"), "Shift");
    EXPECT_EQ(modifierKeyDisplayName("⌥"), "Alt");
    EXPECT_EQ(modifierKeyDisplayName("⌘"), "Ctrl");
    EXPECT_EQ(modifierKeyDisplayName("⌃"), "Super");
    EXPECT_EQ(modifierKeyDisplayName("Fn"), "Fn");
    EXPECT_EQ(modifierKeyDisplayName("⇧⌥"), "⇧⌥");  // only single keys are renamed
}

}  // namespace
}  // namespace glimmet
