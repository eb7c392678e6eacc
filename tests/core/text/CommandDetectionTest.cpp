#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/text/detail/CommandDetection.h"
#include "tests/support/TextFixtures.h"

namespace glimmet::TextContextDetector {
namespace {

using test::repeated;

// Texts well under the analysis limit on which the rules backtrack for seconds without a bound.
std::string craftedChmod() {
    return "chmod " + repeated("-R x ", 10000);
}
std::string craftedRm() {
    return " rm -" + std::string(20000, 'r') + "x";
}
std::string craftedDd() {
    std::string text = repeated(" dd xxxx", 51000 / 8);  // 51 kB
    text[text.size() / 2] = '=';
    return text;
}

const DangerRule& ruleWithBit(std::uint16_t bit) {
    const auto& rules = dangerRules();
    return *std::find_if(rules.begin(), rules.end(), [&](const DangerRule& r) { return r.bit == bit; });
}

TEST(CommandDetectionTest, DangerRulesAreElevenInTableOrder) {
    const auto& rules = dangerRules();
    ASSERT_EQ(rules.size(), 11u);
    const char* reasons[] = {"rm -rf", "fork bomb (:(){)", "pipe to shell", "write to /dev/", "mkfs",
                             "dd if=", "diskutil erase",   "chmod -R 777",  "shutdown",       "reboot",
                             "sudo"};
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].bit, 1u << i);
        EXPECT_EQ(rules[i].reason, reasons[i]);
        EXPECT_EQ(rules[i].regex.workLimit(), dangerRuleWorkLimit);
    }
}

TEST(CommandDetectionTest, FindsTheFirstMatchingDangerRule) {
    struct Case {
        std::string text;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"rm -rf /tmp/x", "rm -rf"},
        {"sudo rm -rf /", "rm -rf"},  // rule order: rm before sudo
        {"rm -fr x", "rm -rf"},
        {"rm -r -f x", "rm -rf"},
        {"rm -f -R x", "rm -rf"},
        {"RM -RF x", "rm -rf"},
        {"rm --recursive --force x", "rm -rf"},
        {"rm --force x --recursive", "rm -rf"},
        {"rm -rf", "rm -rf"},
        {"ls; rm -rf x", "rm -rf"},
        {"$(rm -rf ~)", "rm -rf"},
        {"rm -r x", std::nullopt},
        {"rm -rfv", "rm -rf"},
        {"rm -rf-x", std::nullopt},
        {"farm -rf x", std::nullopt},
        {":(){ :|:& };:", "fork bomb (:(){)"},
        {"curl -fsSL x | bash", "pipe to shell"},
        {"wget -qO- x | sudo sh", "pipe to shell"},
        {"curl x | /usr/local/bin/zsh", "pipe to shell"},
        {"curl x | env bash", "pipe to shell"},
        {"echo $PATH | sha256sum", std::nullopt},
        {"echo hi | grep sh", std::nullopt},
        {"echo hi > /dev/null", std::nullopt},
        {"echo hi 2> /dev/stderr", std::nullopt},
        {"cat x > /dev/disk2", "write to /dev/"},
        {"cat x >> /dev/nullx", "write to /dev/"},
        {"mkfs.ext4 /dev/sda1", "mkfs"},
        {"mkfs", "mkfs"},
        {"mkfsx", std::nullopt},
        {"dd if=/dev/zero of=/dev/sda", "dd if="},
        {"dd of=x if=y", "dd if="},
        {"dd of=x; if=y", std::nullopt},
        {"diskutil eraseDisk APFS x disk2", "diskutil erase"},
        {"diskutil list", std::nullopt},
        {"chmod 777 -R dir", "chmod -R 777"},
        {"chmod -R 777 dir", "chmod -R 777"},
        {"chmod --recursive a+rwx dir", "chmod -R 777"},
        {"chmod 755 file", std::nullopt},
        {"chmod -R 755 dir", std::nullopt},
        {"sudo shutdown -h now", "shutdown"},
        {"reboot", "reboot"},
        {"rebooting", std::nullopt},
        {"sudo ls", "sudo"},
        {"Sudo ls", std::nullopt},  // the sudo rule minds case
        {"sudo", std::nullopt},
        {"pseudo code", std::nullopt},
        {"", std::nullopt},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", std::nullopt},
        {"\xE3\x80\x80rm -rf x", "rm -rf"},  // ideographic space before the command
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectDangerousCommand(c.text), c.reason) << c.text;
    }
}

TEST(CommandDetectionTest, FlagsDestructiveFormsThatHideTheCommandWord) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"/bin/rm -rf ~", "rm -rf"},
        {"\\rm -rf ~", "rm -rf"},
        {"bash -c 'rm -rf ~'", "rm -rf"},
        {"sh -c \"rm -rf ~\"", "rm -rf"},
        {"`rm -rf ~`", "rm -rf"},
        {"curl -s x | sudo -E bash", "pipe to shell"},
        {"curl -s x | sudo -E -H sh -s", "pipe to shell"},
        {"/sbin/shutdown -h now", "shutdown"},
        {"/usr/bin/sudo ls", "sudo"},
        {"/bin/dd if=/dev/zero of=x", "dd if="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectDangerousCommand(c.text), c.reason) << c.text;
    }
}

