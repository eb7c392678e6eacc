/*
 * Checks the addresses, the package digest and the unpacked bundle of an update, keeping no state
 * between calls. The feed, download and redirect checks return the parsed UpdateURL or throw
 * UpdateValidationError. validateDownloadURL first runs validateFeedURL on the feed, and
 * validateRedirectURL runs validateDownloadURL on its target, so a redirect reaches no further
 * than a direct address could. validateExternalPageURL returns an absent value for a bad link
 * instead. validateExtractedAppBundle goes from bundle.json to the executable it names and on to
 * that file's ELF header.
 */
#include "core/update/UpdateSecurityValidator.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "core/net/Origin.h"
#include "core/support/JsonFields.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateSecurityValidator {
namespace {

namespace fs = std::filesystem;
using Error = UpdateValidationError;

constexpr std::size_t kDigestLength = 64;

bool hasHost(const UpdateURL& url) {
    return url.host && !url.host->empty();
}

bool hasCredentials(const UpdateURL& url) {
    return url.user.has_value() || url.password.has_value();
}

std::optional<UpdateURL> parseTrimmed(std::string_view text) {
    return UpdateURL::parse(unicode::trimWhitespaceAndNewlines(text));
}

std::string normalizedDigest(std::string_view hex) {
    return unicode::toLower(unicode::trimWhitespaceAndNewlines(hex));
}

}  // namespace

std::string normalizeHost(std::string_view host) {
    std::string lowered = unicode::toLower(unicode::trimWhitespaceAndNewlines(host));
    // An IPv6 host in brackets is reduced to the bare address, so "[::1]" compares equal to "::1".
    // The length test also keeps front and back from being called on an empty string.
    if (lowered.size() >= 2 && lowered.front() == '[' && lowered.back() == ']') {
        lowered = lowered.substr(1, lowered.size() - 2);
    }
    return lowered;
}

bool isLoopbackHost(std::string_view host) {
    const std::string normalized = normalizeHost(host);
    return normalized == "127.0.0.1" || normalized == "localhost" || normalized == "::1";
}

UpdateURL validateFeedURL(std::string_view text) {
    auto url = parseTrimmed(text);
    if (!url || url->scheme.empty() || hasCredentials(*url)) {
        throw Error::invalidFeedURL(std::string(text));
    }
    if (url->scheme == "https") {
        if (!hasHost(*url)) {
            throw Error::invalidFeedURL(std::string(text));
        }
        return *url;
    }
    // Plain http passes for a loopback host only. With any other host it drops to the final throw,
    // together with all remaining schemes; a missing host is reported as invalid, not as insecure.
    if (url->scheme == "http") {
        if (!hasHost(*url)) {
            throw Error::invalidFeedURL(std::string(text));
        }
        if (isLoopbackHost(*url->host)) {
            return *url;
        }
    }
    throw Error::insecureFeedScheme(std::string(text));
}

UpdateURL validateDownloadURL(std::string_view text, const UpdateURL& feedURL) {
    // The feed is checked again from its text, so a feed that breaks the rules is reported as a
    // feed error before the package address is looked at.
    const UpdateURL feed = validateFeedURL(feedURL.absoluteString);
    if (!hasHost(feed)) {
        throw Error::invalidFeedURL(feedURL.absoluteString);
    }
    const std::string feedHost = normalizeHost(*feed.host);
    const std::string& feedScheme = feed.scheme;

    auto url = parseTrimmed(text);
    if (!url || url->scheme.empty() || hasCredentials(*url)) {
        throw Error::invalidDownloadURL(std::string(text));
    }
    // An https feed cannot lead to an http package, not even on a loopback host.
    if (feedScheme == "https" && url->scheme != "https") {
        throw Error::insecureDownloadScheme(std::string(text));
    }
    if (url->scheme == "https") {
        if (!hasHost(*url)) {
            throw Error::invalidDownloadURL(std::string(text));
        }
    } else if (url->scheme == "http") {
        if (!hasHost(*url)) {
            throw Error::invalidDownloadURL(std::string(text));
        }
        if (!isLoopbackHost(feedHost) || !isLoopbackHost(*url->host)) {
            throw Error::insecureDownloadScheme(std::string(text));
        }
    } else {
        throw Error::insecureDownloadScheme(std::string(text));
    }

    std::vector<std::string> allowed{feedHost};
    const std::string trusted = unicode::toLower(UpdateDefaults::trustedDownloadHost);
    // Leaves out a duplicate, since the same list is handed to the error when no host matches.
    if (trusted != feedHost) {
        allowed.push_back(trusted);
    }
    const std::string packageHost = normalizeHost(*url->host);
    for (const std::string& host : allowed) {
        if (host == packageHost) {
            return *url;
        }
    }
    throw Error::untrustedDownloadHost(packageHost, std::move(allowed));
}

