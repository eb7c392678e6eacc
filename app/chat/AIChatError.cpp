#include "app/chat/AIChatError.h"

#include <utility>

namespace glimmet {

std::string AIChatError::errorDescription(Kind kind, const std::string& detail) {
    switch (kind) {
        case Kind::networkError:
            return detail.empty() ? "AI 网络请求失败，请检查网络连接或接口配置。"
                                  : "AI 网络请求失败：" + detail;
        case Kind::invalidResponse:
            return detail.empty() ? "AI 模型服务返回异常，请检查「设置 → AI 模型接口」配置。" : detail;
        case Kind::emptyInput:
            return "没有可处理的文本。";
        case Kind::missingAPIKey:
            return "尚未配置 AI 模型 API Key，请前往「设置 → AI 模型接口」或在「AI 助手」中填写并保存 API "
                   "Key（也可勾选复用即时翻译配置）。";
    }
    return {};
}

AIChatError::AIChatError(Kind kind, std::string detail, std::optional<std::string> logDetail)
    : UserFacingError(errorDescription(kind, detail),
                      errorDescription(kind, logDetail ? *logDetail : detail)),
      kind_(kind),
      detail_(std::move(detail)) {}

AIChatError AIChatError::networkError(std::string detail, std::optional<std::string> logDetail) {
    return {Kind::networkError, std::move(detail), std::move(logDetail)};
}

AIChatError AIChatError::invalidResponse(std::string detail, std::optional<std::string> logDetail) {
    return {Kind::invalidResponse, std::move(detail), std::move(logDetail)};
}

AIChatError AIChatError::emptyInput() {
    return {Kind::emptyInput, {}, std::nullopt};
}

AIChatError AIChatError::missingAPIKey() {
    return {Kind::missingAPIKey, {}, std::nullopt};
}

}  // namespace glimmet