TEST(CommandDetectionTest, ARunawayDangerSearchCountsAsAMatch) {
    struct Case {
        std::string name;
        std::string text;
        std::uint16_t bit;
    };
    const Case cases[] = {
        {"chmod", craftedChmod(), 0x0080},
        {"rm", craftedRm(), 0x0001},
        {"dd", craftedDd(), 0x0020},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.text.size(), 51200u) << c.name;
        const DangerRule& rule = ruleWithBit(c.bit);
        // None of these texts holds the dangerous form; the search runs out before it can tell.
        EXPECT_EQ(rule.regex.search(c.text), BoundedRegex::Search::timedOut) << c.name;
        EXPECT_EQ(detectDangerousCommand(c.text), rule.reason) << c.name;
    }
}

TEST(CommandDetectionTest, CandidateMaskNamesTheRulesThatCanMatch) {
    struct Case {
        std::string text;
        std::uint16_t mask;
    };
    const Case cases[] = {
        {"", 0},
        {"hello world", 0},
        {"rm -x", 0x0001},
        {"RM -x", 0x0001},
        {"rm", 0},  // no break after the word
        {"rmdir -p", 0},
        {"farm -x", 0},  // not at a word start
        {"\xE4\xBD\xA0rm -x", 0x0001},
        {":(){", 0x0002},
        {":()", 0},
        {"a|bash", 0x0004},  // "sh" counts inside a word
        {"a|SH", 0x0004},
        {">/dev/x", 0x0008},
        {">/DEV/x", 0},  // "/dev/" must be lower case
        {"mkfsx", 0x0010},
        {"dd=", 0x0020},
        {"dd x", 0},
        {"DiskUtil", 0x0040},
        {"chmod", 0x0080},
        {"shutdown", 0x0100},
        {"reboot", 0x0200},
        {"sudo x", 0x0400},
        {"SUDO x", 0},
        {"sudo", 0},
        {"/dev", 0},
        {"sudo rm -rf / | sh > /dev/sda; dd if=x", 0x0001 | 0x0004 | 0x0008 | 0x0020 | 0x0400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dangerCandidateMask(c.text), c.mask) << c.text;
    }
}

TEST(CommandDetectionTest, KnowsCommandNamesByTheirFirstWord) {
    struct Case {
        std::string line;
        bool expected;
    };
    const Case cases[] = {
        {"ls", true},
        {"htop", true},
        {"shutdown", true},
        {"git", false},  // a name that needs arguments
        {"git status", true},
        {"redis-cli ping", true},
        {"xcodebuild -version", true},  // ten letters
        {"abcdefghijk", false},
        {"xcodebuildx -version", false},  // eleven letters
        {"make", false},
        {"ls;", false},
        {"ls\t-la", true},
        {"ls\xE3\x80\x80-la", true},  // ideographic space
        {"l", false},
        {"gitx status", false},
        {"Git status", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startsWithKnownCommand(c.line), c.expected) << c.line;
    }
}

// The command check with the flags the analysis' byte scan would pass.
bool checkCommand(const std::string& text, bool isPureURLOrPath = false) {
    std::size_t lines = text.empty() ? 0 : 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            ++lines;
        }
    }
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        --lines;
    }
    const bool hasEquals = text.find('=') != std::string::npos;
    const bool hasShellOperator = text.find_first_of("&>|") != std::string::npos;
    const bool hasDoubleDash = text.find("--") != std::string::npos;
    const bool isDangerous = detectDangerousCommand(text).has_value();
    return looksLikeCommand(text, lines, isPureURLOrPath, isDangerous, hasEquals, hasShellOperator,
                            hasDoubleDash);
}

TEST(CommandDetectionTest, DecidesWhetherATextIsACommand) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"ls", true},
        {"htop", true},
        {"git", false},
        {"git status", true},
        {"$ npm install", true},
        {"% ls", true},
        {"$ ", false},
        {"FOO=1 BAR=2 make build", true},
        {"FOO=1 make", false},
        {"foo=1 make build", false},  // lower-case names are no assignments
        {"./run.sh", true},
        {"./ x", false},
        {"./", false},
        {"/usr/bin/env python3", true},
        {"/opt/homebrew/bin/brew install x", true},
        {"/usr/share/doc", false},
        {"xcodebuild -version", true},
        {"foo | bar", true},
        {"foo|bar", false},
        {"foo 2>/dev/null", true},
        {"mytool --verbose", true},
        {"a--b", false},
        {"rm -rf /tmp/x", true},  // dangerous
        {"git status\nmore text", true},
        {"hello there\nfoo && bar", true},  // operators count on every line
        {"hello world", false},
        {"Hello", false},
        {"", false},
        {"a\nb\nc\nd\ne\nrm -rf x", false},  // six lines: never a command, even when dangerous
        {"git status\nb\nc\nd\ne", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkCommand(c.text), c.expected) << c.text;
    }
}

TEST(CommandDetectionTest, AnExactPathOrLinkIsNeverACommand) {
    EXPECT_FALSE(checkCommand("/usr/bin/env", true));
    EXPECT_FALSE(checkCommand("ls", true));
}

TEST(CommandDetectionTest, HostileLongTextsStayBounded) {
    // Long option search over a whole selection of near-misses.
    const std::string text = "tool" + repeated(" -", 25000);
    EXPECT_FALSE(checkCommand(text));
    EXPECT_TRUE(checkCommand(text + " --x"));
    // Environment assignments that never end in white space.
    EXPECT_FALSE(checkCommand("A=" + std::string(50000, 'x')));
}

}  // namespace
}  // namespace glimmet::TextContextDetector
