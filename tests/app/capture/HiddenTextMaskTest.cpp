#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/capture/HiddenTextMask.h"

namespace glimmet {
namespace {

ClipboardSelectionText primaryHolding(std::optional<std::string> text) {
    ClipboardSelectionText read;
    read.text = std::move(text);
    read.holdsText = read.text && !read.text->empty();
    return read;
}

// What a hidden entry puts into PRIMARY against the words the bus showed for it.
TEST(HiddenTextMaskTest, PrimaryMasksTheBusTextOnlyWithOneMaskForEachOfItsCharacters) {
    struct Case {
        const char* name;
        std::optional<std::string> primary;
        std::string busText;
        bool masks;
    };
    const Case cases[] = {
        {"GTK's black circles", "\u25CF\u25CF\u25CF\u25CF", "abcd", true},
        {"bullets", "\u2022\u2022\u2022", "abc", true},
        {"Qt's asterisks", "****", "abcd", true},
        {"the asterisk operator", "\u2217\u2217", "ab", true},
        // Characters, not bytes: each of the accented letters is one mask.
        {"one mask a character", "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF", "p\u00E4ssw\u00F6rd",
         true},
        {"fewer masks than characters", "\u25CF\u25CF\u25CF", "abcd", false},
        {"more masks than characters", "\u25CF\u25CF\u25CF\u25CF\u25CF", "abcd", false},
        {"a letter among the masks", "\u25CFa\u25CF", "abc", false},
        // A selection of asterisks in a plain field holds the same asterisks in PRIMARY.
        {"the text itself", "***", "***", false},
        {"the same words", "abcd", "abcd", false},
        {"nothing in PRIMARY", std::nullopt, "abcd", false},
        {"an empty PRIMARY", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HiddenTextMask::masksText(primaryHolding(c.primary), c.busText), c.masks);
    }
}

// Whatever road a text came by, one mask character repeated is a hidden field's.
TEST(HiddenTextMaskTest, OnlyOneMaskCharacterRepeatedIsAMask) {
    struct Case {
        const char* text;
        bool maskOnly;
    };
    const Case cases[] = {
        {"\u25CF", true},
        {"\u25CF\u25CF\u25CF", true},
        {"\u2022\u2022", true},
        {"\u2731\u2731", true},
        {"\u273A\u273A", true},
        {"***", true},
        {"\u2217\u2217\u2217", true},
        {"", false},
        {"\u25CF\u2022", false},
        {"**a", false},
        {"a**", false},
        {"password", false},
        {"** **", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HiddenTextMask::isMaskOnly(c.text), c.maskOnly);
    }
}

}  // namespace
}  // namespace glimmet
