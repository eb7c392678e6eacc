/*
 * Holds the words and punctuation the link matcher decides by. Each word list is a constexpr array
 * checked by isCompleteList during the build; its accessor copies it, on the first call, into a
 * function-local TokenSet that adds the forms used for lookups. The arrays need no run-time setup,
 * so an accessor can be called even while another file's globals are being initialised. The
 * punctuation list skips TokenSet and is handed out as a view of its array.
 */
#include "core/text/links/detail/URLMatcherTables.h"

#include <algorithm>
#include <array>

namespace glimmet::URLMatcher {

namespace {

// A lost or repeated entry fails the build: every slot of a fixed-size list is filled and distinct.
template <std::size_t N>
constexpr bool isCompleteList(const std::array<std::string_view, N>& list) {
    for (std::size_t i = 0; i < N; ++i) {
        // An array given fewer words than its declared size is padded with empty views: a list
        // declared as 7 but given 6 has an empty list[6] and fails here. Too many words already
        // fail to compile, so adding or removing a word means changing the size beside it.
        if (list[i].empty()) {
            return false;
        }
        for (std::size_t j = i + 1; j < N; ++j) {
            // Texts are compared as written, so "rs" and "RS" would pass as distinct; keep entries
            // in lower case. Repeats are caught within one list only, as a word may stand in
            // several.
            if (list[i] == list[j]) {
                return false;
            }
        }
    }
    return true;
}

// clang-format off
constexpr std::array<std::string_view, 64> kSupportedCustomSchemes{
    "http", "https", "ftp", "sftp", "ftps", "ssh", "smb", "afp", "vnc", "rdp", "telnet", "mailto", "tel",
    "sms", "facetime", "facetime-audio", "dict", "maps", "notes", "shortcuts", "x-apple.systempreferences",
    "itms-apps", "magnet", "thunder", "ed2k", "ruvo", "glimmet", "vscode", "vscode-insiders", "cursor",
    "windsurf", "zed", "xcode", "jetbrains", "idea", "goland", "pycharm", "webstorm", "clion", "datagrip",
    "iterm2", "warp", "obsidian", "notion", "craftdocs", "bear", "things", "linear", "figma", "raycast",
    "alfred", "slack", "discord", "tg", "wechat", "feishu", "lark", "dingtalk", "zoommtg", "zoomus",
    "msteams", "spotify", "tailscale", "onepassword"};
static_assert(isCompleteList(kSupportedCustomSchemes));

// These six are in kSupportedCustomSchemes too, and none is in kAppSchemes. A scheme added here
// needs adding there as well to count as supported.
constexpr std::array<std::string_view, 6> kRemoteSchemes{
    "ssh", "smb", "afp", "vnc", "rdp", "telnet"};
static_assert(isCompleteList(kRemoteSchemes));

// Each of these is also in kSupportedCustomSchemes. Together with the remote schemes they make 54
// of its 64 entries; the other ten, such as "https" and "mailto", are in neither sublist.
constexpr std::array<std::string_view, 48> kAppSchemes{
    "vscode", "vscode-insiders", "cursor", "windsurf", "zed", "xcode", "jetbrains", "idea", "goland",
    "pycharm", "webstorm", "clion", "datagrip", "ruvo", "glimmet", "dict", "obsidian", "notion",
    "craftdocs", "bear", "things", "linear", "figma", "raycast", "alfred", "iterm2", "warp", "maps",
    "notes", "shortcuts", "itms-apps", "facetime", "facetime-audio", "slack", "discord", "tg", "wechat",
    "feishu", "lark", "dingtalk", "zoommtg", "zoomus", "msteams", "spotify", "thunder", "ed2k", "tailscale",
    "onepassword"};
static_assert(isCompleteList(kAppSchemes));

constexpr std::array<std::string_view, 111> kFileExtensions{
    "swift", "json", "yaml", "yml", "toml", "xml", "plist", "txt", "log", "csv", "html", "htm", "css",
    "scss", "less", "js", "jsx", "ts", "tsx", "mjs", "cjs", "vue", "svelte", "c", "h", "cpp", "hpp", "cc",
    "m", "mm", "java", "kt", "kts", "go", "rs", "py", "rb", "php", "sh", "bash", "zsh", "fish", "bat",
    "ps1", "pl", "sql", "md", "markdown", "rst", "tex", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx",
    "png", "jpg", "jpeg", "gif", "webp", "svg", "ico", "icns", "mp3", "mp4", "mov", "avi", "mkv", "wav",
    "flac", "zip", "tar", "gz", "bz2", "xz", "rar", "7z", "dmg", "pkg", "iso", "bin", "exe", "dll", "so",
    "dylib", "jar", "war", "lock", "env", "ini", "cfg", "conf", "bak", "tmp", "swp", "strings", "xcodeproj",
    "xcworkspace", "pbxproj", "nib", "xib", "storyboard", "entitlements", "lproj", "bundle", "framework",
    "podspec", "gradle", "cmake"};
static_assert(isCompleteList(kFileExtensions));

// None of these is in kKnownTLDs, so a caller that accepts them has to ask for this set by itself.
// All but "ml" are also in kFileExtensions: "main.rs" may be a file or a host.
constexpr std::array<std::string_view, 7> kAmbiguousTLDs{
    "rs", "so", "sh", "cc", "md", "pl", "ml"};
static_assert(isCompleteList(kAmbiguousTLDs));

constexpr std::array<std::string_view, 216> kKnownTLDs{
    "com", "org", "net", "edu", "gov", "mil", "int", "biz", "info", "name", "pro", "mobi", "asia", "xyz",
    "icu", "vip", "top", "wang", "win", "one", "pub", "red", "run", "fun", "live", "link", "app", "dev",
    "io", "ai", "co", "me", "tv", "gg", "tech", "site", "online", "page", "plus", "blog", "wiki", "cloud",
    "network", "systems", "digital", "software", "design", "studio", "shop", "store", "club", "work", "ltd",
    "group", "team", "space", "world", "life", "news", "media", "tools", "zone", "chat", "cool", "fyi",
    "host", "press", "website", "email", "solutions", "services", "agency", "center", "company", "support",
    "games", "guide", "health", "help", "house", "land", "market", "money", "school", "show", "social",
    "today", "earth", "ing", "lol", "moe", "ooo", "rocks", "codes", "build", "bio", "bot", "box", "click",
    "docs", "download", "events", "expert", "finance", "fund", "global", "hub", "inc", "legal", "love",
    "marketing", "new", "ninja", "photos", "projects", "review", "sale", "search", "security", "server",
    "stream", "tips", "trade", "video", "watch", "works", "wtf", "cn", "jp", "uk", "de", "fr", "ca", "au",
    "us", "eu", "ch", "nl", "se", "no", "fi", "dk", "es", "it", "br", "in", "kr", "tw", "hk", "sg", "ru",
    "nz", "ie", "at", "be", "cz", "gr", "hu", "il", "mx", "my", "ph", "pt", "ro", "th", "tr", "ua", "vn",
    "za", "ar", "cl", "id", "ly", "fm", "im", "gl", "vc", "ac", "la", "ws", "bz", "nu", "sk", "si", "hr",
    "bg", "lt", "lv", "ee", "lu", "mt", "cy", "pe", "uy", "ve", "ec", "cr", "pa", "ae", "sa", "qa", "pk",
    "mo", "to", "cx", "is", "gs", "st", "sx", "pw", "su", "by", "kz", "uz", "ge", "az"};
static_assert(isCompleteList(kKnownTLDs));

constexpr std::array<std::string_view, 7> kLocalSuffixes{
    "local", "lan", "internal", "intranet", "localhost", "localdomain", "arpa"};
static_assert(isCompleteList(kLocalSuffixes));

// Written in their own scripts, not in the "xn--" form. Lengths count in UTF-8 bytes: "中国" takes 6
// and fits a packed key of up to 8, while "中文网" takes 9 and does not.
constexpr std::array<std::string_view, 29> kIdnTLDs{
    "中国", "中國", "公司", "网络", "網絡", "网址", "商城", "信息", "在线", "中文网", "集团", "我爱你", "移动", "机构", "组织机构", "政务",
    "公益", "香港", "台湾", "台灣", "澳门", "澳門", "新加坡", "日本", "한국", "みんな", "рф", "укр", "бел"};
static_assert(isCompleteList(kIdnTLDs));
// clang-format on

}  // namespace

const TokenSet& supportedCustomSchemes() {
    static const TokenSet set(kSupportedCustomSchemes);
    return set;
}

const TokenSet& remoteSchemes() {
    static const TokenSet set(kRemoteSchemes);
    return set;
}

const TokenSet& appSchemes() {
    static const TokenSet set(kAppSchemes);
    return set;
}

const TokenSet& fileExtensions() {
    static const TokenSet set(kFileExtensions);
    return set;
}

const TokenSet& ambiguousTLDs() {
    static const TokenSet set(kAmbiguousTLDs);
    return set;
}

const TokenSet& knownTLDs() {
    static const TokenSet set(kKnownTLDs);
    return set;
}

const TokenSet& localSuffixes() {
    static const TokenSet set(kLocalSuffixes);
    return set;
}

const TokenSet& idnTLDs() {
    static const TokenSet set(kIdnTLDs);
    return set;
}

std::span<const char32_t> trailingPunctuationScalars() {
    // Static storage keeps the returned span valid after the call. The first ten entries are the
    // characters of trailingStopBytes in the header, so change both together. Of the brackets only
    // closing ones appear, and the plain ")" and "]" are not among them.
    static constexpr std::array<char32_t, 24> scalars{
        U'.',      U',',      U';',      U':',      U'!',      U'?',      U'\'',     U'"',
        U'>',      U'`',      U'\u3002', U'\uFF0C', U'\uFF1B', U'\uFF1A', U'\uFF01', U'\uFF1F',
        U'\uFF09', U'\u3011', U'\u300B', U'\u3001', U'\u300D', U'\u300F', U'\u201D', U'\u2019'};
    // Missing initialisers would be filled with U'\0', so this catches a list shorter than its
    // declared 24.
    static_assert(std::find(scalars.begin(), scalars.end(), U'\0') == scalars.end());
    return scalars;
}

// Takes a decoded character, not a byte: U+3002 is three bytes in UTF-8 and matches only once
// decoded. The search is linear, at most 24 comparisons.
bool isTrailingPunctuationScalar(char32_t scalar) {
    const auto& scalars = trailingPunctuationScalars();
    return std::find(scalars.begin(), scalars.end(), scalar) != scalars.end();
}

}  // namespace glimmet::URLMatcher
