/*
 * Builds the four kinds of key-storage failure, each with its message in Chinese and English. The
 * factories are the only way in: they all go through the private constructor, so a thrower
 * supplies just the status or detail that varies.
 */
#include "app/keys/KeyStoreError.h"

namespace glimmet {

KeyStoreError::KeyStoreError(Kind kind, int status, const BilingualText& text)
    : UserFacingError(text, text.english), kind_(kind), status_(status) {}

KeyStoreError KeyStoreError::unhandledError(int status, const BilingualText& systemMessage) {
    const std::string code = std::to_string(status);
    // With a system message the text ends in a colon and the message is joined on, language by
    // language; without one, the code alone has to close the sentence, as in "failed (status 5).".
    if (systemMessage.empty()) {
        return {Kind::unhandledError,
                status,
                {"系统密钥环操作失败（状态码：" + code + "）。",
                 "The system keyring operation failed (status " + code + ")."}};
    }
    return {Kind::unhandledError, status,
            BilingualText{"系统密钥环操作失败（" + code + "）：",
                          "The system keyring operation failed (" + code + "): "} +
                systemMessage};
}

KeyStoreError KeyStoreError::fallbackStorageFailed(const BilingualText& detail) {
    // Status 0 here and below: these failures carry no keyring code.
    return {Kind::fallbackStorageFailed, 0,
            BilingualText{"凭据安全存储失败：", "The key could not be stored safely: "} + detail};
}

KeyStoreError KeyStoreError::encodingFailed() {
    return {
        Kind::encodingFailed, 0, {"无法将密钥编码为 UTF-8 数据。", "The key cannot be encoded as UTF-8."}};
}

KeyStoreError KeyStoreError::invalidKey() {
    return {Kind::invalidKey,
            0,
            {"API Key 含有换行或其他控制字符，请检查后重新输入。",
             "The API key holds a line break or another control character; check it and enter it again."}};
}

}  // namespace glimmet
