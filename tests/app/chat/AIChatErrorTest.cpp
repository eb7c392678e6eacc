/*
 * Pins the message and log texts of chat errors, and the equality of the output and configuration
 * values.
 */
#include <gtest/gtest.h>

#include "app/chat/AIChatError.h"
#include "app/chat/ChatCompletionOutput.h"
#include "app/chat/ResolvedAIConfig.h"

namespace glimmet {
namespace {

TEST(AIChatErrorTest, DescriptionPerCase) {
    struct Case {
        AIChatError error;
        const char* expected;
    };
    // A detail is appended to the network error's prefix but replaces the whole text of an invalid
    // response.
    const Case cases[] = {
        {AIChatError::networkError(), "AI 网络请求失败，请检查网络连接或接口配置。"},
        {AIChatError::networkError("timeout"), "AI 网络请求失败：timeout"},
        {AIChatError::invalidResponse(), "AI 模型服务返回异常，请检查「设置 → AI 模型接口」配置。"},
        {AIChatError::invalidResponse("细节"), "细节"},
        {AIChatError::emptyInput(), "没有可处理的文本。"},
        {AIChatError::missingAPIKey(),
         "尚未配置 AI 模型 API Key，请前往「设置 → AI 模型接口」或在「AI 助手」中填写并保存 API "
         "Key（也可勾选复用即时翻译配置）。"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.error.what(), c.expected);
        EXPECT_EQ(c.error.logDescription(), c.expected);
    }
    // The second argument takes the place of the first in the log text, so "echo" does not appear
    // there.
    EXPECT_EQ(AIChatError::networkError("echo", "[4]").logDescription(), "AI 网络请求失败：[4]");
}

TEST(AIChatErrorTest, ValuesCompareEveryField) {
    EXPECT_NE((ChatCompletionOutput{"hi", "a"}), (ChatCompletionOutput{"hi", "b"}));
    EXPECT_EQ((ChatCompletionOutput{"hi", "a"}), (ChatCompletionOutput{"hi", "a"}));

    const ResolvedAIConfig base{"https://api.example.com/v1", "m", "k", 0.3, 90, false, false, std::nullopt};
    ResolvedAIConfig other = base;
    EXPECT_EQ(other, base);
    // Each change starts from a fresh copy of base, so a failed inequality points to a single
    // field.
    other.isLocalOrLAN = true;
    EXPECT_NE(other, base);
    other = base;
    other.apiKey.reset();
    EXPECT_NE(other, base);
    other = base;
    other.keyHeldForOrigin = "https://api.example.com:443";
    EXPECT_NE(other, base);
}

}  // namespace
}  // namespace glimmet
