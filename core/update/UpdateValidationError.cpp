#include "core/update/UpdateValidationError.h"

#include <algorithm>

#include "core/support/NumberFormat.h"
#include "core/support/Unicode.h"

namespace glimmet {
namespace {

using Kind = UpdateValidationError::Kind;

std::string decimal(std::int64_t value) {
    return number::formatInteger(value);
}

// Whole units, never shown as less than one.
std::string wholeUnits(std::int64_t bytes, std::int64_t unit) {
    return decimal(std::max<std::int64_t>(bytes / unit, 1));
}

std::string digestPrefix(const std::string& digest) {
    return std::string(unicode::graphemePrefix(digest, 12));
}

// The transfer library speaks English only: the Chinese text says what failed in its own words.
std::string chineseTransferReason(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::timedOut:
            return "连接超时";
        case HttpErrorKind::badURL:
        case HttpErrorKind::unsupportedURL:
            return "地址无效";
        case HttpErrorKind::cannotFindHost:
            return "无法解析更新服务器的地址";
        case HttpErrorKind::cannotConnectToHost:
            return "无法连接到更新服务器";
        case HttpErrorKind::networkConnectionLost:
            return "网络连接已断开";
        case HttpErrorKind::secureConnectionFailed:
            return "无法建立安全连接";
        case HttpErrorKind::serverCertificateUntrusted:
            return "服务器的证书不受信任";
        case HttpErrorKind::badServerResponse:
        case HttpErrorKind::cannotDecodeContentData:
        case HttpErrorKind::lineTooLong:
            return "服务器的回应无法读取";
        case HttpErrorKind::tooManyRedirects:
            return "重定向次数过多";
        case HttpErrorKind::redirectBlocked:
            return "重定向被拒绝";
        case HttpErrorKind::responseTooLarge:
            return "服务器的回应过大";
        case HttpErrorKind::cancelled:
            return "已取消";
        case HttpErrorKind::other:
            break;
    }
    return "网络错误";
}

std::string describe(Kind kind, const UpdateValidationError::Values& v, bool zh) {
    switch (kind) {
        case Kind::invalidFeedURL:
            return (zh ? "无效的更新源地址：" : "Invalid update feed URL: ") + v.text;
        case Kind::insecureFeedScheme:
            return (zh ? "更新源必须使用 HTTPS（安全策略已拦截）："
                       : "Update feed URL must use HTTPS (blocked by security policy): ") +
                   v.text;
        case Kind::unsupportedSchemaVersion:
            return zh ? "不支持的更新清单格式版本（schema_version = " + decimal(v.number) + "）"
                      : "Unsupported update manifest schema_version: " + decimal(v.number);
        case Kind::productMismatch:
            return zh ? "更新清单产品标识不匹配（期望 " + v.text + "，实际 " + v.actual.value_or("") + "）"
                      : "Update manifest product mismatch (expected " + v.text + ", got " +
                            v.actual.value_or("") + ")";
        case Kind::invalidManifestVersion:
            return (zh ? "更新清单版本号格式无效：" : "Invalid semantic version in update manifest: ") +
                   v.text;
        case Kind::invalidDownloadURL:
            return (zh ? "无效的安装包下载地址：" : "Invalid update download URL: ") + v.text;
        case Kind::insecureDownloadScheme:
            return (zh ? "安装包下载必须使用 HTTPS（已拒绝不安全协议）："
                       : "Update download must use HTTPS (insecure scheme rejected): ") +
                   v.text;
        case Kind::untrustedDownloadHost:
            return (zh ? "下载地址主机不受信任（已拦截）：" : "Untrusted update download host blocked: ") +
                   v.actual.value_or("");
        case Kind::sha256Mismatch: {
            const std::string expected = digestPrefix(v.text);
            const std::string actual = digestPrefix(v.actual.value_or(""));
            return zh ? "安装包 SHA-256 校验失败，已自动清理（期望 " + expected + "…，实际 " + actual + "…）"
                      : "Package SHA-256 verification failed and file was discarded (expected " + expected +
                            "…, got " + actual + "…)";
        }
        case Kind::redirectBlocked:
            return (zh ? "检测到不安全的跨站或协议降级重定向，已拦截："
                       : "Blocked unsafe HTTP downgrade or cross-host redirect to: ") +
                   v.text;
        case Kind::tooManyRedirects:
            return zh ? "重定向次数超过安全上限（最多 " + decimal(v.number) + " 次），已中止请求"
                      : "Too many HTTP redirects (exceeded limit of " + decimal(v.number) +
                            "); request aborted.";
        case Kind::manifestTooLarge: {
            const std::string kib = wholeUnits(v.number, 1024);
            return zh ? "更新清单体积超过安全上限（" + kib + " KiB），已中止读取"
                      : "Update manifest exceeded the " + kib + " KiB safety limit and was aborted.";
        }
        case Kind::downloadTooLarge: {
            const std::string mib = wholeUnits(v.number, 1048576);
            return zh ? "安装包体积超过安全上限（" + mib + " MiB），已中止下载并清理"
                      : "Update package exceeded the " + mib +
                            " MiB safety limit; download aborted and cleaned up.";
        }
        case Kind::fileSizeMismatch:
            return zh ? "安装包文件大小与清单声明不一致，已自动清理（期望 " + decimal(v.number) +
                            " 字节，实际 " + decimal(v.actualNumber) + " 字节）"
                      : "Downloaded package size mismatch; file discarded (expected " + decimal(v.number) +
                            " bytes, got " + decimal(v.actualNumber) + " bytes).";
        case Kind::bundleIdentifierMismatch:
            return zh ? "安装包应用标识校验失败（期望 " + v.text + "，实际 " + v.actual.value_or("未知") +
                            "）"
                      : "Extracted app bundle identifier mismatch (expected " + v.text + ", got " +
                            v.actual.value_or("missing") + ")";
        case Kind::invalidExecutable:
            return (zh ? "安装包可执行文件校验失败：" : "Extracted app executable validation failed: ") +
                   v.text;
        case Kind::codeSignatureVerificationFailed:
            return (zh ? "安装包代码签名校验未通过："
                       : "Extracted app code signature verification failed: ") +
                   v.text;
        case Kind::installExtractionFailed:
            return (zh ? "安装包解压或准备安装失败：" : "Failed to extract or stage update package: ") +
                   v.text;
        case Kind::malformedManifest:
            return (zh ? "更新清单解析失败：" : "Failed to parse update manifest: ") + v.text;
        case Kind::httpError:
            return (zh ? "更新服务器返回 HTTP " : "Update server returned HTTP ") + decimal(v.number);
        case Kind::networkError:
            if (zh && v.actual) {
                if (const auto kind = fromRawValue<HttpErrorKind>(*v.actual)) {
                    return "网络请求失败：" + chineseTransferReason(*kind);
                }
            }
            return (zh ? "网络请求失败：" : "Network request failed: ") + v.text;
        case Kind::unsupportedPackageFormat:
            return (zh ? "不支持的安装包格式：" : "Unsupported update package format: ") + v.text;
        case Kind::missingOrInvalidSHA256:
            return zh ? "更新清单缺少有效的 64 位 SHA-256 校验值，已拒绝下载"
                      : "Update manifest is missing a valid 64-character SHA-256 checksum; download blocked.";
        case Kind::invalidCurrentVersion:
            return (zh ? "当前程序的版本号格式无效，无法检查更新："
                       : "Cannot check for updates: the running version is not a valid semantic version: ") +
                   v.text;
    }
    return {};
}

// An address's user name and password, as in "https://user:secret@host/", never reach the log.
std::string maskedAddressCredentials(std::string text) {
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos) {
        return text;
    }
    const std::size_t start = separator + 3;
    const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) {
        return text;
    }
    return text.replace(start, at - start, "***");
}

