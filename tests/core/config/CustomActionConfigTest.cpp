/*
 * Pins down the JSON reading rules of a custom action: a key that is absent or null takes a
 * default, while a present value of the wrong type or an unknown enumeration name fails the whole
 * read. A missing id is filled with a fresh UUID instead of a fixed default. The failure and
 * round-trip cases go through the shared helpers reads and roundTrips; the others decode directly
 * and compare fields.
 */
#include <gtest/gtest.h>

#include "RecordJsonCases.h"
#include "core/config/CustomActionConfig.h"
#include "core/support/Uuid.h"

namespace glimmet {
namespace {

using json::Json;

bool isUuidText(const std::string& text) {
    return text.size() == 36 && Uuid::fromString(text).has_value();
}

TEST(CustomActionConfigTest, MissingOrNullKeysTakeTheirDefaults) {
    // Both spellings of "nothing given" run through the same checks, so a null key must behave
    // exactly like an absent one.
    for (const char* text : {"{}",
                             R"({"id":null,"name":null,"iconName":null,"matchKind":null,"executionKind":null,
                                 "outputMode":null,"template":null,"enabled":null})"}) {
        const auto action = json::decodeValue<CustomActionConfig>(*json::parse(text));
        ASSERT_TRUE(action) << text;
        EXPECT_TRUE(isUuidText(action->id)) << action->id;
        EXPECT_EQ(action->name, "");
        EXPECT_EQ(action->iconName, "bolt.fill");
        EXPECT_EQ(action->matchKind, CustomActionMatchKind::any);
        EXPECT_EQ(action->executionKind, CustomActionExecutionKind::urlScheme);
        EXPECT_EQ(action->outputMode, CustomActionOutputMode::bubble);
        EXPECT_EQ(action->template_, "");
        EXPECT_TRUE(action->enabled);
    }
}

TEST(CustomActionConfigTest, AnIdlessActionGetsANewIdOnEveryRead) {
    // Both reads decode the same stored object, so the differing ids can only come from the
    // decoder. Code that needs a stable id must write the decoded action back.
    const Json stored = *json::parse(R"({"name":"Echo"})");
    const auto first = json::decodeValue<CustomActionConfig>(stored);
    const auto second = json::decodeValue<CustomActionConfig>(stored);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    // A stored id, even one that is not a UUID, is kept as it is.
    EXPECT_EQ(json::decodeValue<CustomActionConfig>(*json::parse(R"({"id":"my-action"})"))->id, "my-action");
}

TEST(CustomActionConfigTest, PresentValuesAreTakenAsTheyAre) {
    // The empty name and iconName stay empty: a default such as "bolt.fill" replaces only an
    // absent or null key. The extra key "later" is ignored and does not fail the read.
    const auto action = json::decodeValue<CustomActionConfig>(*json::parse(
        R"({"id":"x","name":"","iconName":"","matchKind":"domainOrIP","executionKind":"shell",
            "outputMode":"silent","template":"echo \"$GLIMMET_TEXT\"","enabled":false,"later":[1]})"));
    ASSERT_TRUE(action);
    EXPECT_EQ(*action, (CustomActionConfig{"x", "", "", CustomActionMatchKind::domainOrIP,
                                           CustomActionExecutionKind::shell, CustomActionOutputMode::silent,
                                           "echo \"$GLIMMET_TEXT\"", false}));
}

TEST(CustomActionConfigTest, WrongTypesAndUnknownNamesFail) {
    // Enumeration names must match exactly, so "URL" is refused, and no value is converted: 1 and
    // "yes" do not count as booleans. The last two cases are valid JSON but not objects.
    const char* cases[] = {
        R"({"id":7})",
        R"({"name":1})",
        R"({"iconName":true})",
        R"({"matchKind":"URL"})",
        R"({"matchKind":"auto"})",
        R"({"executionKind":"applescript"})",
        R"({"outputMode":0})",
        R"({"template":["a"]})",
        R"({"enabled":"yes"})",
        R"({"enabled":1})",
        R"([])",
        R"("action")",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(recordcases::reads<CustomActionConfig>(*json::parse(text))) << text;
    }
}

TEST(CustomActionConfigTest, WritesEveryKeyAndReadsBack) {
    const CustomActionConfig action{"4B1F3E2A-0000-4000-8000-000000000001",
                                    "Open in Tool",
                                    "hammer",
                                    CustomActionMatchKind::url,
                                    CustomActionExecutionKind::urlScheme,
                                    CustomActionOutputMode::copy,
                                    "tool://open?u={{text}}",
                                    true};
    const Json written = json::encode(action);
    // One key per field is written, including those that hold their default such as enabled;
    // adding a field means raising this count.
    EXPECT_EQ(written.size(), 8u);
    EXPECT_EQ(written.at("template"), "tool://open?u={{text}}");
    EXPECT_EQ(written.at("outputMode"), "copy");
    EXPECT_TRUE(recordcases::roundTrips(action));
}

}  // namespace
}  // namespace glimmet
