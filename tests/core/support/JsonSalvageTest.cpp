#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/support/JsonFields.h"
#include "core/support/JsonSalvage.h"

namespace glimmet::json {
namespace {

using Path = std::vector<std::string>;

// A key given twice is named by its path wherever it stands; the object keeps the last.
TEST(JsonSalvageTest, AParseNamesEveryKeyGivenTwice) {
    std::vector<std::string> twice;
    const auto parsed = parse(
        R"({"a":1,"a":2,"b":{"c":1,"d":{"c":0},"c":3},"l":[0,{"e":1,"e":4}],"z":{"a":1}})", 512, &twice);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(twice, (std::vector<std::string>{"a", "b.c", "l[1].e"}));
    EXPECT_EQ((*parsed)["a"], 2);
    EXPECT_EQ((*parsed)["b"]["c"], 3);
    EXPECT_EQ((*parsed)["l"][1]["e"], 4);
    twice.clear();
    EXPECT_TRUE(parse(R"({"a":{"b":1},"c":{"b":2}})", 512, &twice).has_value());
    EXPECT_TRUE(twice.empty()) << "the same key in two objects is no repetition";
}

TEST(JsonSalvageTest, LeavesOutOnlyTheMembersThatDoNotRead) {
    struct Case {
        std::string name;
        std::string text;
        Json object;
        std::vector<Path> unreadable;
        std::vector<std::string> twice = {};
    };
    const std::string deep = std::string(20, '[') + std::string(20, ']');
    const std::vector<Case> cases{
        {"bytes that are no UTF-8", "{\"a\":\"\xff\",\"b\":1}", Json{{"a", nullptr}, {"b", 1}}, {{"a"}}},
        {"too deep", "{\"a\":" + deep + ",\"b\":[1]}", Json{{"a", nullptr}, {"b", {1}}}, {{"a"}}},
        {"number out of range",
         R"({"a":{"x":1e999,"y":true},"b":2})",
         Json{{"a", {{"x", nullptr}, {"y", true}}}, {"b", 2}},
         {{"a", "x"}}},
        {"a bad escape", R"({"a":"\q","b":"\u0041"})", Json{{"a", nullptr}, {"b", "A"}}, {{"a"}}},
        {"a list is left out whole", "{\"l\":[1,\"\xff\"],\"b\":1}", Json{{"l", nullptr}, {"b", 1}}, {{"l"}}},
        {"a key that is no UTF-8",
         "{\"k\xff\":1,\"b\":1}",
         Json{{"k\xEF\xBF\xBD", nullptr}, {"b", 1}},
         {{"k\xEF\xBF\xBD"}}},
        {"the last of a key given twice stands",
         "{\"a\":\"\xff\",\"a\":{\"c\":1},\"b\":{\"c\":1,\"c\":2}}",
         Json{{"a", {{"c", 1}}}, {"b", {{"c", 2}}}},
         {},
         {"a", "b.c"}},
        {"empty", " { } ", Json::object(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto salvaged = salvageObject(c.text, 10);
        ASSERT_TRUE(salvaged.has_value());
        EXPECT_EQ(salvaged->object, c.object);
        EXPECT_EQ(salvaged->unreadableMembers, c.unreadable);
        EXPECT_EQ(salvaged->duplicateKeys, c.twice);
    }
}

TEST(JsonSalvageTest, LevelsBelowTheLastAreLeftOutWhole) {
    std::string text = "\"\xff\"";
    for (std::size_t level = 0; level < salvageLevels + 2; ++level) {
        text = "{\"k\":" + text + ",\"ok\":1}";
    }
    const auto salvaged = salvageObject(text, 512);
    ASSERT_TRUE(salvaged.has_value());
    EXPECT_EQ(salvaged->unreadableMembers, std::vector<Path>{Path(salvageLevels, "k")});
}

// What is no object in its structure is not salvaged; a hostile nesting is no danger to the stack.
TEST(JsonSalvageTest, TextsThatAreNoObjectGiveNothing) {
    const std::string texts[] = {
        "",
        "[1,2]",
        "\"\xff\"",
        "{\"a\":1",
        "{\"a\":1} x",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{\"a\":[1}",
        "{\"a\":\"unclosed}",
        "{\"a\":" + std::string(200000, '[') + "}",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(salvageObject(text, 512), std::nullopt) << text.substr(0, 40);
    }
    const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"b\":1}";
    const auto salvaged = salvageObject(deep, 512);
    ASSERT_TRUE(salvaged.has_value());
    EXPECT_EQ(salvaged->object, (Json{{"a", nullptr}, {"b", 1}}));
}

}  // namespace
}  // namespace glimmet::json
