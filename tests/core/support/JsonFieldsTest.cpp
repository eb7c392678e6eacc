#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/support/JsonFields.h"

namespace glimmet {
namespace {

using json::Json;

TEST(JsonFieldsTest, TellsMissingNullAndWrongTypeApart) {
    const Json object =
        *json::parse(R"({"n": 3, "z": null, "s": "x", "f": 20.5, "w": 20.0, "big": 4294967296})");
    json::ObjectReader reader(object);
    EXPECT_EQ(reader.status("n"), json::FieldStatus::present);
    EXPECT_EQ(reader.status("z"), json::FieldStatus::null);
    EXPECT_EQ(reader.status("q"), json::FieldStatus::missing);

    int n = 0;
    int lenientDefault = 7;
    std::optional<std::string> s;
    std::optional<int> absent = 1;
    reader.required("n", n)
        .lenient("z", lenientDefault)
        .lenient("q", lenientDefault)
        .optional("s", s)
        .optional("z", absent);
    EXPECT_TRUE(reader.ok()) << reader.failure();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(lenientDefault, 7);
    EXPECT_EQ(s, "x");
    EXPECT_EQ(absent, std::nullopt);

    struct Case {
        const char* key;
        bool lenient;
        bool ok;
    };
    const Case cases[] = {
        {"z", false, false},   // required null
        {"q", false, false},   // required missing
        {"s", true, false},    // wrong type is never lenient
        {"f", true, false},    // a fraction is no integer
        {"w", true, true},     // 20.0 is
        {"big", true, false},  // out of range for int
    };
    for (const auto& c : cases) {
        json::ObjectReader r(object);
        int value = 0;
        c.lenient ? r.lenient(c.key, value) : r.required(c.key, value);
        EXPECT_EQ(r.ok(), c.ok) << c.key;
    }
    EXPECT_FALSE(json::ObjectReader(Json::array()).ok());
}

// The largest 64-bit integers round up to 2^63 / 2^64 as doubles; those must not be taken as fitting.
TEST(JsonFieldsTest, SixtyFourBitIntegersFromFloatsStayInRange) {
    struct Case {
        const char* text;
        bool int64Ok;
        bool uint64Ok;
    };
    const Case cases[] = {
        {"9007199254740992.0", true, true},
        {"9223372036854775808.0", false, true},
        {"-9223372036854775808.0", true, false},
        {"18446744073709551616.0", false, false},
    };
    for (const auto& c : cases) {
        const Json value = *json::parse(c.text);
        EXPECT_EQ(json::decodeValue<std::int64_t>(value).has_value(), c.int64Ok) << c.text;
        EXPECT_EQ(json::decodeValue<std::uint64_t>(value).has_value(), c.uint64Ok) << c.text;
    }
    EXPECT_EQ(json::decodeValue<std::int64_t>(*json::parse("-9223372036854775808.0")),
              std::numeric_limits<std::int64_t>::min());
}

TEST(JsonFieldsTest, WritesSortedPrettyTextWithoutNulls) {
    json::ObjectWriter writer;
    writer.set("b", 1).set("a", std::string("x/y")).set("c", std::optional<int>{}).set("d", Date{1.5});
    const std::string text = json::dumpPretty(writer.take());
    EXPECT_EQ(text, "{\n  \"a\": \"x/y\",\n  \"b\": 1,\n  \"d\": 1.5\n}");
    EXPECT_EQ(json::parse("{bad"), std::nullopt);
}

TEST(JsonFieldsTest, DecodesListsAndMapsWhole) {
    EXPECT_EQ(json::decodeValue<std::vector<std::string>>(*json::parse(R"(["a","b"])")),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(json::decodeValue<std::vector<std::string>>(*json::parse(R"(["a",1])")), std::nullopt);
    EXPECT_EQ((json::decodeValue<std::map<std::string, int>>(*json::parse(R"({"k":1})"))),
              (std::map<std::string, int>{{"k", 1}}));
}

}  // namespace
}  // namespace glimmet
