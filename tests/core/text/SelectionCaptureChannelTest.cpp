/*
 * Pins the text under which a capture channel is stored, in both directions. A table of text and
 * enumerator pairs is run through the raw-value lookup, its inverse and the JSON encoder, then
 * near misses must be refused by both readers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/support/JsonFields.h"
#include "core/text/SelectionCaptureChannel.h"

namespace glimmet {
namespace {

TEST(SelectionCaptureChannelTest, RoundTripsExactlyTheFourStoredTexts) {
    const std::pair<const char*, SelectionCaptureChannel> stored[] = {
        {"accessibility", SelectionCaptureChannel::accessibility},
        {"pasteboardFallback", SelectionCaptureChannel::copyFallback},
        {"emptyEditable", SelectionCaptureChannel::emptyEditable},
        {"manual", SelectionCaptureChannel::manual},
    };
    // Checked before the loop, so a fifth entry in allCases stops the test until the table has a
    // row for it.
    ASSERT_EQ(allCases<SelectionCaptureChannel>().size(), 4u);
    for (const auto& [text, channel] : stored) {
        EXPECT_EQ(fromRawValue<SelectionCaptureChannel>(text), channel) << text;
        EXPECT_EQ(rawValue(channel), text);
        EXPECT_EQ(json::encode(channel), text);
    }
    // Matching is exact: other capitals, a trailing blank or only the front part of a stored text
    // give no channel.
    for (const char* text : {"Manual", "", "manual ", "pasteboard", "ACCESSIBILITY"}) {
        EXPECT_EQ(fromRawValue<SelectionCaptureChannel>(text), std::nullopt) << text;
        EXPECT_FALSE(json::decodeValue<SelectionCaptureChannel>(nlohmann::json(text))) << text;
    }
    EXPECT_FALSE(json::decodeValue<SelectionCaptureChannel>(nlohmann::json(3)));
}

}  // namespace
}  // namespace glimmet
