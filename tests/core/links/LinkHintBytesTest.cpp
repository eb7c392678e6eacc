#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "core/text/links/detail/LinkHintBytes.h"

namespace glimmet::URLMatcher {
namespace {

// The definition, one byte at a time.
bool setsAHint(unsigned char b, unsigned settled) {
    return b >= 0x80 || b == '.' || b == '/' || b == ':' ||
           ((settled & kSettledDigits) == 0 && b >= '0' && b <= '9') ||
           ((settled & kSettledLetterL) == 0 && (b == 'l' || b == 'L')) ||
           ((settled & kSettledAt) == 0 && b == '@');
}

TEST(LinkHintBytesTest, MarksEveryByteThatMaySetAHintAtEveryPlaceOfTheSixtyFour) {
    // Every byte value at every place of the block (among neighbours that set no hint, then among
    // random ones), under every combination of settled kinds.
    std::mt19937 random(69);
    for (unsigned settled = 0; settled < 8; ++settled) {
        for (int round = 0; round < 2; ++round) {
            for (int value = 0; value < 256; ++value) {
                for (int place = 0; place < 64; ++place) {
                    std::array<char, 64> block{};
                    for (char& b : block) {
                        b = round == 0 ? 'x' : static_cast<char>(random() & 0xFF);
                    }
                    block[static_cast<std::size_t>(place)] = static_cast<char>(value);
                    std::uint64_t expected = 0;
                    for (int k = 0; k < 64; ++k) {
                        if (setsAHint(static_cast<unsigned char>(block[static_cast<std::size_t>(k)]),
                                      settled)) {
                            expected |= std::uint64_t{1} << k;
                        }
                    }
                    ASSERT_EQ(linkHintByteMask(block.data(), settled), expected)
                        << "byte " << value << " at " << place << ", settled " << settled;
                }
            }
        }
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
