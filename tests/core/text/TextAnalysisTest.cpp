/*
 * Checks the record that holds the findings about a text: its shared empty instance and its JSON
 * form. A sample with its four optionals set is encoded, altered one key at a time and decoded
 * again. Optional keys may be absent or null, required ones may be neither, and a fault inside a
 * nested record or list fails the whole decode.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "core/text/TextAnalysis.h"

namespace glimmet {
namespace {

// The values are set by hand and need not agree with one another, since no analysis runs here;
// they only have to differ from the cleared state.
TextAnalysis fullAnalysis() {
    TextAnalysis a;
    a.characterCount = 12;
    a.lineCount = 1;
    a.trimmedText = "#FF000080 1+1";
    a.urls = {"https://example.com"};
    a.filePaths = {"/tmp/x"};
    a.singleWord = "word";
    a.isLikelyCommand = true;
    a.isDangerousCommand = true;
    a.dangerousCommandReason = "rm -rf";
    a.detectedColor = DetectedColor{"#FF000080", 255, 0, 0};
    a.mathResult = MathEvaluation{"1+1", "2", 2};
    a.detectedDomainsOrIPs = {"example.com", "10.0.0.1"};
    a.isPureURLOrPath = true;
    a.isPredominantlyChinese = true;
    return a;
}

TEST(TextAnalysisTest, EmptyIsBuiltOnceWithEverythingCleared) {
    const TextAnalysis& empty = TextAnalysis::empty();
    EXPECT_EQ(empty.characterCount, 0);
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_TRUE(empty.trimmedText.empty());
    EXPECT_FALSE(empty.isTruncatedForScanning);
    EXPECT_TRUE(empty.urls.empty() && empty.filePaths.empty() && empty.detectedDomainsOrIPs.empty());
    EXPECT_FALSE(empty.singleWord || empty.dangerousCommandReason || empty.detectedColor || empty.mathResult);
    EXPECT_FALSE(empty.isLikelyCommand || empty.isDangerousCommand || empty.isPureURLOrPath ||
                 empty.isPredominantlyChinese);
    EXPECT_EQ(TextAnalysis::maxScanCharacters, 51200);

    // Every thread sees the same instance.
    std::vector<const TextAnalysis*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes a slot of its own in a vector that is no longer resized, so no lock
        // is needed. The index is captured by value because the loop goes on changing it.
        threads.emplace_back([&seen, i] { seen[i] = &TextAnalysis::empty(); });
    }
    // Joining first makes the writes visible to this thread and keeps the captured vector alive
    // while it is in use.
    for (auto& t : threads) {
        t.join();
    }
    for (const auto* p : seen) {
        EXPECT_EQ(p, &empty);
    }
}

TEST(TextAnalysisTest, RoundTripsThroughJson) {
    const TextAnalysis full = fullAnalysis();
    TextAnalysis decoded;
    ASSERT_TRUE(decodeJson(encodeJson(full), decoded));
    EXPECT_EQ(decoded, full);

    const auto emptyJson = encodeJson(TextAnalysis::empty());
    for (const char* key : {"singleWord", "dangerousCommandReason", "detectedColor", "mathResult"}) {
        EXPECT_FALSE(emptyJson.contains(key)) << key;  // absent optionals are left out
    }
    // Eleven keys are the required ones, which ReadsStrictly erases in turn; with the four
    // optionals a full record has fifteen.
    EXPECT_EQ(emptyJson.size(), 11u);
    // The target still holds the full record, so equality with the empty one shows that absent
    // optionals are cleared and not kept.
    ASSERT_TRUE(decodeJson(emptyJson, decoded));
    EXPECT_EQ(decoded, TextAnalysis::empty());
}

TEST(TextAnalysisTest, ReadsStrictly) {
    const auto full = encodeJson(fullAnalysis());
    TextAnalysis decoded;
    for (const char* key : {"singleWord", "dangerousCommandReason", "detectedColor", "mathResult"}) {
        auto missing = full;
        missing.erase(key);
        EXPECT_TRUE(decodeJson(missing, decoded)) << key;
        auto null = full;
        null[key] = nullptr;
        EXPECT_TRUE(decodeJson(null, decoded)) << key;
        auto wrong = full;
        // A number fits none of the four optionals, and being optional does not excuse a wrong
        // type.
        wrong[key] = 7;
        EXPECT_FALSE(decodeJson(wrong, decoded)) << key;
    }
    for (const char* key : {"characterCount", "lineCount", "trimmedText", "isTruncatedForScanning", "urls",
                            "filePaths", "isLikelyCommand", "isDangerousCommand", "detectedDomainsOrIPs",
                            "isPureURLOrPath", "isPredominantlyChinese"}) {
        auto missing = full;
        missing.erase(key);
        EXPECT_FALSE(decodeJson(missing, decoded)) << key;
        auto null = full;
        null[key] = nullptr;
        EXPECT_FALSE(decodeJson(null, decoded)) << key;
    }
    // A nested record that fails fails the whole analysis.
    auto badColor = full;
    badColor["detectedColor"].erase("hex");
    EXPECT_FALSE(decodeJson(badColor, decoded));
    auto badMath = full;
    badMath["mathResult"].erase("numericValue");
    EXPECT_FALSE(decodeJson(badMath, decoded));
    auto badList = full;
    // One element of the wrong type is enough to refuse the list; it is not skipped.
    badList["urls"] = nlohmann::json::array({"a", 1});
    EXPECT_FALSE(decodeJson(badList, decoded));
    auto fraction = full;
    // A count with a fraction is refused, not cut down to 1.
    fraction["characterCount"] = 1.5;
    EXPECT_FALSE(decodeJson(fraction, decoded));
    // A failed decode leaves the target untouched.
    decoded = fullAnalysis();
    EXPECT_FALSE(decodeJson(nlohmann::json::object(), decoded));
    EXPECT_EQ(decoded, fullAnalysis());
}

}  // namespace
}  // namespace glimmet