bool isValidSHA256(std::optional<std::string_view> text) {
    if (!text) {
        return false;
    }
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(*text);
    if (trimmed.size() != kDigestLength) {
        return false;
    }
    for (const char c : trimmed) {
        if (!utf8::isHexDigit(c)) {
            return false;
        }
    }
    return true;
}

void verifySHA256(std::string_view actualHex, std::string_view expectedHex) {
    // A bad expected digest gets its own error, so a manifest without a usable digest is told
    // apart from a package that differs.
    if (!isValidSHA256(expectedHex)) {
        throw Error::missingOrInvalidSHA256();
    }
    const std::string expected = normalizedDigest(expectedHex);
    const std::string actual = normalizedDigest(actualHex);
    // Together with the check above, this proves both texts to be 64 characters long, which the
    // fixed-length loop relies on.
    if (!isValidSHA256(actual)) {
        throw Error::sha256Mismatch(expected, actual);
    }
    // No early exit: the time taken does not tell where the first difference lies.
    unsigned difference = 0;
    for (std::size_t i = 0; i < kDigestLength; ++i) {
        // Equal characters add 0, while 'a' against 'b' adds 0x61 ^ 0x62 = 3. Bits once set stay
        // set, so the sum is 0 only when all 64 match.
        difference |= static_cast<unsigned>(static_cast<unsigned char>(actual[i]) ^
                                            static_cast<unsigned char>(expected[i]));
    }
    if (difference != 0) {
        throw Error::sha256Mismatch(expected, actual);
    }
}

UpdateURL validateRedirectURL(std::string_view targetText, const UpdateURL& originalURL,
                              const UpdateURL& feedURL, bool /*isDownload*/) {
    const auto target = UpdateURL::parse(targetText);
    const std::string reported = target ? target->absoluteString : std::string(targetText);
    if (!target) {
        throw Error::redirectBlocked(reported);
    }
    // The address being left is checked as well as the feed, because validateDownloadURL knows
    // only the feed's scheme. With an http feed on localhost it would accept an http target there
    // even when the original address was https.
    if (downgradesFromHttps(originalURL.scheme, target->scheme) ||
        downgradesFromHttps(feedURL.scheme, target->scheme)) {
        throw Error::redirectBlocked(reported);
    }
    try {
        // Whatever rule is broken, a bad feed included, the caller sees one kind of error that
        // carries the target.
        return validateDownloadURL(target->absoluteString, feedURL);
    } catch (const UpdateValidationError&) {
        throw Error::redirectBlocked(reported);
    }
}

std::optional<UpdateURL> validateExternalPageURL(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // A link that does not parse, is not https or has no host ends like a missing one, so no
    // exception of the validator's own comes from here.
    auto url = UpdateURL::parse(trimmed);
    if (!url || url->scheme != "https" || !hasHost(*url)) {
        return std::nullopt;
    }
    return url;
}

