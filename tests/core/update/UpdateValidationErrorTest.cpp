#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/update/UpdateValidationError.h"

namespace glimmet {
namespace {

using E = UpdateValidationError;

TEST(UpdateValidationErrorTest, MessagesInBothLanguages) {
    const std::string expectedDigest(64, 'a');
    const std::string actualDigest = "0123456789abcdef" + std::string(48, 'f');
    struct Case {
        E error;
        std::string english;
        std::string chinese;
    };
    const Case cases[] = {
        {E::invalidFeedURL(" x "), "Invalid update feed URL:  x ", "无效的更新源地址： x "},
        {E::insecureFeedScheme("http://a"),
         "Update feed URL must use HTTPS (blocked by security policy): http://a",
         "更新源必须使用 HTTPS（安全策略已拦截）：http://a"},
        {E::unsupportedSchemaVersion(2), "Unsupported update manifest schema_version: 2",
         "不支持的更新清单格式版本（schema_version = 2）"},
        {E::productMismatch("glimmet", "other"),
         "Update manifest product mismatch (expected glimmet, got other)",
         "更新清单产品标识不匹配（期望 glimmet，实际 other）"},
        {E::invalidManifestVersion("1.2"), "Invalid semantic version in update manifest: 1.2",
         "更新清单版本号格式无效：1.2"},
        {E::invalidDownloadURL(""), "Invalid update download URL: ", "无效的安装包下载地址："},
        {E::insecureDownloadScheme("http://h/p"),
         "Update download must use HTTPS (insecure scheme rejected): http://h/p",
         "安装包下载必须使用 HTTPS（已拒绝不安全协议）：http://h/p"},
        {E::untrustedDownloadHost("evil.example", {"a.example", "download.harbisle.app"}),
         "Untrusted update download host blocked: evil.example",
         "下载地址主机不受信任（已拦截）：evil.example"},
        {E::sha256Mismatch(expectedDigest, actualDigest),
         "Package SHA-256 verification failed and file was discarded (expected aaaaaaaaaaaa…, got "
         "0123456789ab…)",
         "安装包 SHA-256 校验失败，已自动清理（期望 aaaaaaaaaaaa…，实际 0123456789ab…）"},
        {E::sha256Mismatch("abc", ""),
         "Package SHA-256 verification failed and file was discarded (expected abc…, got …)",
         "安装包 SHA-256 校验失败，已自动清理（期望 abc…，实际 …）"},
        {E::redirectBlocked("http://x/"),
         "Blocked unsafe HTTP downgrade or cross-host redirect to: http://x/",
         "检测到不安全的跨站或协议降级重定向，已拦截：http://x/"},
        {E::tooManyRedirects(5), "Too many HTTP redirects (exceeded limit of 5); request aborted.",
         "重定向次数超过安全上限（最多 5 次），已中止请求"},
        {E::manifestTooLarge(524288), "Update manifest exceeded the 512 KiB safety limit and was aborted.",
         "更新清单体积超过安全上限（512 KiB），已中止读取"},
        {E::manifestTooLarge(500), "Update manifest exceeded the 1 KiB safety limit and was aborted.",
         "更新清单体积超过安全上限（1 KiB），已中止读取"},
        {E::manifestTooLarge(2047), "Update manifest exceeded the 1 KiB safety limit and was aborted.",
         "更新清单体积超过安全上限（1 KiB），已中止读取"},
        {E::downloadTooLarge(268435456),
         "Update package exceeded the 256 MiB safety limit; download aborted and cleaned up.",
         "安装包体积超过安全上限（256 MiB），已中止下载并清理"},
        {E::downloadTooLarge(1000),
         "Update package exceeded the 1 MiB safety limit; download aborted and cleaned up.",
         "安装包体积超过安全上限（1 MiB），已中止下载并清理"},
        {E::fileSizeMismatch(10, 12),
         "Downloaded package size mismatch; file discarded (expected 10 bytes, got 12 bytes).",
         "安装包文件大小与清单声明不一致，已自动清理（期望 10 字节，实际 12 字节）"},
        {E::bundleIdentifierMismatch("app.harbisle.glimmet", std::nullopt),
         "Extracted app bundle identifier mismatch (expected app.harbisle.glimmet, got missing)",
         "安装包应用标识校验失败（期望 app.harbisle.glimmet，实际 未知）"},
        {E::bundleIdentifierMismatch("app.harbisle.glimmet", "com.other"),
         "Extracted app bundle identifier mismatch (expected app.harbisle.glimmet, got com.other)",
         "安装包应用标识校验失败（期望 app.harbisle.glimmet，实际 com.other）"},
        {E::invalidExecutable("why"), "Extracted app executable validation failed: why",
         "安装包可执行文件校验失败：why"},
        {E::codeSignatureVerificationFailed("why"), "Extracted app code signature verification failed: why",
         "安装包代码签名校验未通过：why"},
        {E::installExtractionFailed("why"), "Failed to extract or stage update package: why",
         "安装包解压或准备安装失败：why"},
        {E::malformedManifest("why"), "Failed to parse update manifest: why", "更新清单解析失败：why"},
        {E::httpError(304), "Update server returned HTTP 304", "更新服务器返回 HTTP 304"},
        {E::networkError("why"), "Network request failed: why", "网络请求失败：why"},
        // The transfer library's words are English: the Chinese text says what failed instead.
        {E::networkError(HttpErrorKind::cannotConnectToHost, "Couldn't connect to server"),
         "Network request failed: Couldn't connect to server", "网络请求失败：无法连接到更新服务器"},
        {E::networkError(HttpErrorKind::other, "Weird failure"), "Network request failed: Weird failure",
         "网络请求失败：网络错误"},
        {E::unsupportedPackageFormat("rar"), "Unsupported update package format: rar",
         "不支持的安装包格式：rar"},
        {E::missingOrInvalidSHA256(),
         "Update manifest is missing a valid 64-character SHA-256 checksum; download blocked.",
         "更新清单缺少有效的 64 位 SHA-256 校验值，已拒绝下载"},
        {E::invalidCurrentVersion("dev"),
         "Cannot check for updates: the running version is not a valid semantic version: dev",
         "当前程序的版本号格式无效，无法检查更新：dev"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.localizedDescription(false), c.english);
        EXPECT_EQ(c.error.localizedDescription(true), c.chinese);
        EXPECT_EQ(std::string(c.error.what()), c.english);
    }
}

TEST(UpdateValidationErrorTest, EqualityComparesCaseAndEveryValue) {
    EXPECT_EQ(E::httpError(500), E::httpError(500));
    EXPECT_NE(E::httpError(500), E::httpError(404));
    EXPECT_NE(E::invalidFeedURL("a"), E::invalidDownloadURL("a"));
    EXPECT_NE(E::untrustedDownloadHost("b", {"a"}), E::untrustedDownloadHost("b", {"a", "c"}));
    EXPECT_NE(E::bundleIdentifierMismatch("x", std::nullopt), E::bundleIdentifierMismatch("x", ""));
    EXPECT_NE(E::fileSizeMismatch(1, 2), E::fileSizeMismatch(1, 3));

    const E carried = E::untrustedDownloadHost("b.example", {"a.example", "t.example"});
    EXPECT_EQ(carried.kind(), E::Kind::untrustedDownloadHost);
    EXPECT_EQ(carried.values().actual, "b.example");
    EXPECT_EQ(carried.values().allowed, (std::vector<std::string>{"a.example", "t.example"}));
}

TEST(UpdateValidationErrorTest, LogFormMasksCredentialsOfQuotedAddresses) {
    struct Case {
        E error;
        std::string logged;
    };
    const Case cases[] = {
        {E::invalidFeedURL(" https://user:secret@a.example/f.json"),
         "Invalid update feed URL:  https://***@a.example/f.json"},
        {E::insecureFeedScheme("http://u:p@w@b.example:80/f?x=y@z"),
         "Update feed URL must use HTTPS (blocked by security policy): http://***@b.example:80/f?x=y@z"},
        {E::invalidDownloadURL("https://:pw@a.example"),
         "Invalid update download URL: https://***@a.example"},
        {E::insecureDownloadScheme("ftp://u@a.example/p"),
         "Update download must use HTTPS (insecure scheme rejected): ftp://***@a.example/p"},
        {E::redirectBlocked("https://u:p@c.example/"),
         "Blocked unsafe HTTP downgrade or cross-host redirect to: https://***@c.example/"},
        // Nothing to mask: an "@" outside the authority, or no authority at all.
        {E::invalidFeedURL("https://a.example/p@q"), "Invalid update feed URL: https://a.example/p@q"},
        {E::invalidFeedURL("user@a.example"), "Invalid update feed URL: user@a.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.logDescription(), c.logged);
    }
    // The message the user reads repeats the address as it was configured.
    EXPECT_STREQ(E::invalidFeedURL("https://u:p@a.example/").what(),
                 "Invalid update feed URL: https://u:p@a.example/");
}

TEST(UpdateValidationErrorTest, CaughtThroughTheCommonBase) {
    try {
        throw E::tooManyRedirects(5);
    } catch (const UserFacingError& error) {
        EXPECT_STREQ(error.what(), "Too many HTTP redirects (exceeded limit of 5); request aborted.");
    }
}

}  // namespace
}  // namespace glimmet
