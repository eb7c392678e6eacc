/*
 * Builds the bilingual failures for a chat request that went wrong, with one path for connection
 * errors and one for HTTP statuses. Both choose much of the wording by profile, since the AI
 * client points the user to other settings. Connection errors name the endpoint when a label for
 * it can be made. HTTP errors add the server's own message when one can be found, and then carry a
 * second text for the log. Nothing is raised here: the caller gets the failure and decides.
 */
#include "app/chat/ChatFailureMessages.h"

#include "app/chat/ChatCompletionTypes.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/ServerText.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/NumberFormat.h"

namespace glimmet {
namespace {

using Code = URLError::Code;

// Every profile other than aiClient gets the general or translation wording, so a new profile
// falls under it unless the texts here are extended.
bool isAIClient(ChatClientProfile profile) {
    return profile == ChatClientProfile::aiClient;
}

using Text = BilingualText;

// A present label goes into the sentence in both languages, so the pieces around it must bring
// their own spaces; an absent one picks a sentence that stands without it. For the label
// localhost:8080, a time-out starts with "The connection to localhost:8080 timed out."
Text networkText(ChatClientProfile profile, const URLError& error, const std::optional<std::string>& label) {
    const bool ai = isAIClient(profile);
    switch (error.code()) {
        case Code::timedOut:
            if (label) {
                return ai ? Text{"连接 ", "The connection to "} + *label +
                                Text{
                                    " 超时，请检查服务是否已启动或适当调大「设置 → AI "
                                    "模型接口」的超时时间后重试。",
                                    " timed out. Check that the service is running, or allow more time in "
                                    "Settings → AI Model, and try again."}
                          : Text{"连接 ", "The connection to "} + *label +
                                Text{" 超时，请检查服务是否已启动或网络响应速度后重试。",
                                     " timed out. Check that the service is running and how fast the network "
                                     "answers, and try again."};
            }
            return ai ? Text{"AI 请求超时，请检查网络或接口响应速度后重试。",
                             "The AI request timed out. Check the network or how fast the endpoint answers, "
                             "and try again."}
                      : Text{"请求超时，请检查网络或接口响应速度后重试。",
                             "The request timed out. Check the network or how fast the endpoint answers, and "
                             "try again."};
        // The cause lies outside the service that was called, so the profile makes no difference
        // to this wording.
        case Code::notConnectedToInternet:
            return label ? Text{"当前无网络连接，无法访问 ", "There is no network connection, so "} + *label +
                               Text{"。", " cannot be reached."}
                         : Text{"当前无网络连接，请检查网络状态。",
                                "There is no network connection. Check your network."};
        case Code::networkConnectionLost:
            return label ? Text{"与 ", "The connection to "} + *label +
                               Text{" 的网络连接已断开，请检查网络状态后重试。",
                                    " was lost. Check your network and try again."}
                         : Text{"网络连接已断开，请检查网络状态。",
                                "The network connection was lost. Check your network."};
        case Code::cannotConnectToHost:
            if (label) {
                // The parentheses matter: + binds tighter than the conditional, so without them
                // the label and the closing advice would join only the translation text.
                return (ai ? Text{"无法连接到 AI 服务器 ", "Could not connect to the AI server "}
                           : Text{"无法连接到翻译服务器 ", "Could not connect to the translation server "}) +
                       *label +
                       Text{"，请确认服务已启动且地址端口正确。",
                            ". Check that it is running and that the address and port are right."};
            }
            return ai ? Text{"无法连接到 AI 服务器，请检查「设置 → AI 模型接口」中的地址与服务状态。",
                             "Could not connect to the AI server. Check the address in Settings → AI Model "
                             "and that the service is running."}
                      : Text{"无法连接到翻译服务器，请检查接口地址与服务是否运行。",
                             "Could not connect to the translation server. Check the endpoint address and "
                             "that the service is running."};
        case Code::cannotFindHost:
        case Code::dnsLookupFailed:
            if (label) {
                return ai ? Text{"无法解析 AI 服务器地址 ", "Could not resolve the AI server address "} +
                                *label +
                                Text{"，请检查「设置 → AI 模型接口」与网络设置。",
                                     ". Check Settings → AI Model and your network settings."}
                          : Text{"无法解析翻译服务器地址 ",
                                 "Could not resolve the translation server address "} +
                                *label +
                                Text{"，请检查接口地址与网络设置。",
                                     ". Check the endpoint address and your network settings."};
            }
            return ai ? Text{"无法解析 AI 服务器地址，请检查接口地址与网络设置。",
                             "Could not resolve the AI server address. Check the endpoint address and your "
                             "network settings."}
                      : Text{"无法解析翻译服务器地址，请检查接口地址与网络设置。",
                             "Could not resolve the translation server address. Check the endpoint address "
                             "and your network settings."};
        case Code::secureConnectionFailed:
        case Code::serverCertificateUntrusted:
        case Code::serverCertificateHasBadDate:
            return label ? Text{"与 ", "The secure (TLS) connection to "} + *label +
                               Text{" 的 TLS 安全连接失败，请检查服务器证书或系统代理配置。",
                                    " failed. Check the server's certificate or the system proxy settings."}
                         : Text{"TLS 安全连接失败，请检查服务器证书或系统代理配置。",
                                "The secure (TLS) connection failed. Check the server's certificate or the "
                                "system proxy settings."};
        // Codes without a sentence of their own show the error's own text, the same in both
        // languages, behind the label if there is one. The wide colon belongs to the Chinese form,
        // the plain colon and space to the English.
        default:
            return label ? Text{*label + "：", *label + ": "} + std::string(error.what())
                         : Text(std::string(error.what()));
    }
}

}  // namespace

ChatFailure networkErrorMessage(ChatClientProfile profile, const URLError& error,
                                const std::optional<URLComponents>& url) {
    // The caller's address wins; the error's failing URL is parsed only when the caller gave none.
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
    // A JSON error body gives its message. Other bodies, such as an HTML page, and JSON without a
    // message fall back on a snippet of the raw body. When neither gives anything, detail stays
    // empty and the texts do without it.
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
    // The same sentence may be built twice, first with the server's message and then with its log
    // form. Sharing the code keeps the shown and the logged text alike in all but the inserted
    // words.
    const auto compose = [&](const std::string& shown) -> std::pair<ChatFailure::Kind, Text> {
        // With "model not found" the English suffix is " (model not found)". It goes before the
        // closing full stop, so the sentences it joins must not end in one, and an empty message
        // leaves no empty brackets.
        const Text suffix = shown.empty() ? Text() : Text{"（" + shown + "）", " (" + shown + ")"};
        if (statusCode == 401 || statusCode == 403) {
            // A refused key has to be checked and a missing one added, so the same status needs
            // two texts. Only 401 and 403 depend on sentAPIKey, and a wrong value would send the
            // user to the wrong remedy.
            if (sentAPIKey) {
                return {ChatFailure::Kind::invalidResponse,
                        ai ? Text{"AI 模型 API Key 无效或无权访问（HTTP " + status +
                                      "），请前往「设置 → AI 模型接口」检查密钥配置",
                                  "The AI model API key is not valid or has no access (HTTP " + status +
                                      "). Check the key in Settings → AI Model"} +
                                 suffix + Text{"。", "."}
                           : Text{"OpenAI 兼容 API Key 无效或无权访问（HTTP " + status + "），请检查密钥配置",
                                  "The OpenAI-compatible API key is not valid or has no access (HTTP " +
                                      status + "). Check the key"} +
                                 suffix + Text{"。", "."}};
            }
            return {
                ChatFailure::Kind::invalidResponse,
                ai ? Text{"该 AI 接口需要身份验证（HTTP " + status +
                              "），请前往「设置 → AI 模型接口」或「AI 助手」填写并保存 API Key 后重试",
                          "This AI endpoint needs authentication (HTTP " + status +
                              "). Add and save an API key under Settings → AI Model or on the AI Assistant "
                              "page, then try again"} +
                         suffix + Text{"。", "."}
                   : Text{"该接口需要身份验证（HTTP " + status +
                              "），请前往「设置 → 即时翻译」填写并保存 API Key 后重试",
                          "This endpoint needs authentication (HTTP " + status +
                              "). Add and save an API key under Settings → Translate, then try again"} +
                         suffix + Text{"。", "."}};
        }
        if (statusCode == 404) {
            return {
                ChatFailure::Kind::invalidResponse,
                ai ? Text{"AI 接口地址或模型不存在（HTTP 404），请检查「设置 → AI 模型接口」中的 Base URL "
                          "与模型名称",
                          "The AI endpoint address or model does not exist (HTTP 404). Check the Base URL "
                          "and the model name in Settings → AI Model"} +
                         suffix + Text{"。", "."}
                   : Text{"接口地址或模型不存在（HTTP 404），请检查 Base URL 与模型名称",
                          "The endpoint address or model does not exist (HTTP 404). Check the Base URL and "
                          "the model name"} +
                         suffix + Text{"。", "."}};
        }
        // The one status reported as networkError instead of invalidResponse; both profiles share
        // its text.
        if (statusCode == 429) {
            return {ChatFailure::Kind::networkError,
                    Text{"请求过于频繁或额度不足（HTTP 429），请稍后重试",
                         "Too many requests, or the quota is used up (HTTP 429). Please try again later"} +
                        suffix + Text{"。", "."}};
        }
        // Status 500 without a message gives "The AI endpoint returned an error (HTTP 500)." for
        // the AI client. With "overloaded" it ends in "(HTTP 500): overloaded", and no full stop
        // is added after the server's words.
        const Text head = (ai ? Text{"AI 接口返回错误（HTTP ", "The AI endpoint returned an error (HTTP "}
                              : Text{"接口返回错误（HTTP ", "The endpoint returned an error (HTTP "}) +
                          status;
        return {ChatFailure::Kind::invalidResponse,
                shown.empty() ? head + Text{"）。", ")."} : head + Text{"）：", "): "} + shown};
    };

    auto [kind, text] = compose(detail);
    std::optional<Text> logText;
    // Without a detail both texts would be equal, so no log text is set. The kind from the second
    // call is dropped, since it depends only on the status.
    if (!detail.empty()) {
        logText = compose(ServerText::logForm(detail)).second;
    }
    return {profile, kind, std::move(text), std::move(logText)};
}

}  // namespace glimmet
