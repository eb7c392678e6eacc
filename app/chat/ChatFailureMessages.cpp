#include "app/chat/ChatFailureMessages.h"

#include "app/chat/ChatCompletionTypes.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/ServerText.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/NumberFormat.h"

namespace glimmet {
namespace {

using Code = URLError::Code;

bool isAIClient(ChatClientProfile profile) {
    return profile == ChatClientProfile::aiClient;
}

std::string networkText(ChatClientProfile profile, const URLError& error,
                        const std::optional<std::string>& label) {
    const bool ai = isAIClient(profile);
    switch (error.code()) {
        case Code::timedOut:
            if (label) {
                return ai ? "连接 " + *label +
                                " 超时，请检查服务是否已启动或适当调大「设置 → AI "
                                "模型接口」的超时时间后重试。"
                          : "连接 " + *label + " 超时，请检查服务是否已启动或网络响应速度后重试。";
            }
            return ai ? "AI 请求超时，请检查网络或接口响应速度后重试。"
                      : "请求超时，请检查网络或接口响应速度后重试。";
        case Code::notConnectedToInternet:
            return label ? "当前无网络连接，无法访问 " + *label + "。" : "当前无网络连接，请检查网络状态。";
        case Code::networkConnectionLost:
            return label ? "与 " + *label + " 的网络连接已断开，请检查网络状态后重试。"
                         : "网络连接已断开，请检查网络状态。";
        case Code::cannotConnectToHost:
            if (label) {
                return (ai ? "无法连接到 AI 服务器 " : "无法连接到翻译服务器 ") + *label +
                       "，请确认服务已启动且地址端口正确。";
            }
            return ai ? "无法连接到 AI 服务器，请检查「设置 → AI 模型接口」中的地址与服务状态。"
                      : "无法连接到翻译服务器，请检查接口地址与服务是否运行。";
        case Code::cannotFindHost:
        case Code::dnsLookupFailed:
            if (label) {
                return ai ? "无法解析 AI 服务器地址 " + *label + "，请检查「设置 → AI 模型接口」与网络设置。"
                          : "无法解析翻译服务器地址 " + *label + "，请检查接口地址与网络设置。";
            }
            return ai ? "无法解析 AI 服务器地址，请检查接口地址与网络设置。"
                      : "无法解析翻译服务器地址，请检查接口地址与网络设置。";
        case Code::secureConnectionFailed:
        case Code::serverCertificateUntrusted:
        case Code::serverCertificateHasBadDate:
            return label ? "与 " + *label + " 的 TLS 安全连接失败，请检查服务器证书或系统代理配置。"
                         : "TLS 安全连接失败，请检查服务器证书或系统代理配置。";
        default:
            return label ? *label + "：" + error.what() : std::string(error.what());
    }
}

}  // namespace

ChatFailure networkErrorMessage(ChatClientProfile profile, const URLError& error,
                                const std::optional<URLComponents>& url) {
    std::optional<URLComponents> target = url;
    if (!target && error.failingURL()) {
        target = URLComponents::parse(*error.failingURL());
    }
    return {profile, ChatFailure::Kind::networkError,
            networkText(profile, error, LocalEndpoints::hostPortDescription(target)), std::nullopt};
}

ChatFailure httpErrorMessage(ChatClientProfile profile, int statusCode, std::string_view body,
                             bool sentAPIKey) {
    std::string detail;
    const std::optional<OpenAIErrorEnvelope> envelope = decodeOpenAIErrorEnvelope(body);
    std::optional<std::string> message = envelope ? envelope->apiErrorMessage() : std::nullopt;
    if (!message) {
        message = responseSnippet(body);
    }
    if (message) {
        detail = *message;
    }

    const bool ai = isAIClient(profile);
    const std::string status = number::formatInteger(statusCode);
    const auto compose = [&](const std::string& shown) -> std::pair<ChatFailure::Kind, std::string> {
        const std::string suffix = shown.empty() ? std::string() : "（" + shown + "）";
        if (statusCode == 401 || statusCode == 403) {
            if (sentAPIKey) {
                return {ChatFailure::Kind::invalidResponse,
                        ai ? "AI 模型 API Key 无效或无权访问（HTTP " + status +
                                 "），请前往「设置 → AI 模型接口」检查密钥配置" + suffix + "。"
                           : "OpenAI 兼容 API Key 无效或无权访问（HTTP " + status + "），请检查密钥配置" +
                                 suffix + "。"};
            }
            return {ChatFailure::Kind::invalidResponse,
                    ai ? "该 AI 接口需要身份验证（HTTP " + status +
                             "），请前往「设置 → AI 模型接口」或「AI 助手」填写并保存 API Key 后重试" +
                             suffix + "。"
                       : "该接口需要身份验证（HTTP " + status +
                             "），请前往「设置 → 即时翻译」填写并保存 API Key 后重试" + suffix + "。"};
        }
        if (statusCode == 404) {
            return {ChatFailure::Kind::invalidResponse,
                    ai ? "AI 接口地址或模型不存在（HTTP 404），请检查「设置 → AI 模型接口」中的 Base URL "
                         "与模型名称" +
                             suffix + "。"
                       : "接口地址或模型不存在（HTTP 404），请检查 Base URL 与模型名称" + suffix + "。"};
        }
        if (statusCode == 429) {
            return {ChatFailure::Kind::networkError,
                    "请求过于频繁或额度不足（HTTP 429），请稍后重试" + suffix + "。"};
        }
        const std::string head = (ai ? "AI 接口返回错误（HTTP " : "接口返回错误（HTTP ") + status;
        return {ChatFailure::Kind::invalidResponse, shown.empty() ? head + "）。" : head + "）：" + shown};
    };

    auto [kind, text] = compose(detail);
    std::optional<std::string> logText;
    if (!detail.empty()) {
        logText = compose(ServerText::logForm(detail)).second;
    }
    return {profile, kind, std::move(text), std::move(logText)};
}

}  // namespace glimmet
