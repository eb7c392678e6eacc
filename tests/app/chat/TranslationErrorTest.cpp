/*
 * Pins the texts of TranslationError and the equality of the translation value types. An error is
 * built by a factory for its kind with an optional payload, which is either one text or a Chinese
 * and English pair. From these come the Chinese what(), a description in either language and a
 * separate form for the log. The value types must compare unequal as soon as one field differs.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/chat/TranslationError.h"
#include "app/chat/TranslationOutput.h"
#include "app/translation/TranslationRequest.h"

namespace glimmet {
namespace {

// The English interface gets every case in English; a bilingual payload follows the language, a
// plain one (a server's text) reads the same in both.
TEST(TranslationErrorTest, DescriptionInTheInterfaceLanguage) {
    struct Case {
        TranslationError error;
        const char* english;
    };
    const Case cases[] = {
        {TranslationError::missingAPIKey(BilingualText{"OpenAI 兼容", "OpenAI-compatible"}),
         "No OpenAI-compatible API key is set. Add it under Settings → Translate and try again."},
        {TranslationError::missingAPIKey("DeepL"),
         "No DeepL API key is set. Add it under Settings → Translate and try again."},
        {TranslationError::unsupportedLanguagePair(), "This language pair cannot be translated yet."},
        {TranslationError::apertiumUnavailable(),
         "Apertium (on-device) is not available. Check that its language packs are installed."},
        {TranslationError::networkError(), "The translation request failed. Check your network connection."},
        {TranslationError::networkError(BilingualText{"断开", "cut off"}),
         "The translation request failed: cut off"},
        {TranslationError::invalidResponse(), "The translation service sent an unusable answer."},
        {TranslationError::invalidResponse("server says no"), "server says no"},
        {TranslationError::emptyInput(), "There is no text to translate."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(false), c.english);
        // The Chinese description and what() have to agree, so code that only sees a
        // std::exception shows the same text.
        EXPECT_EQ(c.error.description(true), c.error.what());
    }
    const TranslationError keyless =
        TranslationError::missingAPIKey(BilingualText{"OpenAI 兼容", "OpenAI-compatible"});
    EXPECT_EQ(std::string(keyless.what()),
              "尚未配置 OpenAI 兼容 API Key，请前往「设置 → 即时翻译」填写后重试。");
    // For a bilingual payload, payload() gives the Chinese half, matching what().
    EXPECT_EQ(keyless.payload(), "OpenAI 兼容");
}

TEST(TranslationErrorTest, DescriptionPerCase) {
    struct Case {
        TranslationError error;
        const char* expected;
    };
    // The payload is used differently by kind: a missing key puts it inside the sentence, a
    // network error appends it after a colon, and the others show it in place of the standard
    // text. A single space still counts as a payload, so the network error ends in the colon and
    // that space.
    const Case cases[] = {
        {TranslationError::missingAPIKey("DeepL"),
         "尚未配置 DeepL API Key，请前往「设置 → 即时翻译」填写后重试。"},
        {TranslationError::missingAPIKey("OpenAI 兼容"),
         "尚未配置 OpenAI 兼容 API Key，请前往「设置 → 即时翻译」填写后重试。"},
        {TranslationError::missingAPIKey(""), "尚未配置  API Key，请前往「设置 → 即时翻译」填写后重试。"},
        {TranslationError::unsupportedLanguagePair(), "当前语言组合暂不支持翻译。"},
        {TranslationError::unsupportedLanguagePair("不支持 xx"), "不支持 xx"},
        {TranslationError::apertiumUnavailable(), "Apertium（本机）暂不可用，请确认已安装它的语言包。"},
        {TranslationError::apertiumUnavailable("超时"), "超时"},
        {TranslationError::networkError(), "翻译网络请求失败，请检查网络连接。"},
        {TranslationError::networkError(" "), "翻译网络请求失败： "},
        {TranslationError::networkError("断开"), "翻译网络请求失败：断开"},
        {TranslationError::invalidResponse(), "翻译服务返回异常。"},
        {TranslationError::invalidResponse("坏了"), "坏了"},
        {TranslationError::emptyInput(), "没有可翻译的文本。"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.error.what(), c.expected);
        EXPECT_EQ(c.error.logDescription(), c.expected);
        // Kind and payload alone must be enough to rebuild the text, including for errors created
        // without a payload.
        EXPECT_EQ(TranslationError::errorDescription(c.error.kind(), c.error.payload()), c.expected);
    }
}

TEST(TranslationErrorTest, LogFormLeavesServerTextOut) {
    // The second argument replaces the text for the log only. what() and payload() still carry the
    // server's words, so a caller that writes to the log has to use logDescription().
    const TranslationError error =
        TranslationError::invalidResponse("接口返回错误：echo", "接口返回错误：[4]");
    EXPECT_STREQ(error.what(), "接口返回错误：echo");
    EXPECT_EQ(error.logDescription(), "接口返回错误：[4]");
    EXPECT_EQ(error.payload(), "接口返回错误：echo");
}

TEST(TranslationErrorTest, OutputEqualityCountsTheCacheFlag) {
    const TranslationOutput fromEngine{"你好", "en", "zh-Hans", "gpt-4o-mini", false};
    // withCacheHit returns a changed copy and leaves fromEngine as it was, which the comparisons
    // below rely on.
    const TranslationOutput cached = fromEngine.withCacheHit(true);
    EXPECT_NE(cached, fromEngine);
    EXPECT_TRUE(cached.cacheHit);
    EXPECT_EQ(cached.withCacheHit(false), fromEngine);

    // An unset source language and the code "auto" are different values, so the two requests are
    // not equal.
    TranslationRequest undetected{"hello", std::nullopt, "zh-Hans", TranslateConfig{}};
    TranslationRequest detected = undetected;
    detected.sourceLanguageCode = "auto";
    EXPECT_NE(undetected, detected);
    // Resetting the copy first makes the flipped config flag the only difference, which proves
    // that equality reaches into the nested config.
    detected = undetected;
    detected.config.deepLUseFreeAPI = !detected.config.deepLUseFreeAPI;
    EXPECT_NE(undetected, detected);
}

}  // namespace
}  // namespace glimmet
