#include "app/chat/TranslationError.h"

#include <utility>

namespace glimmet {

std::string TranslationError::errorDescription(Kind kind, const std::string& payload) {
    switch (kind) {
        case Kind::missingAPIKey:
            return "尚未配置 " + payload + " API Key，请前往「设置 → 即时翻译」填写后重试。";
        case Kind::unsupportedLanguagePair:
            return payload.empty() ? "当前语言组合暂不支持翻译。" : payload;
        case Kind::appleTranslationUnavailable:
            return payload.empty() ? "Apple 本地翻译暂不可用，请确认系统离线语言包已下载。" : payload;
        case Kind::networkError:
            return payload.empty() ? "翻译网络请求失败，请检查网络连接。" : "翻译网络请求失败：" + payload;
        case Kind::invalidResponse:
            return payload.empty() ? "翻译服务返回异常。" : payload;
        case Kind::emptyInput:
            return "没有可翻译的文本。";
    }
    return {};
}

TranslationError::TranslationError(Kind kind, std::string payload, std::optional<std::string> logPayload)
    : UserFacingError(errorDescription(kind, payload),
                      errorDescription(kind, logPayload ? *logPayload : payload)),
      kind_(kind),
      payload_(std::move(payload)) {}

TranslationError TranslationError::missingAPIKey(std::string engineName) {
    return {Kind::missingAPIKey, std::move(engineName), std::nullopt};
}

TranslationError TranslationError::unsupportedLanguagePair(std::string detail) {
    return {Kind::unsupportedLanguagePair, std::move(detail), std::nullopt};
}

TranslationError TranslationError::appleTranslationUnavailable(std::string detail) {
    return {Kind::appleTranslationUnavailable, std::move(detail), std::nullopt};
}

TranslationError TranslationError::networkError(std::string detail, std::optional<std::string> logDetail) {
    return {Kind::networkError, std::move(detail), std::move(logDetail)};
}

TranslationError TranslationError::invalidResponse(std::string detail, std::optional<std::string> logDetail) {
    return {Kind::invalidResponse, std::move(detail), std::move(logDetail)};
}

TranslationError TranslationError::emptyInput() {
    return {Kind::emptyInput, {}, std::nullopt};
}

}  // namespace glimmet
