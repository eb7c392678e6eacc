/*
 * Checks the text form of Uuid and the conversions of Date, which counts seconds from the start of
 * 2001 in UTC. Random ids are tested only for properties that hold on every run.
 */
#include <gtest/gtest.h>

#include "core/support/Date.h"
#include "core/support/Uuid.h"

namespace glimmet {
namespace {

TEST(UuidTest, RoundTripsItsUpperCaseText) {
    const Uuid id = Uuid::random();
    const std::string text = id.toString();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 follows 8 + 1 + 4 + 1 characters and opens the third group, where a random UUID
    // carries its version, 4.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Uuid::fromString(text), id);
    EXPECT_NE(Uuid::random(), id);

    const auto lower = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* bad :
         {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8--36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_EQ(Uuid::fromString(bad), std::nullopt) << bad;
    }
}

TEST(DateTest, CountsFromTheReferenceDate) {
    EXPECT_EQ(Date{0}.iso8601WithMilliseconds(), "2001-01-01T00:00:00.000Z");
    EXPECT_EQ(Date::fromUnixSeconds(0).iso8601WithMilliseconds(), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(Date{86400.5}.iso8601WithMilliseconds(), "2001-01-02T00:00:00.500Z");
    // A time before the reference date borrows from the day and year instead of printing a
    // negative fraction.
    EXPECT_EQ(Date{-0.001}.iso8601WithMilliseconds(), "2000-12-31T23:59:59.999Z");
    // 978307200 seconds lie between the 1970 and 2001 epochs.
    EXPECT_DOUBLE_EQ(Date{10}.unixSeconds(), 978307210.0);
}

}  // namespace
}  // namespace glimmet