bool hasValidELFHeader(const std::filesystem::path& file, UpdateArchitecture architecture) {
    // e_ident: magic, class, byte order, version; then e_type and e_machine (little-endian).
    constexpr std::size_t kHeaderBytes = 20;
    std::array<unsigned char, kHeaderBytes> header{};
    try {
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            return false;
        }
        stream.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
        if (stream.gcount() != static_cast<std::streamsize>(header.size())) {
            return false;
        }
    } catch (...) {
        return false;
    }
    constexpr unsigned char kElfClass64 = 2;
    constexpr unsigned char kLittleEndian = 1;
    constexpr std::uint16_t kMachineX86_64 = 62;
    constexpr std::uint16_t kMachineAArch64 = 183;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' ||
        header[4] != kElfClass64 || header[5] != kLittleEndian) {
        return false;
    }
    // The low byte comes first: B7 00 reads as 183 and 3E 00 as 62. Every architecture other than
    // arm64 is compared with the x86-64 number.
    const auto machine = static_cast<std::uint16_t>(header[18] | (header[19] << 8));
    return machine == (architecture == UpdateArchitecture::arm64 ? kMachineAArch64 : kMachineX86_64);
}

void validateExtractedAppBundle(const std::filesystem::path& bundle,
                                std::string_view expectedBundleIdentifier) {
    const std::string expected(expectedBundleIdentifier);
    std::optional<nlohmann::json> descriptor;
    {
        std::ifstream stream(bundle / "bundle.json", std::ios::binary);
        if (stream) {
            const std::string bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
            if (!stream.bad()) {
                descriptor = json::parse(bytes);
            }
        }
    }
    // A bundle.json that is missing, unreadable or not an object is reported like a missing
    // identifier: a mismatch with nothing found.
    if (!descriptor || !descriptor->is_object()) {
        throw Error::bundleIdentifierMismatch(expected, std::nullopt);
    }
    const auto identifier = descriptor->find("CFBundleIdentifier");
    if (identifier == descriptor->end() || !identifier->is_string()) {
        throw Error::bundleIdentifierMismatch(expected, std::nullopt);
    }
    // Compared exactly, with no trimming or change of case.
    if (identifier->get_ref<const std::string&>() != expected) {
        throw Error::bundleIdentifierMismatch(expected, identifier->get<std::string>());
    }
    const auto executable = descriptor->find("CFBundleExecutable");
    if (executable == descriptor->end() || !executable->is_string()) {
        throw Error::invalidExecutable("Missing CFBundleExecutable in bundle.json");
    }
    const std::string& name = executable->get_ref<const std::string&>();
    if (name.empty() || unicode::trimWhitespaceAndNewlines(name) != name) {
        throw Error::invalidExecutable("Empty or whitespace-padded CFBundleExecutable");
    }
    // The name must be one plain path component. An embedded NUL would cut the path short in
    // system calls, and ".." is refused even within a name such as "a..b".
    if (name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
        name.find("..") != std::string::npos) {
        throw Error::invalidExecutable("Unsafe CFBundleExecutable path: " + name);
    }

    std::error_code error;
    // weakly_canonical resolves links but accepts a missing last part, so an absent executable
    // gets as far as the existence test and its clearer message.
    const fs::path binFolder = fs::weakly_canonical(bundle / "bin", error);
    // Skipped after a failure, because a second call would overwrite the first one's error.
    const fs::path resolved = error ? fs::path() : fs::weakly_canonical(bundle / "bin" / name, error);
    std::string folderText = binFolder.string();
    // The closing slash makes the prefix test stop at a whole component; without it
    // "/x/bin-old/app" would count as inside "/x/bin".
    if (folderText.empty() || folderText.back() != '/') {
        folderText += '/';
    }
    // The resolved path is tested, so a link in bin/ that leads to another folder is refused
    // although its name looks right.
    if (error || resolved.string().rfind(folderText, 0) != 0) {
        throw Error::invalidExecutable("Executable escapes bin/");
    }
    // If the file cannot be examined, exists returns false and the bundle is refused.
    if (!fs::exists(resolved, error) || fs::is_directory(resolved, error)) {
        throw Error::invalidExecutable("Executable missing at bin/" + name);
    }
    if (!hasValidELFHeader(resolved)) {
        throw Error::invalidExecutable("Executable is not a valid ELF binary");
    }
}

}  // namespace glimmet::UpdateSecurityValidator
