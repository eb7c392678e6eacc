/*
 * Builds the errors of the AI chat client, each with a text for the user and one for the log in
 * both interface languages. The factories choose the kind and prepare the detail, the private
 * constructor passes both through localizedDescription, and the base class receives the two
 * finished texts.
 */
#include "app/chat/AIChatError.h"

#include <utility>

namespace glimmet {

// The kinds treat the detail differently. With the detail "timeout", networkError reads "The AI
// request failed: timeout", while invalidResponse shows just "timeout"; an empty detail gives
// either kind its general advice. emptyInput and missingAPIKey ignore the detail.
BilingualText AIChatError::localizedDescription(Kind kind, const BilingualText& detail) {
    switch (kind) {
        case Kind::networkError:
            return detail.empty() ? BilingualText{"AI 网络请求失败，请检查网络连接或接口配置。",
                                                  "The AI request failed. Check your network connection "
                                                  "and the endpoint settings."}
                                  : BilingualText{"AI 网络请求失败：", "The AI request failed: "} + detail;
        case Kind::invalidResponse:
            return detail.empty() ? BilingualText{"AI 模型服务返回异常，请检查「设置 → AI 模型接口」配置。",
                                                  "The AI model service sent an unusable answer. Check "
                                                  "Settings → AI Model."}
                                  : detail;
        case Kind::emptyInput:
            return {"没有可处理的文本。", "There is no text to work on."};
        case Kind::missingAPIKey:
            return {
                "尚未配置 AI 模型 API Key，请前往「设置 → AI 模型接口」或在「AI 助手」中填写并保存 API "
                "Key（也可勾选复用即时翻译配置）。",
                "No AI model API key is set. Add and save one under Settings → AI Model or on the AI "
                "Assistant page (or reuse the Translate settings)."};
        case Kind::keyForOtherAddress:
            // The detail stands between two fixed sentences, so the blanks that separate them in
            // English are part of the pieces: the detail and the closing sentence each begin with
            // one.
            return BilingualText{
                       "已保存的 API Key 属于另一个地址，没有发往当前的 AI 模型接口地址，文本也没有发出。",
                       "The stored API key belongs to another address: neither it nor the text "
                       "was sent to the AI model endpoint now set."} +
                   detail +
                   BilingualText{
                       "若信任这个地址，请在「AI 助手」页面点「为此地址使用已存的 Key」，或在那里重新保存 "
                       "Key。",
                       " If you trust this address, click \"Use the Stored Key Here\" on the AI "
                       "Assistant page, or save the key again there."};
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

std::string AIChatError::errorDescription(Kind kind, const std::string& detail) {
    return localizedDescription(kind, BilingualText(detail)).chinese;
}

// The base class is initialised before the members, so both texts are built from the detail before
// it is moved into detail_. Without a log detail the log text equals the user text.
AIChatError::AIChatError(Kind kind, BilingualText detail, std::optional<BilingualText> logDetail)
    : UserFacingError(localizedDescription(kind, detail),
                      localizedDescription(kind, logDetail ? *logDetail : detail)),
      kind_(kind),
      detail_(std::move(detail)) {}

AIChatError AIChatError::networkError(BilingualText detail, std::optional<BilingualText> logDetail) {
    return {Kind::networkError, std::move(detail), std::move(logDetail)};
}

AIChatError AIChatError::invalidResponse(BilingualText detail, std::optional<BilingualText> logDetail) {
    return {Kind::invalidResponse, std::move(detail), std::move(logDetail)};
}

AIChatError AIChatError::emptyInput() {
    return {Kind::emptyInput, {}, std::nullopt};
}

AIChatError AIChatError::missingAPIKey() {
    return {Kind::missingAPIKey, {}, std::nullopt};
}

AIChatError AIChatError::keyForOtherAddress(const std::string& keyOrigin, const std::string& address) {
    // An empty origin is shown as "?" so that the sentence still names an owner.
    const std::string held = keyOrigin.empty() ? std::string("?") : keyOrigin;
    return {Kind::keyForOtherAddress,
            BilingualText{"（Key 属于 " + held + "，当前地址为 " + address + "）",
                          " (The key belongs to " + held + "; the address now set is " + address + ".)"},
            std::nullopt};
}

}  // namespace glimmet