bool quotesAnAddress(Kind kind) {
    return kind == Kind::invalidFeedURL || kind == Kind::insecureFeedScheme ||
           kind == Kind::invalidDownloadURL || kind == Kind::insecureDownloadScheme ||
           kind == Kind::redirectBlocked;
}

std::string updateErrorLogText(Kind kind, UpdateValidationError::Values values) {
    if (quotesAnAddress(kind)) {
        values.text = maskedAddressCredentials(std::move(values.text));
    }
    return describe(kind, values, false);
}

UpdateValidationError::Values textValue(std::string text) {
    UpdateValidationError::Values v;
    v.text = std::move(text);
    return v;
}

UpdateValidationError::Values numberValue(std::int64_t number) {
    UpdateValidationError::Values v;
    v.number = number;
    return v;
}

UpdateValidationError::Values pairValue(std::string expected, std::optional<std::string> actual) {
    UpdateValidationError::Values v;
    v.text = std::move(expected);
    v.actual = std::move(actual);
    return v;
}

}  // namespace

UpdateValidationError::UpdateValidationError(Kind kind, Values values)
    : UserFacingError(describe(kind, values, false), updateErrorLogText(kind, values)),
      kind_(kind),
      values_(std::move(values)) {}

std::string UpdateValidationError::localizedDescription(bool isChineseUI) const {
    return describe(kind_, values_, isChineseUI);
}

