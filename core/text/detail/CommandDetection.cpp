#include "core/text/detail/CommandDetection.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::TextContextDetector {
namespace {

// What may stand right before a command word: a separator, a path ("/bin/rm"), a backslash that
// defeats aliases ("\rm") or a quote ("bash -c 'rm ...'").
#define GLIMMET_COMMAND_START R"re((?:^|[\s;|&(/\\'"`]))re"

struct RuleSource {
    std::uint16_t bit;
    const char* reason;
    const char* pattern;
};

constexpr std::array<RuleSource, 11> kRuleSources{{
    {0x0001, "rm -rf",
     "(?i)" GLIMMET_COMMAND_START
     R"re(rm\s+(?:-[a-zA-Z]*[rR][a-zA-Z]*f[a-zA-Z]*|-[a-zA-Z]*f[a-zA-Z]*[rR][a-zA-Z]*|-[a-zA-Z]*[rR][a-zA-Z]*\s+-[a-zA-Z]*f[a-zA-Z]*|-[a-zA-Z]*f[a-zA-Z]*\s+-[a-zA-Z]*[rR][a-zA-Z]*|--recursive\b[^\n;|&]*--force|--force\b[^\n;|&]*--recursive)(?:\s|$))re"},
    {0x0002, "fork bomb (:(){)", R"re(:\s*\(\s*\)\s*\{)re"},
    // Options may follow sudo ("| sudo -E bash").
    {0x0004, "pipe to shell",
     R"re((?i)\|\s*(?:sudo(?:\s+-[^\s;|&]+)*\s+|env\s+)?(?:/(?:usr/)?(?:local/)?bin/)?(?:sh|bash|zsh)\b)re"},
    {0x0008, "write to /dev/", R"re(>{1,2}\s*/dev/(?!null\b|stdout\b|stderr\b))re"},
    {0x0010, "mkfs", "(?i)" GLIMMET_COMMAND_START R"re(mkfs(?:\.[a-z0-9_]+)?(?:\s|$))re"},
    {0x0020, "dd if=", "(?i)" GLIMMET_COMMAND_START R"re(dd\s+[^\n;|&]*\bif=)re"},
    {0x0040, "diskutil erase", "(?i)" GLIMMET_COMMAND_START R"re(diskutil\s+erase\w*)re"},
    {0x0080, "chmod -R 777",
     "(?i)" GLIMMET_COMMAND_START
     R"re(chmod\s+[^\n;|&]*(?:(?:-R|--recursive)\s+[^\n;|&]*(?:0?777|a\+rwx)|(?:0?777|a\+rwx)\s+[^\n;|&]*(?:-R|--recursive))\b)re"},
    {0x0100, "shutdown", "(?i)" GLIMMET_COMMAND_START R"re(shutdown(?:\s|$))re"},
    {0x0200, "reboot", "(?i)" GLIMMET_COMMAND_START R"re(reboot(?:\s|$))re"},
    {0x0400, "sudo", GLIMMET_COMMAND_START R"re(sudo\s+)re"},
}};

#undef GLIMMET_COMMAND_START

using utf8::asciiLower;
using utf8::isAsciiAlphanumeric;

// `word` (lower case) starts at i, ignoring case.
bool hasWordAt(std::string_view text, std::size_t i, std::string_view word) {
    if (text.size() - i < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (asciiLower(static_cast<unsigned char>(text[i + k])) != static_cast<unsigned char>(word[k])) {
            return false;
        }
    }
    return true;
}

bool hasBreakAfter(std::string_view text, std::size_t end) {
    return end < text.size() && !isAsciiAlphanumeric(static_cast<unsigned char>(text[end]));
}

std::size_t skippedSequenceLength(unsigned char lead, std::size_t remaining) {
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return length <= remaining ? length : 1;
}

const std::optional<BoundedRegex>& environmentAssignmentRegex() {
    static const std::optional<BoundedRegex> regex =
        BoundedRegex::compile(R"re(^(?:[A-Z_][A-Z0-9_]*=\S+\s+)+)re", finderWorkLimit);
    return regex;
}

const std::optional<BoundedRegex>& longOptionRegex() {
    static const std::optional<BoundedRegex> regex =
        BoundedRegex::compile(R"re(\s--[a-zA-Z0-9])re", finderWorkLimit);
    return regex;
}

const std::unordered_set<std::string_view>& standaloneCommands() {
    static const std::unordered_set<std::string_view> names{
        "ls",       "ps",      "pwd",  "lsof",    "whoami", "uname",    "uptime",
        "ifconfig", "netstat", "htop", "pbpaste", "reboot", "shutdown",
    };
    return names;
}

const std::unordered_set<std::string_view>& commandNames() {
    static const std::unordered_set<std::string_view> names{
        "git",       "brew",    "swift",    "curl",   "wget",       "docker",   "kubectl",  "helm",
        "terraform", "npm",     "pnpm",     "yarn",   "npx",        "bun",      "deno",     "node",
        "python",    "python3", "pip",      "pip3",   "uv",         "go",       "cargo",    "rustc",
        "rustup",    "ls",      "cd",       "cat",    "grep",       "rg",       "find",     "ssh",
        "scp",       "rsync",   "make",     "cmake",  "xcodebuild", "xcrun",    "open",     "kill",
        "pkill",     "killall", "lsof",     "ps",     "tar",        "zip",      "unzip",    "chmod",
        "chown",     "mkdir",   "rm",       "cp",     "mv",         "touch",    "ln",       "echo",
        "export",    "unset",   "source",   "sudo",   "sh",         "bash",     "zsh",      "sed",
        "awk",       "jq",      "xargs",    "head",   "tail",       "wc",       "sort",     "uniq",
        "tee",       "ping",    "dig",      "nc",     "openssl",    "codesign", "defaults", "launchctl",
        "diskutil",  "hdiutil", "shutdown", "reboot", "mkfs",       "dd",       "gh",       "aws",
        "gcloud",    "sqlite3", "psql",     "mysql",  "redis-cli",  "tmux",     "vim",      "nvim",
        "clang",     "gcc",
    };
    return names;
}

bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The text before the first line break, trimmed; the whole text when there is none.
std::string_view firstLine(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t next = offset;
        if (isLineBreakScalar(utf8::decodeNext(text, next))) {
            return unicode::trimWhitespaceAndNewlines(text.substr(0, offset));
        }
        offset = next;
    }
    return text;
}

