/*
 * Pins the names and labels that go with each TextTransformKind value. The first two tests cover
 * the stored name, which has to survive the way to text or JSON and back and is matched strictly.
 * The last one compares labels for a sample of kinds, then walks through all of them to check that
 * no two share a title.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/actions/TextTransformKind.h"
#include "core/support/JsonFields.h"

namespace glimmet {
namespace {

using K = TextTransformKind;

TEST(TextTransformKindTest, ListsSixteenCasesByStoredName) {
    // The order matters as much as the spelling, since each name is compared with the case at the
    // same position.
    const char* const names[] = {"uppercase", "lowercase",        "titleCase",    "camelCase",
                                 "snakeCase", "kebabCase",        "prettyJSON",   "minifyJSON",
                                 "urlEncode", "urlDecode",        "base64Encode", "base64Decode",
                                 "trimLines", "deduplicateLines", "sortLines",    "singleLine"};
    // This has to stop the test on failure: the loop runs to the size of allCases and would read
    // past the end of names if there were more than sixteen.
    ASSERT_EQ(allCases<K>().size(), 16u);
    for (std::size_t i = 0; i < allCases<K>().size(); ++i) {
        const K kind = allCases<K>()[i];
        EXPECT_EQ(rawValue(kind), names[i]);
        EXPECT_EQ(id(kind), names[i]);
        EXPECT_EQ(fromRawValue<K>(names[i]), kind);
        EXPECT_EQ(json::decodeValue<K>(json::encode(kind)), kind);
        // The JSON form is the bare name as a string, so renaming a case would make values stored
        // earlier unreadable.
        EXPECT_EQ(json::encode(kind), nlohmann::json(names[i]));
    }
}

TEST(TextTransformKindTest, RefusesNamesThatAreNotCases) {
    // Matching is on the whole name and its exact case: a prefix such as upper, a different
    // capital as in prettyJson, or a blank at either end is enough to refuse it.
    for (const std::string name :
         {"", "Uppercase", "UPPERCASE", "prettyJson", "upper", " uppercase", "uppercase "}) {
        EXPECT_EQ(fromRawValue<K>(name), std::nullopt) << name;
    }
    // A value of the wrong JSON type gives an empty result, just like an unknown name, and not an
    // exception.
    EXPECT_EQ(json::decodeValue<K>(nlohmann::json(3)), std::nullopt);
}

TEST(TextTransformKindTest, HasBilingualTitlesChipsIconsAndKeywords) {
    struct Case {
        K kind;
        std::string chineseTitle;
        std::string englishTitle;
        std::string chineseChip;
        std::string englishChip;
        std::string icon;
    };
    // Titles and chips are separate texts: prettyJSON has a different Chinese wording in each,
    // while the chip of uppercase is the same in both languages.
    const Case cases[] = {
        {K::uppercase, "全部大写 (UPPER)", "UPPERCASE", "UPPER", "UPPER", "textformat"},
        {K::kebabCase, "短横线 (kebab-case)", "kebab-case", "kebab-case", "kebab-case", "textformat"},
        {K::prettyJSON, "JSON 格式化", "Pretty JSON", "JSON 美化", "Pretty JSON", "curlybraces"},
        {K::urlDecode, "URL 解码", "URL Decode", "URL 解码", "URL Dec", "link"},
        {K::base64Decode, "Base64 解码", "Base64 Decode", "Base64-", "Base64-", "number.square"},
        {K::trimLines, "清理多余空白", "Trim Lines", "去空白", "Trim", "line.3.horizontal.decrease"},
        {K::singleLine, "合并为单行", "Join to Single Line", "合单行", "Single Line",
         "line.3.horizontal.decrease"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.kind, true), c.chineseTitle);
        EXPECT_EQ(title(c.kind, false), c.englishTitle);
        EXPECT_EQ(compactChipLabel(c.kind, true), c.chineseChip);
        EXPECT_EQ(compactChipLabel(c.kind, false), c.englishChip);
        EXPECT_EQ(systemImage(c.kind), c.icon);
    }
    EXPECT_EQ(searchKeywords(K::snakeCase), "snake snakecase 下划线 蛇形 命名 case");
    EXPECT_EQ(searchKeywords(K::singleLine), "join single line flatten unwrap 合并 单行 换行");

    // Every kind is told apart by its titles and matched by its own name in the palette.
    std::set<std::string_view> english;
    // The sets hold views and not copies, so they rely on title returning text that outlives the
    // call.
    std::set<std::string_view> chinese;
    for (const K kind : allCases<K>()) {
        // insert reports false in second when the title is already there, which names the later
        // kind of a clashing pair. Each language has its own set, so a title may be the same in
        // both.
        EXPECT_TRUE(english.insert(title(kind, false)).second) << rawValue(kind);
        EXPECT_TRUE(chinese.insert(title(kind, true)).second) << rawValue(kind);
        EXPECT_FALSE(searchKeywords(kind).empty()) << rawValue(kind);
    }
}

}  // namespace
}  // namespace glimmet
