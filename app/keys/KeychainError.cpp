/*
 * Turns each kind of key-storage failure into one exception type with a finished Chinese message,
 * carrying the keyring's status where there is one and 0 otherwise.
 */
#include "app/keys/KeychainError.h"

namespace glimmet {

KeychainError::KeychainError(Kind kind, int status, const std::string& text)
    : UserFacingError(text), kind_(kind), status_(status) {}

KeychainError KeychainError::unhandledError(int status, const std::string& systemMessage) {
    const std::string code = std::to_string(status);
    // The colon form below would end in nothing without a system message, so this one closes the
    // sentence after the code.
    if (systemMessage.empty()) {
        return {Kind::unhandledError, status, "系统密钥环操作失败（状态码：" + code + "）。"};
    }
    return {Kind::unhandledError, status, "系统密钥环操作失败（" + code + "）：" + systemMessage};
}

KeychainError KeychainError::fallbackStorageFailed(const std::string& detail) {
    return {Kind::fallbackStorageFailed, 0, "凭据安全存储失败：" + detail};
}

KeychainError KeychainError::encodingFailed() {
    return {Kind::encodingFailed, 0, "无法将密钥编码为 UTF-8 数据。"};
}

KeychainError KeychainError::invalidKey() {
    return {Kind::invalidKey, 0, "API Key 含有换行或其他控制字符，请检查后重新输入。"};
}

}  // namespace glimmet