// The part of the line after leading environment assignments ("FOO=1 BAR=2 make").
std::string_view dropEnvironmentAssignments(std::string_view line) {
    const auto& regex = environmentAssignmentRegex();
    if (!regex) {
        return line;
    }
    const std::u16string utf16 = toUtf16(line);
    BoundedRegex::Scanner scanner(*regex);
    scanner.reset(utf16);
    if (!scanner.next()) {
        return line;
    }
    const auto span = scanner.group(0);
    if (!span) {
        return line;
    }
    const std::size_t consumed =
        toUtf8(std::u16string_view(utf16).substr(0, static_cast<std::size_t>(span->length))).size();
    return unicode::trimWhitespaceAndNewlines(line.substr(std::min(consumed, line.size())));
}

bool startsWithProgramDirectory(std::string_view line) {
    static constexpr std::array<std::string_view, 4> kDirectories{"/bin/", "/usr/bin/", "/usr/local/bin/",
                                                                  "/opt/homebrew/bin/"};
    return std::any_of(kDirectories.begin(), kDirectories.end(),
                       [&](std::string_view d) { return line.starts_with(d); });
}

// "./x": a relative program, but not "./ x".
bool startsWithRelativeProgram(std::string_view line) {
    if (!line.starts_with("./") || line.size() <= 2) {
        return false;
    }
    std::size_t offset = 2;
    return !unicode::isWhitespaceOrNewline(utf8::decodeNext(line, offset));
}

bool containsShellOperator(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kOperators{" | ",  " && ",  " || ", " > ",
                                                                " >> ", " 2>&1", " 2>"};
    return std::any_of(kOperators.begin(), kOperators.end(),
                       [&](std::string_view op) { return text.find(op) != std::string_view::npos; });
}

}  // namespace

const std::vector<DangerRule>& dangerRules() {
    static const std::vector<DangerRule> rules = [] {
        std::vector<DangerRule> built;
        for (const auto& source : kRuleSources) {
            if (auto regex = BoundedRegex::compile(source.pattern, dangerRuleWorkLimit)) {
                built.push_back(DangerRule{source.bit, source.reason, std::move(*regex)});
            }
        }
        return built;
    }();
    return rules;
}

