/*
 * Records keys at set times and consumes them again, checking that one record answers for one key
 * and lapses with age.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/SyntheticKeyLedger.h"

namespace glimmet {
namespace {

using std::chrono::milliseconds;

TEST(SyntheticKeyLedgerTest, APostedKeyIsOwnOnceAndOnlyForAShortWhile) {
    SyntheticKeyLedger ledger;
    const auto t0 = SyntheticKeyLedger::Clock::time_point{} + std::chrono::hours(1);
    ledger.record(37, t0);
    ledger.record(54, t0);
    ledger.record(54, t0);
    EXPECT_FALSE(ledger.consume(38, t0)) << "another key";
    EXPECT_TRUE(ledger.consume(54, t0 + milliseconds(5)));
    EXPECT_TRUE(ledger.consume(54, t0 + milliseconds(5)));
    EXPECT_FALSE(ledger.consume(54, t0 + milliseconds(5))) << "the same key typed again is the user's";
    // Key 37 was recorded and never consumed, so its age of 201 ms is what refuses it.
    EXPECT_FALSE(ledger.consume(37, t0 + milliseconds(201))) << "too late";
}

}  // namespace
}  // namespace glimmet
