#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text/links/detail/ByteBitmap.h"
#include "core/text/links/detail/LinkScanSupport.h"

namespace glimmet::URLMatcher {
namespace {

TEST(ByteBitmapTest, FindsWhatTheByteSearchFindsFromEveryPlaceAroundCoveredStretches) {
    // Texts of every length around the sixteen-byte steps and the sixty-four-bit words, with dots
    // sparse and dense, and covered stretches that start and end on and off the words' edges.
    std::mt19937 random(69);
    for (std::size_t length = 0; length < 200; ++length) {
        for (const int density : {2, 9, 60}) {
            std::string text(length, 'a');
            for (char& c : text) {
                if (static_cast<int>(random() % 100) < density) {
                    c = '.';
                }
            }
            ByteBitmap dots;
            dots.assign(text, '.');
            CoveredRanges covered;
            for (int k = static_cast<int>(random() % 4); k > 0 && length > 0; --k) {
                const auto start = static_cast<std::int64_t>(random() % length);
                covered.append({start, start + static_cast<std::int64_t>(random() % 70)});
            }
            for (std::int64_t from = -1; from <= static_cast<std::int64_t>(length) + 1; ++from) {
                ASSERT_EQ(dots.next(from), detail::findNext(text, from, '.')) << text << " from " << from;
                ASSERT_EQ(dots.nextUncovered(from, covered),
                          detail::findNextUncovered(text, from, '.', covered))
                    << text << " from " << from;
            }
        }
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
