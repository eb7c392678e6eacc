#include "app/chat/TranslationError.h"

#include <utility>

namespace glimmet {

BilingualText TranslationError::localizedDescription(Kind kind, const BilingualText& payload) {
    switch (kind) {
        case Kind::missingAPIKey:
            return BilingualText{"尚未配置 ", "No "} + payload +
                   BilingualText{" API Key，请前往「设置 → 即时翻译」填写后重试。",
                                 " API key is set. Add it under Settings → Translate and try again."};
        case Kind::unsupportedLanguagePair:
            return payload.empty() ? BilingualText{"当前语言组合暂不支持翻译。",
                                                   "This language pair cannot be translated yet."}
                                   : payload;
        case Kind::apertiumUnavailable:
            return payload.empty()
                       ? BilingualText{"Apertium（本机）暂不可用，请确认已安装它的语言包。",
                                       "Apertium (on-device) is not available. Check that its language "
                                       "packs are installed."}
                       : payload;
        case Kind::networkError:
            return payload.empty()
                       ? BilingualText{"翻译网络请求失败，请检查网络连接。",
                                       "The translation request failed. Check your network "
                                       "connection."}
                       : BilingualText{"翻译网络请求失败：", "The translation request failed: "} + payload;
        case Kind::invalidResponse:
            return payload.empty() ? BilingualText{"翻译服务返回异常。",
                                                   "The translation service sent an unusable answer."}
                                   : payload;
        case Kind::emptyInput:
            return {"没有可翻译的文本。", "There is no text to translate."};
    }
    return {};
}

std::string TranslationError::errorDescription(Kind kind, const std::string& payload) {
    return localizedDescription(kind, BilingualText(payload)).chinese;
}

TranslationError::TranslationError(Kind kind, BilingualText payload, std::optional<BilingualText> logPayload)
    : UserFacingError(localizedDescription(kind, payload),
                      localizedDescription(kind, logPayload ? *logPayload : payload)),
      kind_(kind),
      payload_(std::move(payload)) {}

TranslationError TranslationError::missingAPIKey(BilingualText engineName) {
    return {Kind::missingAPIKey, std::move(engineName), std::nullopt};
}

TranslationError TranslationError::unsupportedLanguagePair(BilingualText detail) {
    return {Kind::unsupportedLanguagePair, std::move(detail), std::nullopt};
}

TranslationError TranslationError::apertiumUnavailable(BilingualText detail) {
    return {Kind::apertiumUnavailable, std::move(detail), std::nullopt};
}

TranslationError TranslationError::networkError(BilingualText detail,
                                                std::optional<BilingualText> logDetail) {
    return {Kind::networkError, std::move(detail), std::move(logDetail)};
}

TranslationError TranslationError::invalidResponse(BilingualText detail,
                                                   std::optional<BilingualText> logDetail) {
    return {Kind::invalidResponse, std::move(detail), std::move(logDetail)};
}

TranslationError TranslationError::emptyInput() {
    return {Kind::emptyInput, {}, std::nullopt};
}

TranslationError TranslationError::needingSettings() const {
    TranslationError marked = *this;
    marked.needsSettings_ = true;
    return marked;
}

}  // namespace glimmet
