/*
 * Decides which kind of scheme stands before a separator, and whether a finished link has the
 * shape its scheme calls for. The first reads backwards from the colon and looks the word up in
 * the scheme tables; the second splits the link at its first colon and applies one rule per scheme
 * family. Neither keeps state of its own, and both ignore the case of the scheme.
 */
#include "core/text/links/detail/LinkSchemes.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {

namespace {

constexpr std::int64_t kMaxSchemeBytes = 26;

// The key packedLowercaseKey gives a lowercase word of up to eight bytes.
constexpr std::uint64_t packedWord(std::string_view word) {
    // The first letter ends up in the highest used byte: "ftp" gives 0x667470. A ninth letter
    // would push the first one out.
    std::uint64_t key = 0;
    for (const char c : word) {
        key = (key << 8) | static_cast<unsigned char>(c);
    }
    return key;
}

// The web schemes, compared as keys one by one (there are five).
constexpr std::array<std::uint64_t, 5> kWebSchemeKeys{
    packedWord("http"), packedWord("https"), packedWord("ftp"), packedWord("ftps"), packedWord("sftp")};

bool isSchemeByte(unsigned char b) {
    return isAsciiAlphanumeric(b) || b == '+' || b == '-' || b == '.';
}

}  // namespace

// On `none`, schemeStart still tells how far back the scan went.
SchemeClassification classifySchemeBeforeSeparator(std::string_view bytes, std::int64_t colon) {
    if (colon <= 0 || colon > byteCount(bytes)) {
        return {LinkSchemeKind::none, colon};
    }
    std::int64_t start = colon;
    while (start > 0 && colon - start < kMaxSchemeBytes && isSchemeByte(byteAt(bytes, start - 1))) {
        --start;
    }
    // A run longer than the limit is refused whole; otherwise its last 26 bytes could pass for a
    // scheme.
    if (colon - start == kMaxSchemeBytes && start > 0 && isSchemeByte(byteAt(bytes, start - 1))) {
        return {LinkSchemeKind::none, start};
    }
    const std::int64_t length = colon - start;
    // The run is not shortened to reach a letter: "1http" starts with a digit and yields none.
    if (length < 2 || !isAsciiLetter(byteAt(bytes, start))) {
        return {LinkSchemeKind::none, start};
    }
    const std::string_view scheme = slice(bytes, start, colon);
    // Up to eight bytes fit one integer key, so the lookups need no lowercased copy. Web is tested
    // first and wins over the other sets.
    if (length <= 8) {
        const std::uint64_t key = *packedLowercaseKey(scheme);
        if (std::find(kWebSchemeKeys.begin(), kWebSchemeKeys.end(), key) != kWebSchemeKeys.end()) {
            return {LinkSchemeKind::web, start};
        }
        if (remoteSchemes().packed().contains(key)) {
            return {LinkSchemeKind::remote, start};
        }
        if (appSchemes().packed().contains(key)) {
            return {LinkSchemeKind::app, start};
        }
        return {LinkSchemeKind::none, start};
    }
    // Longer words are looked up among the app schemes only, so a web or remote scheme must fit in
    // eight bytes.
    return {appSchemes().contains(scheme) ? LinkSchemeKind::app : LinkSchemeKind::none, start};
}

bool isPlausibleLink(std::string_view link) {
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string scheme = lowercasedIfNeeded(link.substr(0, colon));
    if (!supportedCustomSchemes().containsText(scheme)) {
        return false;
    }
    const std::string_view rest = link.substr(colon + 1);
    if (scheme == "mailto") {
        const std::size_t at = rest.find('@');
        if (at == std::string_view::npos || at == 0) {
            return false;
        }
        // The dot test comes first because it also proves the domain is not empty, which front()
        // and back() require.
        const std::string_view domain = rest.substr(at + 1);
        return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
    }
    if (scheme == "magnet") {
        return rest.size() >= 2 && rest.front() == '?';
    }
    if (scheme == "tel" || scheme == "sms") {
        return std::any_of(rest.begin(), rest.end(),
                           [](char c) { return isAsciiDigit(static_cast<unsigned char>(c)); });
    }
    if (scheme == "facetime" || scheme == "facetime-audio" || scheme == "x-apple.systempreferences") {
        return !rest.empty();
    }
    // Every scheme still left needs "//" and at least one byte after it, so `after` is never empty
    // below.
    if (rest.size() <= 2 || rest.substr(0, 2) != "//") {
        return false;
    }
    const std::string_view after = rest.substr(2);
    if (scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "sftp" || scheme == "ftps") {
        const std::string_view authority = after.substr(0, after.find_first_of("/?#"));
        if (authority.empty()) {
            return false;
        }
        const std::size_t at = authority.rfind('@');
        const std::string_view hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
        if (hostPart.empty()) {
            return false;
        }
        // Bracketed hosts are settled before the port is cut off, since an IPv6 address holds
        // colons itself.
        if (hostPart.front() == '[') {
            return hostPart.find(']') != std::string_view::npos;
        }
        const std::string_view name = hostPart.substr(0, hostPart.find(':'));
        if (name.empty() || name.front() == '.' || name.back() == '.') {
            return false;
        }
        // Refuses names of punctuation alone, such as "--".
        return std::any_of(name.begin(), name.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return isAsciiAlphanumeric(b) || b >= 0x80;
        });
    }
    return after.front() != '/';
}

}  // namespace glimmet::URLMatcher
