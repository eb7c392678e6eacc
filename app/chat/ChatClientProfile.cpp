/*
 * Holds the fixed texts of the two chat clients and turns a neutral ChatFailure into the error
 * type of its profile. The description, throwing and exception_ptr methods all build that error
 * through makeError, so the wording stays with the error classes and a failure reads the same
 * whether it is shown, logged or thrown.
 */
#include "app/chat/ChatClientProfile.h"

#include "app/chat/AIChatError.h"
#include "app/chat/TranslationError.h"
#include "core/config/AIModelConfig.h"

namespace glimmet {
namespace {

// The fields are views of string literals, which live as long as the program. A text put together
// at run time could not be stored here.
constexpr ChatProfileTexts translationTexts{
    .defaultBaseURL = "https://api.openai.com/v1",  // the public OpenAI API
    .invalidBaseURL = {"OpenAI Base URL 格式无效，请检查「设置 → 即时翻译」。",
                       "The OpenAI Base URL is not valid. Check Settings → Translate."},
    .serverErrorPrefix = {"接口返回错误：", "The endpoint returned an error: "},
    .unparsableBodyLead = {"无法解析 OpenAI 兼容接口返回的数据（响应片段：",
                           "Could not read the answer of the OpenAI-compatible endpoint (it began: "},
    .unparsableBody = {"无法解析 OpenAI 兼容接口返回的数据。",
                       "Could not read the answer of the OpenAI-compatible endpoint."},
    .missingChoices = {"模型未返回有效 choices 字段。", "The model's answer has no usable choices field."},
    .missingText = {"模型未返回有效译文内容。", "The model returned no usable translation."},
};

constexpr ChatProfileTexts aiClientTexts{
    .defaultBaseURL = AIModelConfig::defaultBaseURL,
    .invalidBaseURL = {"AI 模型 Base URL 格式无效，请检查「设置 → AI 模型接口」。",
                       "The AI model Base URL is not valid. Check Settings → AI Model."},
    .serverErrorPrefix = {"AI 接口返回错误：", "The AI endpoint returned an error: "},
    .unparsableBodyLead = {"无法解析 AI 模型接口返回的数据（响应片段：",
                           "Could not read the answer of the AI model endpoint (it began: "},
    .unparsableBody = {"无法解析 AI 模型接口返回的数据。",
                       "Could not read the answer of the AI model endpoint."},
    .missingChoices = {"AI 模型未返回有效 choices 字段。",
                       "The AI model's answer has no usable choices field."},
    .missingText = {"AI 模型未返回有效文本内容。", "The AI model returned no usable text."},
};

// Error has to offer the static factories networkError and invalidResponse, both taking the detail
// and the optional log detail. A new failure kind needs its own branch, or it would come out as
// invalidResponse.
template <typename Error>
Error makeError(const ChatFailure& failure) {
    return failure.kind == ChatFailure::Kind::networkError
               ? Error::networkError(failure.detail, failure.logDetail)
               : Error::invalidResponse(failure.detail, failure.logDetail);
}

}  // namespace

// The returned reference is to a constant with static lifetime, so callers may keep it.
const ChatProfileTexts& chatProfileTexts(ChatClientProfile profile) {
    return profile == ChatClientProfile::translation ? translationTexts : aiClientTexts;
}

std::string ChatFailure::description() const {
    if (profile == ChatClientProfile::translation) {
        // The error is a temporary, and its text is copied into the returned string before it
        // goes.
        return makeError<TranslationError>(*this).what();
    }
    return makeError<AIChatError>(*this).what();
}

std::string ChatFailure::description(bool isChineseUI) const {
    if (profile == ChatClientProfile::translation) {
        return makeError<TranslationError>(*this).description(isChineseUI);
    }
    return makeError<AIChatError>(*this).description(isChineseUI);
}

std::string ChatFailure::logDescription() const {
    if (profile == ChatClientProfile::translation) {
        return makeError<TranslationError>(*this).logDescription();
    }
    return makeError<AIChatError>(*this).logDescription();
}

void ChatFailure::raise() const {
    if (profile == ChatClientProfile::translation) {
        // Thrown as the concrete type, so a handler for TranslationError catches it.
        throw makeError<TranslationError>(*this);
    }
    throw makeError<AIChatError>(*this);
}

// Gives the same error as raise() without throwing it to the caller, for code that passes a
// failure on and rethrows it later.
std::exception_ptr ChatFailure::exception() const {
    if (profile == ChatClientProfile::translation) {
        return std::make_exception_ptr(makeError<TranslationError>(*this));
    }
    return std::make_exception_ptr(makeError<AIChatError>(*this));
}

}  // namespace glimmet
