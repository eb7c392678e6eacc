/*
 * Decides whether a selection reads as a shell command. The first line, freed of a prompt sign and
 * leading environment assignments, is compared with program directories, a relative path and
 * tables of command names; failing that, the whole text is searched for shell operators and a long
 * option. Flags supplied by the caller settle some cases at once and let the costlier searches be
 * skipped. The name tables are sorted and indexed at compile time, by first letter and by first
 * two letters, so that most words are refused without comparing names.
 */
#include "core/text/detail/CommandDetection.h"

#include <algorithm>
#include <array>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/detail/BoundedRegex.h"

namespace glimmet::TextContextDetector {

namespace {

using utf8::asciiLower;
using utf8::isAsciiAlphanumeric;

// Compiled on the first call and kept; initialisation of a local static is thread-safe. White
// space must follow each value, so "FOO=1 BAR=2 make" matches up to "make", while "FOO=1" alone
// does not match. Variable names in lower case are not recognised.
const std::optional<BoundedRegex>& environmentAssignmentRegex() {
    static const std::optional<BoundedRegex> regex =
        BoundedRegex::compile(R"re(^(?:[A-Z_][A-Z0-9_]*=\S+\s+)+)re", finderWorkLimit);
    return regex;
}

// White space must stand before the dashes and a letter or digit after them, so neither "a--b" nor
// a bare " -- " matches.
const std::optional<BoundedRegex>& longOptionRegex() {
    static const std::optional<BoundedRegex> regex =
        BoundedRegex::compile(R"re(\s--[a-zA-Z0-9])re", finderWorkLimit);
    return regex;
}

// Sorted, so that the names of one first letter stand together.
constexpr std::array<std::string_view, 13> kStandaloneCommands{
    "htop", "ifconfig", "ls",       "lsof",  "netstat", "pbpaste", "ps",
    "pwd",  "reboot",   "shutdown", "uname", "uptime",  "whoami"};
// These names count when white space follows: "git status" passes and "git" alone does not. A name
// that is good both ways, such as "ls", has to stand in both tables.
constexpr std::array<std::string_view, 98> kCommandNames{
    "awk",       "aws",       "bash",   "brew",       "bun",    "cargo",  "cat",    "cd",       "chmod",
    "chown",     "clang",     "cmake",  "codesign",   "cp",     "curl",   "dd",     "defaults", "deno",
    "dig",       "diskutil",  "docker", "echo",       "export", "find",   "gcc",    "gcloud",   "gh",
    "git",       "go",        "grep",   "hdiutil",    "head",   "helm",   "jq",     "kill",     "killall",
    "kubectl",   "launchctl", "ln",     "ls",         "lsof",   "make",   "mkdir",  "mkfs",     "mv",
    "mysql",     "nc",        "node",   "npm",        "npx",    "nvim",   "open",   "openssl",  "ping",
    "pip",       "pip3",      "pkill",  "pnpm",       "ps",     "psql",   "python", "python3",  "reboot",
    "redis-cli", "rg",        "rm",     "rsync",      "rustc",  "rustup", "scp",    "sed",      "sh",
    "shutdown",  "sort",      "source", "sqlite3",    "ssh",    "sudo",   "swift",  "tail",     "tar",
    "tee",       "terraform", "tmux",   "touch",      "uniq",   "unset",  "unzip",  "uv",       "vim",
    "wc",        "wget",      "xargs",  "xcodebuild", "xcrun",  "yarn",   "zip",    "zsh"};
// The letter index below depends on this order; a misplaced name would fall outside its run and
// not be found.
static_assert(std::is_sorted(kStandaloneCommands.begin(), kStandaloneCommands.end()));
static_assert(std::is_sorted(kCommandNames.begin(), kCommandNames.end()));
// The first letter minus 'a' is used as an index, so a name starting with anything else would
// break the tables.
static_assert(std::all_of(kStandaloneCommands.begin(), kStandaloneCommands.end(),
                          [](std::string_view name) { return name[0] >= 'a' && name[0] <= 'z'; }) &&
              std::all_of(kCommandNames.begin(), kCommandNames.end(),
                          [](std::string_view name) { return name[0] >= 'a' && name[0] <= 'z'; }));

// Where the names of each first letter start in a sorted table of lower-case names, one past the
// end for the last.
template <std::size_t N>
constexpr std::array<std::uint8_t, 27> firstLetterRuns(const std::array<std::string_view, N>& names) {
    // runs[letter] is the number of names whose first letter comes earlier. Among the standalone
    // commands "ls" and "lsof" are at 2 and 3, so the entry for l is 2 and the one for m is 4. The
    // 27th entry closes the run of z.
    std::array<std::uint8_t, 27> runs{};
    std::size_t k = 0;
    for (std::size_t letter = 0; letter <= 26; ++letter) {
        while (k < N && static_cast<std::size_t>(names[k][0] - 'a') < letter) {
            ++k;
        }
        // A byte holds positions up to 255, so a table must not grow beyond that many names.
        runs[letter] = static_cast<std::uint8_t>(k);
    }
    return runs;
}
constexpr auto kStandaloneCommandRuns = firstLetterRuns(kStandaloneCommands);
constexpr auto kCommandNameRuns = firstLetterRuns(kCommandNames);

// The longest name of either table for each first two letters (26 * first + second), 0 where no
// name starts with them: most words are told apart after their first few bytes.
constexpr std::array<std::uint8_t, 26 * 26> kLongestNameOfPair = [] {
    std::array<std::uint8_t, 26 * 26> longest{};
    const auto add = [&longest](std::string_view name) {
        // "ls" and "lsof" share the slot 26 * 11 + 18 = 304, which ends up holding 4, the longer
        // of the two lengths.
        const auto pair = static_cast<std::size_t>(26 * (name[0] - 'a') + (name[1] - 'a'));
        longest[pair] = std::max(longest[pair], static_cast<std::uint8_t>(name.size()));
    };
    for (const std::string_view name : kStandaloneCommands) {
        add(name);
    }
    for (const std::string_view name : kCommandNames) {
        add(name);
    }
    return longest;
}();
// The pair index reads the second letter of each name, so a one-letter name or one with a digit in
// second place must not enter either table.
static_assert(std::all_of(kCommandNames.begin(), kCommandNames.end(),
                          [](std::string_view name) {
                              return name.size() >= 2 && name[1] >= 'a' && name[1] <= 'z' &&
                                     name.size() <= 10;
                          }) &&
              std::all_of(kStandaloneCommands.begin(), kStandaloneCommands.end(), [](std::string_view name) {
                  return name.size() >= 2 && name[1] >= 'a' && name[1] <= 'z' && name.size() <= 10;
              }));

// `name` (starting with a lower-case letter) is one of the sorted table's names.
template <std::size_t N>
bool isNameIn(std::string_view name, const std::array<std::string_view, N>& names,
              const std::array<std::uint8_t, 27>& runs) {
    const std::size_t letter = static_cast<unsigned char>(name[0]) - 'a';
    // Compares just the names that share the first letter. letter + 1 is at most 26, the closing
    // entry.
    for (std::size_t k = runs[letter]; k < runs[letter + 1]; ++k) {
        if (names[k] == name) {
            return true;
        }
    }
    return false;
}

bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The text before the first line break, trimmed; the whole text when there is none.
std::string_view firstLine(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        // Decoding moves a copy, so offset still points at the start of the line break and the cut
        // leaves the break out.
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
    // The scanner borrows this buffer, so it must stay alive and unchanged until the span has been
    // read.
    const std::u16string utf16 = toUtf16(line);
    BoundedRegex::Scanner scanner(*regex);
    scanner.reset(utf16);
    // No match and a spent work limit end alike: the line is kept whole.
    if (!scanner.next()) {
        return line;
    }
    const auto span = scanner.group(0);
    if (!span) {
        return line;
    }
    // The span counts UTF-16 units but the line is UTF-8, so the matched prefix is converted back
    // to learn its byte length. "A=é make" has a prefix of 4 units and 5 bytes. The pattern is
    // anchored at the start, so the length alone describes the prefix.
    const std::size_t consumed =
        toUtf8(std::u16string_view(utf16).substr(0, static_cast<std::size_t>(span->length))).size();
    // Invalid bytes turn into U+FFFD and may grow in the round trip, so the count is capped;
    // substr throws when its start lies past the end.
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

// The blanks are part of the operators, so "a|b" or "x->y" does not count.
bool containsShellOperator(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kOperators{" | ",  " && ",  " || ", " > ",
                                                                " >> ", " 2>&1", " 2>"};
    return std::any_of(kOperators.begin(), kOperators.end(),
                       [&](std::string_view op) { return text.find(op) != std::string_view::npos; });
}

}  // namespace

std::span<const std::string_view> knownCommandNames() {
    return kCommandNames;
}

std::span<const std::string_view> standaloneCommandNames() {
    return kStandaloneCommands;
}

bool startsWithKnownCommand(std::string_view line) {
    // Every name starts with two lower-case letters; past the longest name of its first two, no
    // name can be the run.
    if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] < 'a' || line[1] > 'z') {
        return false;
    }
    // "gi" gives 3, for "git". With "give me" the loop below reaches the fourth letter at run 3
    // and returns false without looking at a table.
    const std::size_t longest =
        kLongestNameOfPair[static_cast<std::size_t>(26 * (line[0] - 'a') + (line[1] - 'a'))];
    if (longest == 0) {
        return false;
    }
    // The first two letters have been checked already. The run takes in lower-case letters, digits
    // and hyphens, the characters that names like "pip3" and "redis-cli" need.
    std::size_t run = 2;
    while (run < line.size()) {
        const auto b = static_cast<unsigned char>(line[run]);
        if (!((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-')) {
            break;
        }
        if (run == longest) {
            return false;  // longer than any name it could be
        }
        ++run;
    }
    const std::string_view name = line.substr(0, run);
    // The name fills the whole line, so there are no arguments and the standalone table decides.
    if (run == line.size()) {
        return isNameIn(name, kStandaloneCommands, kStandaloneCommandRuns);
    }
    std::size_t offset = run;
    // "git: fix" stops here, because the character after the name must be white space.
    if (!unicode::isWhitespaceOrNewline(utf8::decodeNext(line, offset))) {
        return false;
    }
    return isNameIn(name, kCommandNames, kCommandNameRuns);
}

bool looksLikeCommand(std::string_view text, std::size_t lineCount, bool isPureURLOrPath,
                      bool isDangerousCommand, bool hasEquals, bool hasShellOperator, bool hasDoubleDash) {
    // These exclusions come before the dangerous-command flag, so a pure URL or path, or a text of
    // more than five lines, is refused even with that flag set.
    if (isPureURLOrPath || lineCount < 1 || lineCount > 5) {
        return false;
    }
    if (isDangerousCommand) {
        return true;
    }
    std::string_view line = lineCount == 1 ? text : firstLine(text);
    // Removes a shell prompt: "$ git status" goes on as "git status". The blank is required, so
    // "$HOME" keeps its sign.
    if (line.size() >= 2 && (line[0] == '$' || line[0] == '%') && line[1] == ' ') {
        line = unicode::trimWhitespaceAndNewlines(line.substr(2));
    }
    // The flag speaks for the whole text, so with several lines the first one is checked for its
    // own "=" before the regex is run.
    if (hasEquals && (lineCount == 1 || line.find('=') != std::string_view::npos)) {
        line = dropEnvironmentAssignments(line);
    }
    // front needs at least one character, and the removals above can leave none.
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
    // Operators and the long option are looked for in the whole text, so a later line can still
    // make it a command.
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