std::uint16_t dangerCandidateMask(std::string_view text) {
    bool open = false, close = false, brace = false, colon = false, pipe = false, greater = false,
         equals = false, dash = false, dev = false, sh = false, chmod = false, mkfs = false, diskutil = false,
         reboot = false, shutdown = false, rm = false, dd = false, sudo = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto raw = static_cast<unsigned char>(text[i]);
        if (raw >= 0x80) {
            i += skippedSequenceLength(raw, text.size() - i);
            continue;
        }
        const unsigned char b = asciiLower(raw);
        switch (b) {
            case '(':
                open = true;
                break;
            case ')':
                close = true;
                break;
            case '{':
                brace = true;
                break;
            case ':':
                colon = true;
                break;
            case '|':
                pipe = true;
                break;
            case '>':
                greater = true;
                break;
            case '=':
                equals = true;
                break;
            case '-':
                dash = true;
                break;
            case '/':
                dev = dev || text.substr(i).starts_with("/dev/");
                break;
            default:
                break;
        }
        if (b == 's' && i + 1 < text.size() && asciiLower(static_cast<unsigned char>(text[i + 1])) == 'h') {
            sh = true;
        }
        const bool wordStart = i == 0 || !isAsciiAlphanumeric(static_cast<unsigned char>(text[i - 1]));
        // Only words starting with these letters can name a risky command; prose has a word start
        // every few bytes, so the others skip the comparisons.
        if (wordStart) {
            switch (b) {
                case 'c':
                    chmod = chmod || hasWordAt(text, i, "chmod");
                    break;
                case 'm':
                    mkfs = mkfs || hasWordAt(text, i, "mkfs");
                    break;
                case 'd':
                    diskutil = diskutil || hasWordAt(text, i, "diskutil");
                    dd = dd || (hasWordAt(text, i, "dd") && hasBreakAfter(text, i + 2));
                    break;
                case 'r':
                    reboot = reboot || hasWordAt(text, i, "reboot");
                    rm = rm || (hasWordAt(text, i, "rm") && hasBreakAfter(text, i + 2));
                    break;
                case 's':
                    shutdown = shutdown || hasWordAt(text, i, "shutdown");
                    sudo = sudo || (text.substr(i).starts_with("sudo") && hasBreakAfter(text, i + 4));
                    break;
                default:
                    break;
            }
        }
        ++i;
    }
    std::uint16_t mask = 0;
    const auto set = [&](bool condition, std::uint16_t bit) {
        if (condition) {
            mask |= bit;
        }
    };
    set(rm && dash, 0x0001);
    set(colon && open && close && brace, 0x0002);
    set(pipe && sh, 0x0004);
    set(greater && dev, 0x0008);
    set(mkfs, 0x0010);
    set(equals && dd, 0x0020);
    set(diskutil, 0x0040);
    set(chmod, 0x0080);
    set(shutdown, 0x0100);
    set(reboot, 0x0200);
    set(sudo, 0x0400);
    return mask;
}

std::optional<std::string> detectDangerousCommand(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::uint16_t mask = dangerCandidateMask(text);
    if (mask == 0) {
        return std::nullopt;
    }
    const std::u16string utf16 = toUtf16(text);
    BoundedRegex::WorkBudget budget{dangerCheckWorkLimit};
    for (const auto& rule : dangerRules()) {
        if ((mask & rule.bit) == 0) {
            continue;
        }
        // A search that ran out of time counts as a match: the command then needs confirmation.
        if (rule.regex.search(utf16, budget) != BoundedRegex::Search::notFound) {
            return rule.reason;
        }
    }
    return std::nullopt;
}

bool startsWithKnownCommand(std::string_view line) {
    std::size_t run = 0;
    while (run < line.size()) {
        const auto b = static_cast<unsigned char>(line[run]);
        if (!((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-')) {
            break;
        }
        if (run == 10) {
            return false;  // an eleventh byte: longer than any known name
        }
        ++run;
    }
    if (run < 2) {
        return false;
    }
    const std::string_view name = line.substr(0, run);
    if (run == line.size()) {
        return standaloneCommands().contains(name);
    }
    std::size_t offset = run;
    if (!unicode::isWhitespaceOrNewline(utf8::decodeNext(line, offset))) {
        return false;
    }
    return commandNames().contains(name);
}

bool looksLikeCommand(std::string_view text, std::size_t lineCount, bool isPureURLOrPath,
                      bool isDangerousCommand, bool hasEquals, bool hasShellOperator, bool hasDoubleDash) {
    if (isPureURLOrPath || lineCount < 1 || lineCount > 5) {
        return false;
    }
    if (isDangerousCommand) {
        return true;
    }
    std::string_view line = lineCount == 1 ? text : firstLine(text);
    if (line.starts_with("$ ") || line.starts_with("% ")) {
        line = unicode::trimWhitespaceAndNewlines(line.substr(2));
    }
    if (hasEquals && (lineCount == 1 || line.find('=') != std::string_view::npos)) {
        line = dropEnvironmentAssignments(line);
    }
    if (!line.empty()) {
        const auto first = static_cast<unsigned char>(line.front());
        if (first == '/' && startsWithProgramDirectory(line)) {
            return true;
        }
        if (first == '.' && startsWithRelativeProgram(line)) {
            return true;
        }
        if (first >= 'a' && first <= 'z' && startsWithKnownCommand(line)) {
            return true;
        }
    }
    if (hasShellOperator && containsShellOperator(text)) {
        return true;
    }
    if (hasDoubleDash) {
        const auto& regex = longOptionRegex();
        // Running out of time counts as no long option.
        return regex && regex->search(text) == BoundedRegex::Search::found;
    }
    return false;
}

}  // namespace glimmet::TextContextDetector
