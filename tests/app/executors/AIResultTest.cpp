/*
 * Pins down two rules for the text shown around an AI answer: which message a failed request
 * yields, and which language codes get Chinese texts. Both are plain function calls, with no
 * fixture or shared state.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/chat/AIChatError.h"
#include "app/chat/RequestCancelled.h"
#include "app/executors/AIResult.h"

namespace glimmet {
namespace {

TEST(AIResultTest, FailureMessagesNameTheCancellationTheErrorOrAnInvalidResponse) {
    const BilingualText cancelled{"已取消。", "Cancelled."};
    const std::exception_ptr cancellation = std::make_exception_ptr(RequestCancelled());
    EXPECT_EQ(aiFailureMessage(cancellation, true, cancelled), "已取消。");
    EXPECT_EQ(aiFailureMessage(cancellation, false, cancelled), "Cancelled.");
    const AIChatError empty = AIChatError::emptyInput();
    EXPECT_EQ(aiFailureMessage(std::make_exception_ptr(empty), false, cancelled), empty.description(false));
    // The standard exception's own text passes through unchanged, even though Chinese was asked
    // for.
    EXPECT_EQ(aiFailureMessage(std::make_exception_ptr(std::runtime_error("boom")), true, cancelled), "boom");
    EXPECT_EQ(aiFailureMessage(std::make_exception_ptr(42), true, cancelled),
              AIChatError::invalidResponse().description(true));
}

// Blanks around the code and its letter case don't matter, so " ZH_tw\n" counts as Chinese. A lone
// "z" is not enough, and a blank code falls back to Chinese.
TEST(AIResultTest, TextsAreChineseForZhCodesAndNoCode) {
    const struct {
        const char* language;
        bool chinese;
    } cases[] = {
        {"zh-Hans", true}, {" ZH_tw\n", true}, {"", true},   {"  ", true},
        {"en", false},     {"ja", false},      {"z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aiTextsInChinese(c.language), c.chinese) << c.language;
    }
}

}  // namespace
}  // namespace glimmet
