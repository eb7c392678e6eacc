/*
 * Checks the selection record in three respects: which rectangle it anchors on, when its text
 * counts as empty, and how it passes through JSON. One filled record serves as the sample for the
 * JSON tests, which encode it, damage one key at a time and decode again. Decoding must restore an
 * equal record, leave absent optionals out and refuse a required key that is missing or a known
 * key with an unusable value.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/SelectionContext.h"

namespace glimmet {
namespace {

// Fills the seven optional fields along with the required ones, so the JSON tests have a value
// under each key to compare, erase or replace.
SelectionContext fullContext() {
    SelectionContext c;
    // The parse result is dereferenced unchecked, so this literal must stay a valid UUID.
    c.id = *Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    c.text = " 1+1 ";
    c.isEditable = true;
    c.hasClipboardText = true;
    // A negative number makes the round trip cover the sign as well.
    c.sourcePID = -42;
    c.sourceBundleID = "org.example.editor";
    c.sourceAppName = "Editor";
    c.sourceWindowLayer = 3;
    c.browserDomain = "example.com";
    c.selectionRect = SelectionRect{1, 2, 3, 4};
    c.mouseLocation = SelectionRect{5, 6, 1, 1};
    c.captureChannel = SelectionCaptureChannel::copyFallback;
    c.captureLatencyMs = 12.5;
    c.analysis.characterCount = 5;
    c.analysis.lineCount = 1;
    c.analysis.trimmedText = "1+1";
    c.analysis.mathResult = MathEvaluation{"1+1", "2", 2};
    c.spellingSuggestions = {"a", "b"};
    c.hasDictionaryDefinition = true;
    // A quarter is exact in binary, so the tests can compare the number with plain equality.
    c.timestamp = Date{789.25};
    return c;
}

TEST(SelectionContextTest, AnchorsOnTheSelectionElseTheMouse) {
    SelectionContext c;
    EXPECT_EQ(c.effectiveAnchorRect(), std::nullopt);
    c.mouseLocation = SelectionRect{5, 6, 1, 1};
    EXPECT_EQ(c.effectiveAnchorRect(), c.mouseLocation);
    c.selectionRect = SelectionRect{1, 2, 3, 4};
    EXPECT_EQ(c.effectiveAnchorRect(), c.selectionRect);
    // With the mouse location gone the selection must still answer, so it does not depend on the
    // other rectangle.
    c.mouseLocation.reset();
    EXPECT_EQ(c.effectiveAnchorRect(), c.selectionRect);
}

TEST(SelectionContextTest, EmptySelectionIsWhitespaceAndLineBreaksOnly) {
    struct Case {
        std::string text;
        bool empty;
    };
    const Case cases[] = {
        {"", true},
        {" ", true},
        {"\n\t ", true},
        {"\xC2\xA0\xC2\xA0", true},          // no-break spaces
        {"\xE3\x80\x80\xE2\x80\xA8", true},  // ideographic space, line separator
        {"\xC2\x85\x0B\x0C\r", true},        // NEL, vertical tab, form feed, CR
        {"a", false},
        {" . ", false},
        {"\xE2\x80\x8B", false},  // zero-width space is not white space here
        {"\x85", false},          // a stray byte is not a line break
        {std::string(1, '\0'), false},
    };
    // Each case gets a new context, so only the text can decide the answer.
    for (const auto& c : cases) {
        SelectionContext context;
        context.text = c.text;
        EXPECT_EQ(context.isEmptySelection(), c.empty) << c.text;
    }
}

TEST(SelectionContextTest, RoundTripsThroughJson) {
    const SelectionContext full = fullContext();
    const auto encoded = encodeJson(full);
    EXPECT_EQ(encoded["id"], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(encoded["timestamp"], 789.25);
    EXPECT_EQ(encoded["captureChannel"], "pasteboardFallback");
    EXPECT_EQ(encoded["analysis"]["mathResult"]["formattedResult"], "2");
    SelectionContext decoded;
    ASSERT_TRUE(decodeJson(encoded, decoded));
    EXPECT_EQ(decoded, full);

    SelectionContext minimal;
    minimal.id = full.id;
    const auto minimalJson = encodeJson(minimal);
    for (const char* key : {"sourcePID", "sourceBundleID", "sourceAppName", "sourceWindowLayer",
                            "browserDomain", "selectionRect", "mouseLocation"}) {
        EXPECT_FALSE(minimalJson.contains(key)) << key;
    }
    // Ten keys are the required ones, the same ten that ReadsStrictly erases one by one; the seven
    // optionals above are absent.
    EXPECT_EQ(minimalJson.size(), 10u);
    // The target still holds the full record here, so equality with the minimal one also shows
    // that absent keys clear old optionals.
    ASSERT_TRUE(decodeJson(minimalJson, decoded));
    EXPECT_EQ(decoded, minimal);
}

TEST(SelectionContextTest, ReadsStrictly) {
    const auto full = encodeJson(fullContext());
    SelectionContext decoded;
    for (const char* key :
         {"id", "text", "isEditable", "hasClipboardText", "captureChannel", "captureLatencyMs", "analysis",
          "spellingSuggestions", "hasDictionaryDefinition", "timestamp"}) {
        auto missing = full;
        missing.erase(key);
        EXPECT_FALSE(decodeJson(missing, decoded)) << key;
    }
    struct Bad {
        const char* key;
        nlohmann::json value;
    };
    // The process number and the rectangle may be absent, but a value that is present and unusable
    // still fails the whole record.
    const Bad bad[] = {
        {"captureChannel", "Manual"},
        {"captureChannel", ""},
        {"id", "not-a-uuid"},
        {"timestamp", "2026-01-01T00:00:00Z"},
        {"sourcePID", 2147483648LL},  // beyond 32 bits
        {"sourcePID", "42"},
        {"selectionRect", nlohmann::json::object({{"x", 1}})},
        {"analysis", nlohmann::json::object()},
        {"spellingSuggestions", "a"},
    };
    for (const auto& b : bad) {
        // Starting from an intact copy leaves one fault per decode, so a refusal can be put down
        // to that key.
        auto wrong = full;
        wrong[b.key] = b.value;
        EXPECT_FALSE(decodeJson(wrong, decoded)) << b.key << " " << b.value.dump();
    }
    // Keys the record does not know are ignored.
    auto extra = full;
    extra["future"] = true;
    EXPECT_TRUE(decodeJson(extra, decoded));
    EXPECT_EQ(decoded, fullContext());
}

}  // namespace
}  // namespace glimmet