UpdateValidationError UpdateValidationError::invalidFeedURL(std::string text) {
    return {Kind::invalidFeedURL, textValue(std::move(text))};
}
UpdateValidationError UpdateValidationError::insecureFeedScheme(std::string text) {
    return {Kind::insecureFeedScheme, textValue(std::move(text))};
}
UpdateValidationError UpdateValidationError::unsupportedSchemaVersion(std::int64_t schemaVersion) {
    return {Kind::unsupportedSchemaVersion, numberValue(schemaVersion)};
}
UpdateValidationError UpdateValidationError::productMismatch(std::string expected, std::string actual) {
    return {Kind::productMismatch, pairValue(std::move(expected), std::move(actual))};
}
UpdateValidationError UpdateValidationError::invalidManifestVersion(std::string text) {
    return {Kind::invalidManifestVersion, textValue(std::move(text))};
}
UpdateValidationError UpdateValidationError::invalidDownloadURL(std::string text) {
    return {Kind::invalidDownloadURL, textValue(std::move(text))};
}
UpdateValidationError UpdateValidationError::insecureDownloadScheme(std::string text) {
    return {Kind::insecureDownloadScheme, textValue(std::move(text))};
}
UpdateValidationError UpdateValidationError::untrustedDownloadHost(std::string actual,
                                                                   std::vector<std::string> allowed) {
    Values v;
    v.actual = std::move(actual);
    v.allowed = std::move(allowed);
    return {Kind::untrustedDownloadHost, std::move(v)};
}
UpdateValidationError UpdateValidationError::sha256Mismatch(std::string expected, std::string actual) {
    return {Kind::sha256Mismatch, pairValue(std::move(expected), std::move(actual))};
}
UpdateValidationError UpdateValidationError::redirectBlocked(std::string text) {
    return {Kind::redirectBlocked, textValue(std::move(text))};
}
UpdateValidationError UpdateValidationError::tooManyRedirects(std::int64_t limit) {
    return {Kind::tooManyRedirects, numberValue(limit)};
}
UpdateValidationError UpdateValidationError::manifestTooLarge(std::int64_t limitBytes) {
    return {Kind::manifestTooLarge, numberValue(limitBytes)};
}
UpdateValidationError UpdateValidationError::downloadTooLarge(std::int64_t limitBytes) {
    return {Kind::downloadTooLarge, numberValue(limitBytes)};
}
UpdateValidationError UpdateValidationError::fileSizeMismatch(std::int64_t expected, std::int64_t actual) {
    Values v;
    v.number = expected;
    v.actualNumber = actual;
    return {Kind::fileSizeMismatch, std::move(v)};
}
UpdateValidationError UpdateValidationError::bundleIdentifierMismatch(std::string expected,
                                                                      std::optional<std::string> actual) {
    return {Kind::bundleIdentifierMismatch, pairValue(std::move(expected), std::move(actual))};
}
UpdateValidationError UpdateValidationError::invalidExecutable(std::string reason) {
    return {Kind::invalidExecutable, textValue(std::move(reason))};
}
UpdateValidationError UpdateValidationError::codeSignatureVerificationFailed(std::string reason) {
    return {Kind::codeSignatureVerificationFailed, textValue(std::move(reason))};
}
UpdateValidationError UpdateValidationError::installExtractionFailed(std::string reason) {
    return {Kind::installExtractionFailed, textValue(std::move(reason))};
}
UpdateValidationError UpdateValidationError::malformedManifest(std::string message) {
    return {Kind::malformedManifest, textValue(std::move(message))};
}
UpdateValidationError UpdateValidationError::httpError(std::int64_t statusCode) {
    return {Kind::httpError, numberValue(statusCode)};
}
UpdateValidationError UpdateValidationError::networkError(std::string reason) {
    return {Kind::networkError, textValue(std::move(reason))};
}
UpdateValidationError UpdateValidationError::networkError(HttpErrorKind kind, std::string reason) {
    Values values = textValue(std::move(reason));
    values.actual = std::string(rawValue(kind));
    return {Kind::networkError, std::move(values)};
}
UpdateValidationError UpdateValidationError::unsupportedPackageFormat(std::string format) {
    return {Kind::unsupportedPackageFormat, textValue(std::move(format))};
}
UpdateValidationError UpdateValidationError::missingOrInvalidSHA256() {
    return {Kind::missingOrInvalidSHA256, {}};
}
UpdateValidationError UpdateValidationError::invalidCurrentVersion(std::string text) {
    return {Kind::invalidCurrentVersion, textValue(std::move(text))};
}

}  // namespace glimmet
