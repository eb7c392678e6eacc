/*
 * Checks what a clipboard item with several representations offers to X11 programs that paste it.
 * One item holding text and HTML serves both tests: the first compares the list of targets, order
 * included, and the second asks for single targets and compares the type and the bytes of the
 * answer. An item without text must offer no text target and answer none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/platform/linux/X11SelectionContent.h"

namespace glimmet {
namespace {

const ClipboardItem textAndHtml = {{"text/plain;charset=utf-8", "café ✓"}, {"text/html", "<b>café</b>"}};

TEST(X11SelectionContentTest, OffersTheTextTargetsOnlyForAnItemWithText) {
    EXPECT_EQ(X11SelectionContent(textAndHtml).targets(),
              (std::vector<std::string>{"UTF8_STRING", "TEXT", "STRING", "text/plain",
                                        "text/plain;charset=utf-8", "text/html"}));
    const ClipboardItem htmlOnly = {{"text/html", "<i>x</i>"}};
    EXPECT_EQ(X11SelectionContent(htmlOnly).targets(), (std::vector<std::string>{"text/html"}));
    EXPECT_FALSE(X11SelectionContent(htmlOnly).data("UTF8_STRING"));
}

TEST(X11SelectionContentTest, EachTargetGivesItsBytesAsItsType) {
    struct Case {
        const char* target;
        std::optional<std::pair<std::string, std::string>> expected;  // type, bytes
    };
    // For STRING, "é" becomes the single byte E9, and "✓", three bytes long in UTF-8, becomes one
    // '?': characters are replaced, not bytes.
    const Case cases[] = {
        {"UTF8_STRING", {{"UTF8_STRING", "café ✓"}}},
        {"TEXT", {{"UTF8_STRING", "café ✓"}}},  // answered as UTF-8
        {"text/plain", {{"text/plain", "café ✓"}}},
        {"STRING", {{"STRING", "caf\xe9 ?"}}},  // Latin-1; one '?' for what it cannot hold
        {"text/html", {{"text/html", "<b>café</b>"}}},
        {"text/plain;charset=utf-8", {{"text/plain;charset=utf-8", "café ✓"}}},
        {"image/png", std::nullopt},
        {"", std::nullopt},
    };
    const X11SelectionContent content(textAndHtml);
    for (const Case& c : cases) {
        const auto data = content.data(c.target);
        // Stops here on a mismatch, so that an expected value is there whenever the block below
        // reads it.
        ASSERT_EQ(data.has_value(), c.expected.has_value()) << c.target;
        if (data) {
            EXPECT_EQ(data->type, c.expected->first) << c.target;
            EXPECT_EQ(std::string(data->bytes()), c.expected->second) << c.target;
        }
    }
}

}  // namespace
}  // namespace glimmet
