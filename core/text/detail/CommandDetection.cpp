#include "core/text/detail/CommandDetection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/support/FindBytes.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::TextContextDetector {
namespace {

// The patterns are concatenated pieces; clang-format would scatter them.
// clang-format off
// What may stand right before a command word: a separator, a path ("/bin/rm"), a backslash that
// defeats aliases ("\rm") or a quote ("bash -c 'rm ...'").
#define GLIMMET_COMMAND_START R"re((?:^|[\s;|&(/\\'"`]))re"

// The newer rules start with a literal word, so the engine only stops where that word occurs, and
// look back from it: a long text then costs next to nothing. `words` is a group of literal names.
// After the words: they stand where GLIMMET_COMMAND_START allows.
#define GLIMMET_AT_COMMAND_START(words) words R"re((?<![^\s;|&(/\\'"`])re" words ")"
// After the words: they start a command (start of the text or of a command, maybe after a path),
// or follow sudo and its kin or a shell's "-c". For names that are also English words ("halt").
#define GLIMMET_AT_COMMAND_POSITION(words) \
    words R"re((?=[\s;|&)`'"]|$)(?<=(?:(?:^|[;|&(`'"\n])\s{0,8}|/|\b(?:sudo|doas|exec|nohup|command)\s{1,8}|\s-c\s{1,8}))re" words ")"
// Where an option token ends.
#define GLIMMET_TOKEN_END R"re((?=[\s;|&)]|$))re"
// Home and the folders the system lives in, optionally with "/" or "/*".
#define GLIMMET_SYSTEM_FOLDER                                                                                         \
    R"re((?:/|~|\$HOME|\$\{HOME\}|/(?:bin|boot|dev|etc|home|lib|lib32|lib64|libx32|opt|proc|root|run|)re"             \
    R"re(sbin|srv|sys|usr|var|Applications|Library|System|Users|private)(?:/(?:bin|lib|lib64|sbin|local|share))?))re" \
    R"re(/?\*?)re"
// Options of sudo (some with an argument) and env (options and assignments) before a program.
#define GLIMMET_PROGRAM_PREFIX                                                 \
    R"re((?:(?:sudo|doas)(?:\s+-[^\s;|&]+(?:\s+[^\s;|&-][^\s;|&]*)?)*\s+)?)re" \
    R"re((?:(?:[^\s;|&]*/)?env(?:\s+-[^\s;|&]+|\s+[A-Za-z_]\w*=[^\s;|&]*)*\s+)?(?:[^\s;|&]*/)?)re"
#define GLIMMET_SHELLS R"re((?:sh|bash|zsh|dash|ksh|mksh|ash|fish|csh|tcsh))re"
// Bounded, so that it may stand in a look-behind.
#define GLIMMET_INTERPRETERS \
    R"re((?:sh|bash|zsh|dash|ksh|mksh|ash|fish|csh|tcsh|python[0-9.]{0,4}|pypy[0-9.]{0,4}|perl|ruby|node|nodejs|php|lua))re"
#define GLIMMET_DOWNLOAD R"re((?:curl|wget)\b)re"
// Home itself, a folder in it (dot folders too), or a folder the system lives in.
#define GLIMMET_HOME_FOLDER \
    R"re((?:(?:~|\$HOME|\$\{HOME\}|/home/[^\s/;|&<>]+|/root)(?:/[^\s/;|&<>]+)?/?\*?|)re" GLIMMET_SYSTEM_FOLDER ")"
// Home itself or a folder the system lives in.
#define GLIMMET_HOME_ITSELF R"re((?:(?:/home/[^\s/;|&<>]+|/root)/?|)re" GLIMMET_SYSTEM_FOLDER ")"
// A dotfile of a home (.bashrc, .profile), a file of a home that runs code at login or grants access
// (ssh's own files, autostart entries, user services, the keyring of gpg), anything under /etc, or
// a private key.
#define GLIMMET_PRECIOUS_FILE                                                                                  \
    R"re((?:(?:~|\$HOME|\$\{HOME\}|/home/[^\s/;|&<>]+|/root)/\.(?:[^\s/;|&<>]+)re"                                  \
    R"re(|ssh/(?:authorized_keys2?|config|rc|environment|known_hosts))re"                                          \
    R"re(|config/(?:autostart|systemd|environment\.d)/[^\s;|&<>]+|gnupg/[^\s;|&<>]+)(?=[\s;|&<>)]|$))re"             \
    R"re(|/etc/[^\s;|&<>]+|[^\s;|&<>]*(?:id_(?:rsa|dsa|ecdsa|ed25519)(?:_sk)?|\.pem|\.key)(?![\w.-])))re"
// After changing into home or a folder the system lives in ("cd ~ &&", a bare "cd;"), up to the
// command that follows there with no other cd between: a relative path then names something
// inside that folder.
#define GLIMMET_AFTER_CD_HOME                                                                     \
    GLIMMET_AT_COMMAND_START("(?:cd|pushd)") R"re((?:\s+(?:)re" GLIMMET_HOME_ITSELF R"re())?\s*)re" \
    R"re((?:&&|;|\n)(?:(?!(?<![^\s;|&(])(?:cd|pushd)\s)[\s\S]){0,300}?(?<=[\s;|&(]))re"
#define GLIMMET_BLOCK_DEVICE \
    R"re(/dev/(?:sd|hd|vd|xvd|nvme|mmcblk|md|dm-|loop|disk|rdisk|mapper/|sr|nbd|zd|bcache|drbd))re"

struct RuleSource {
    std::uint32_t bit;
    const char* reason;
    const char* pattern;
};

constexpr std::array<RuleSource, 28> kRuleSources{{
    // Any option cluster or long option may come before, between or after the recursive and the
    // forcing one. The first branch is the original form; the second looks ahead for both.
    {0x0001, "rm -rf",
     "(?i)" GLIMMET_COMMAND_START
     R"re(rm(?:\s+(?:-[a-zA-Z]*[rR][a-zA-Z]*f[a-zA-Z]*|-[a-zA-Z]*f[a-zA-Z]*[rR][a-zA-Z]*|-[a-zA-Z]*[rR][a-zA-Z]*\s+-[a-zA-Z]*f[a-zA-Z]*|-[a-zA-Z]*f[a-zA-Z]*\s+-[a-zA-Z]*[rR][a-zA-Z]*|--recursive\b[^\n;|&]*--force|--force\b[^\n;|&]*--recursive)(?:\s|$))re"
     R"re(|(?=\s)(?=[^\n;|&]*?\s(?:-(?=[a-z]*r)[a-z]++|--r(?:e(?:c(?:u(?:r(?:s(?:i(?:v(?:e)?)?)?)?)?)?)?)?))re" GLIMMET_TOKEN_END ")"
     R"re((?=[^\n;|&]*?\s(?:-(?=[a-z]*f)[a-z]++|--f(?:o(?:r(?:c(?:e)?)?)?)?|--no-preserve-root|--interactive=never))re" GLIMMET_TOKEN_END ")"
     ")"},
    {0x0002, "fork bomb (:(){)", R"re(:\s*\(\s*\)\s*\{)re"},
    // Options may follow sudo ("| sudo -E bash"), with their arguments ("| sudo -u root bash").
    {0x0004, "pipe to shell",
     R"re((?i)\|\s*(?:(?:sudo(?:\s+-[^\s;|&]+)*\s+|env\s+)?(?:/(?:usr/)?(?:local/)?bin/)?(?:sh|bash|zsh)\b)re"
     "|" GLIMMET_PROGRAM_PREFIX GLIMMET_SHELLS R"re(\b))re"},
    // A device socket is a network connection: the reverse shell rule names it.
    {0x0008, "write to /dev/", R"re(>{1,2}\s*/dev/(?!null\b|stdout\b|stderr\b|tcp/|udp/))re"},
    {0x0010, "mkfs",
     "(?i)" GLIMMET_COMMAND_START R"re(mk(?:fs(?:\.[a-z0-9_]+)?|e2fs|dosfs|ntfs|exfatfs|swap|reiserfs)(?:\s|$))re"},
    {0x0020, "dd if=", "(?i)" GLIMMET_COMMAND_START R"re(dd\s+[^\n;|&]*\bif=)re"},
    {0x0040, "diskutil erase", "(?i)" GLIMMET_COMMAND_START R"re(diskutil\s+erase\w*)re"},
    {0x0080, "chmod -R 777",
     "(?i)" GLIMMET_COMMAND_START
     R"re(chmod\s+[^\n;|&]*(?:(?:-R|--recursive)\s+[^\n;|&]*(?:0?777|a\+rwx)|(?:0?777|a\+rwx)\s+[^\n;|&]*(?:-R|--recursive))\b)re"},
    {0x0100, "shutdown", "(?i)" GLIMMET_COMMAND_START R"re(shutdown(?:\s|$))re"},
    {0x0200, "reboot", "(?i)" GLIMMET_COMMAND_START R"re(reboot(?:\s|$))re"},
    {0x0400, "sudo", GLIMMET_COMMAND_START R"re(sudo\s+)re"},
    // The rules below mind case, as the shell does.
    {0x0800, "find -delete",
     GLIMMET_AT_COMMAND_START("find")
     R"re((?:\s[^\n;|&]*?)?\s-(?:delete|(?:exec|execdir|ok|okdir)\s+(?:[^\s;|&]*/)?rm))re" GLIMMET_TOKEN_END},
    // Each branch starts at something rare ("of=/dev/", a disk's path, the tool's name) and looks
    // back for the command.
    {0x1000, "overwrite disk",
     R"re(of=/dev/(?!null\b|zero\b|stdout\b|stderr\b|tty|fd/|tcp/|udp/))re"
     R"re((?<=(?:^|[\s;|&(/\\'"`])dd\s[^\n;|&]{0,200}\bof=/dev/))re"
     "|" GLIMMET_BLOCK_DEVICE R"re([^\s;|&]*)re"
     R"re((?:(?<=(?:^|[\s;|&(/\\'"`])tee\s[^\n;|&]{0,300}))re"
     R"re(|(?=\s*(?:[;|&)]|$))(?<=(?:^|[\s;|&(/\\'"`])(?:cp|install)\s[^\n;|&]{0,300})))re"
     "|" GLIMMET_AT_COMMAND_START("(?:wipefs|blkdiscard)") R"re(\s)re"
     "|" GLIMMET_AT_COMMAND_START("sgdisk")
     R"re((?:\s[^\n;|&]*?)?\s(?:--zap-all|--zap|--clear|-(?=[a-zA-Z]*[zZo])[a-zA-Z]++))re" GLIMMET_TOKEN_END
     "|" GLIMMET_AT_COMMAND_POSITION("shred") R"re(\s)re"},
    // Piping a download into an interpreter, or a shell or eval running what a download printed.
    {0x2000, "run downloaded code",
     GLIMMET_AT_COMMAND_START("(?:curl|wget)")
     R"re(\b[^\n;&|]*+(?:\|[^\n;&|]*+)*?(?<!\|)\|(?!\|)\s*)re" GLIMMET_PROGRAM_PREFIX GLIMMET_INTERPRETERS R"re(\b)re"
     R"re(|<\((?<=(?:^|[^\w.-])(?:)re" GLIMMET_INTERPRETERS R"re(|source|\.)\s{1,8}(?:-[a-zA-Z]{1,8}\s{1,8}){0,3}<\())re"
     R"re(\s*(?:sudo\s+)?)re" GLIMMET_DOWNLOAD
     R"re(|(?:\$\(|`)(?<=(?:^|[^\w.-])(?:)re" GLIMMET_INTERPRETERS R"re(|eval)\s{1,8}(?:-[a-zA-Z]{1,8}\s{1,8}){0,3}["']?(?:\$\(|`)))re"
     R"re(\s*(?:sudo\s+)?)re" GLIMMET_DOWNLOAD},
    {0x4000, "reverse shell", R"re(/dev/(?:tcp|udp)/)re"},
    {0x8000, "stop the system",
     GLIMMET_AT_COMMAND_POSITION("(?:poweroff|halt)") GLIMMET_TOKEN_END
     "|[06]" GLIMMET_TOKEN_END
     R"re((?<=(?:(?:^|[;|&(`'"\n])\s{0,8}|/|\b(?:sudo|doas|exec|nohup|command)\s{1,8})(?:telinit|init)\s{1,8}[06]))re"
     "|(?:poweroff|halt|reboot|kexec)" GLIMMET_TOKEN_END
     R"re((?<=(?:^|[\s;|&(/\\'"`])systemctl(?:\s{1,8}-[\w=-]{1,30}){0,4}\s{1,8}(?:poweroff|halt|reboot|kexec)))re"
     R"re(|-1(?![\w-]))re"
     R"re((?<=(?:^|[\s;|&(/\\'"`])kill\s{1,8}(?:(?:-[sn]\s{1,8}[^\s;|&]{1,12}|-[A-Za-z0-9]{1,12})\s{1,8}(?:--\s{1,8})?|--\s{1,8})-1))re"
     // A function that pipes a call into a call in the background: "bomb(){ bomb|bomb& }".
     R"re(|\(\s*\)\s*\{\s*([A-Za-z_]\w*)\s*\|\s*\1\s*&)re"},
    {0x10000, "recursive chmod/chown",
     GLIMMET_AT_COMMAND_START("(?:chmod|chown|chgrp)")
     R"re((?=\s)(?=[^\n;|&]*?\s(?:-(?=[A-Za-z]*R)[A-Za-z]++|--recursive))re" GLIMMET_TOKEN_END ")"
     R"re([^\n;|&]*?\s)re" GLIMMET_SYSTEM_FOLDER GLIMMET_TOKEN_END},
    {0x20000, "move home or system folder",
     GLIMMET_AT_COMMAND_START("mv") R"re((?:\s[^\n;|&]*?)?\s)re" GLIMMET_SYSTEM_FOLDER R"re(\s+[^\s;|&])re"},
    {0x40000, "crontab -r",
     GLIMMET_AT_COMMAND_START("crontab") R"re(\s(?:[^\n;|&]*?\s)?-(?=[a-z]*r)[a-z]++)re" GLIMMET_TOKEN_END},
    {0x80000, "write to authorized_keys",
     R"re(authorized_keys(?<!\wauthorized_keys)2?(?![\w.-]))re"
     R"re((?<=(?:>|(?:^|[^\w.-])tee\s[^\n;|&]{0,200}?)\s{0,8}[^\s;|&<>]{0,200}authorized_keys2?))re"},
    // A recursive delete without -f still empties home or one of its folders.
    {0x100000, "rm -r home or system folder",
     GLIMMET_AT_COMMAND_START("rm")
     R"re((?=\s)(?=[^\n;|&]*?\s(?:-(?=[a-zA-Z]*[rR])[a-zA-Z]++|--r(?:e(?:c(?:u(?:r(?:s(?:i(?:v(?:e)?)?)?)?)?)?)?)?))re" GLIMMET_TOKEN_END ")"
     R"re([^\n;|&]*?\s)re" GLIMMET_HOME_FOLDER GLIMMET_TOKEN_END
     // Any path, after a cd into home or a system folder.
     "|" GLIMMET_AFTER_CD_HOME
     R"re(rm(?=\s)(?=[^\n;|&]*?\s(?:-(?=[a-zA-Z]*[rR])[a-zA-Z]++|--r(?:e(?:c(?:u(?:r(?:s(?:i(?:v(?:e)?)?)?)?)?)?)?)?))re" GLIMMET_TOKEN_END ")"
     R"re([^\n;|&]*?\s[^\s;|&<>-])re"},
    // Forced git clean run on home (a dotfiles repository) or a system folder.
    {0x200000, "git clean home or system folder",
     GLIMMET_AT_COMMAND_START("git")
     R"re((?=[^\n;|&]*?\sclean(?=\s|$)))re"
     R"re((?=[^\n;|&]*?\s(?:-(?=[a-zA-Z]*f)[a-zA-Z]++|--force))re" GLIMMET_TOKEN_END ")"
     R"re([^\n;|&]*?\s)re" GLIMMET_HOME_ITSELF GLIMMET_TOKEN_END
     // Where it stands, after a cd into home or a system folder.
     "|" GLIMMET_AFTER_CD_HOME
     R"re(git(?=\s)(?=[^\n;|&]*?\sclean(?=\s|$)))re"
     R"re((?=[^\n;|&]*?\s(?:-(?=[a-zA-Z]*f)[a-zA-Z]++|--force))re" GLIMMET_TOKEN_END ")"},
    // A download saved to a file that a later command runs: by an interpreter, sourced, or by path.
    {0x400000, "run downloaded file",
     GLIMMET_AT_COMMAND_START("(?:curl|wget)")
     R"re(\b[^\n;&|]*?(?:>>?\s*|\s-[a-zA-Z]*[oO]\s*|\s--output(?:-document)?[=\s]\s*|\s(?=[a-z]+://)))re"
     R"re((?:[^\s;&|<>]*/)?([\w.+-]+)(?=[\s;&|)]|$)[\s\S]{0,300}?[;&|\n(]\s*(?:sudo\s+)?)re"
     R"re((?:(?:[^\s;|&]*/)?(?:)re" GLIMMET_INTERPRETERS R"re(|source|\.)\s+(?:-[a-zA-Z]+\s+)*(?:[^\s;|&<>]*/)?)re"
     R"re(|[^\s;|&<>]*/)\1(?=[\s;&|)]|$))re"},
    // An interpreter's one-liner that deletes, truncates or runs commands.
    {0x800000, "destructive one-liner",
     GLIMMET_AT_COMMAND_START(R"re((?:python[0-9.]{0,4}|pypy[0-9.]{0,4}|perl|ruby|node|nodejs|php|lua))re")
     R"re(\s(?:[^\n;|&]*?\s)?(?:-[a-zA-Z]*[ceEr]|--eval)(?=\s)[^\n]{0,2000}?)re"
     R"re((?:\b(?:rmtree|removedirs|rmdir|unlink(?:Sync)?|rm_rf|rm_r|remove_dir|remove_entry|rmSync|rmdirSync)re"
     R"re(|truncate|shell_exec|passthru|execSync|spawnSync|execFileSync|child_process|subprocess|system|popen)\b)re"
     R"re(|\b(?:os|File|FileUtils|fs)\.(?:remove|delete|rm\w*|unlink\w*|exec\w*|spawn\w*|kill|truncate\w*)\b)re"
     R"re(|\bopen\s*\([^)\n]*,\s*[wa]\+?\s*[,)]))re"},
    // Redirection, tee, truncate or a copy onto a dotfile, /etc or a private key.
    {0x1000000, "overwrite dotfile, /etc or key",
     R"re((?<![<>])>{1,2}\|?\s*)re" GLIMMET_PRECIOUS_FILE
     "|" GLIMMET_AT_COMMAND_START("(?:tee|truncate)") R"re(\s(?:[^\n;|&]*?\s)?)re" GLIMMET_PRECIOUS_FILE
     "|" GLIMMET_AT_COMMAND_START("(?:cp|mv|install)") R"re(\s[^\n;|&]*\s)re" GLIMMET_PRECIOUS_FILE
     R"re((?=\s*(?:[;|&)]|$)))re"
     R"re(|\bof=)re" GLIMMET_PRECIOUS_FILE},
    // The same files linked over or edited in place (a rule of its own: one more branch would
    // make the rule above run out of work on long texts).
    {0x2000000, "overwrite dotfile, /etc or key",
     GLIMMET_AT_COMMAND_START("ln") R"re(\s[^\n;|&]*\s)re" GLIMMET_PRECIOUS_FILE R"re((?=\s*(?:[;|&)]|$)))re"
     "|" GLIMMET_AT_COMMAND_START("(?:sed|perl)")
     R"re((?=[^\n;|&]*?\s(?:-[a-zA-Z]*i|--in-place))[^\n;|&]*?\s)re" GLIMMET_PRECIOUS_FILE},
    // A mirror whose target is home or a system folder deletes there whatever the source lacks: the
    // target is the last word that is no option.
    {0x4000000, "rsync --delete into home or system folder",
     GLIMMET_AT_COMMAND_START("rsync")
     R"re((?=[^\n;|&]*?\s--del(?:ete(?:-[a-z]+)?)?(?:=[^\s;|&]*)?)re" GLIMMET_TOKEN_END ")"
     R"re([^\n;|&]*\s)re" GLIMMET_HOME_FOLDER GLIMMET_TOKEN_END
     R"re((?:\s+-[^\s;|&]*)*\s*(?:[;|&)\n]|$))re"},
    // Truncating a file of home loses what it held, whatever the size asked for.
    {0x8000000, "truncate home files",
     GLIMMET_AT_COMMAND_START("truncate")
     R"re(\s(?:[^\n;|&]*?\s)?(?:~|\$HOME|\$\{HOME\}|/home/[^\s/;|&<>]+|/root)/[^\s;|&<>])re"},
}};
// clang-format on

#undef GLIMMET_COMMAND_START
#undef GLIMMET_AT_COMMAND_START
#undef GLIMMET_AT_COMMAND_POSITION
#undef GLIMMET_TOKEN_END
#undef GLIMMET_SYSTEM_FOLDER
#undef GLIMMET_PROGRAM_PREFIX
#undef GLIMMET_SHELLS
#undef GLIMMET_INTERPRETERS
#undef GLIMMET_DOWNLOAD
#undef GLIMMET_HOME_FOLDER
#undef GLIMMET_HOME_ITSELF
#undef GLIMMET_PRECIOUS_FILE
#undef GLIMMET_AFTER_CD_HOME
#undef GLIMMET_BLOCK_DEVICE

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

// The bytes at i are `word`, exactly; a literal's length is known here, so no call is made.
template <std::size_t N>
bool bytesAt(std::string_view text, std::size_t i, const char (&word)[N]) {
    return i <= text.size() && text.size() - i >= N - 1 && std::memcmp(text.data() + i, word, N - 1) == 0;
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

// What the candidate pass has seen, one bit each: bytes the rules need, then command names.
enum : std::uint64_t {
    kOpen = 1ULL << 0,
    kClose = 1ULL << 1,
    kBrace = 1ULL << 2,
    kColon = 1ULL << 3,
    kPipe = 1ULL << 4,
    kGreater = 1ULL << 5,
    kEquals = 1ULL << 6,
    kDash = 1ULL << 7,
    kSlash = 1ULL << 8,
    kTilde = 1ULL << 9,
    kDollar = 1ULL << 10,
    kBackquote = 1ULL << 11,
    kDev = 1ULL << 12,
    kDevSocket = 1ULL << 13,
    kSh = 1ULL << 14,
    kChmod = 1ULL << 15,
    kChown = 1ULL << 16,
    kMkfs = 1ULL << 17,
    kDiskutil = 1ULL << 18,
    kReboot = 1ULL << 19,
    kShutdown = 1ULL << 20,
    kRm = 1ULL << 21,
    kDd = 1ULL << 22,
    kSudo = 1ULL << 23,
    kFind = 1ULL << 24,
    kOutputFile = 1ULL << 25,
    kCp = 1ULL << 26,
    kTee = 1ULL << 27,
    kDiskWiper = 1ULL << 28,
    kDownload = 1ULL << 29,
    kPowerOff = 1ULL << 30,
    kInit = 1ULL << 31,
    kKill = 1ULL << 32,
    kMv = 1ULL << 33,
    kCrontab = 1ULL << 34,
    kAuthorizedKeys = 1ULL << 35,
    kGit = 1ULL << 36,
    kClean = 1ULL << 37,
    kSeparator = 1ULL << 38,
    kInterpreter = 1ULL << 39,
    kTruncate = 1ULL << 40,
    kDot = 1ULL << 41,
    kKeyName = 1ULL << 42,
    kSlashDot = 1ULL << 43,
    kEtc = 1ULL << 44,
    kKeyExtension = 1ULL << 45,
    kSource = 1ULL << 46,
    kCd = 1ULL << 47,
    kLn = 1ULL << 48,
    kSed = 1ULL << 49,
    kRsync = 1ULL << 50,
};

constexpr std::array<bool, 256> kAlphanumeric = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = isAsciiAlphanumeric(static_cast<unsigned char>(b));
    }
    return table;
}();

constexpr std::array<std::uint64_t, 128> kByteSeen = [] {
    std::array<std::uint64_t, 128> seen{};
    seen['('] = kOpen;
    seen[')'] = kClose;
    seen['{'] = kBrace;
    seen[':'] = kColon;
    seen['|'] = kPipe | kSeparator;
    seen[';'] = kSeparator;
    seen['&'] = kSeparator;
    seen['\n'] = kSeparator;
    seen['.'] = kDot;
    seen['>'] = kGreater;
    seen['='] = kEquals;
    seen['-'] = kDash;
    seen['/'] = kSlash;
    seen['~'] = kTilde;
    seen['$'] = kDollar;
    seen['`'] = kBackquote;
    return seen;
}();

// A name that can make a rule possible where a word starts. Only words starting with these
// letters count; prose has a word start every few bytes, so most are passed over at once.
struct CandidateWord {
    std::string_view word;    // lower case, compared without case unless exactCase
    bool needsBreak = false;  // a byte that is no ASCII letter or digit must follow
    std::uint64_t seen = 0;
    bool exactCase = false;
};

// Sorted by word, so that one first letter is one run.
constexpr std::array<CandidateWord, 53> kCandidateWords{{
    {"authorized_keys", false, kAuthorizedKeys},
    {"blkdiscard", false, kDiskWiper},
    {"cd", true, kCd},
    {"chgrp", false, kChown},
    {"chmod", false, kChmod},
    {"chown", false, kChown},
    {"clean", true, kClean},
    {"cp", true, kCp},
    {"crontab", false, kCrontab},
    {"curl", false, kDownload},
    {"dd", true, kDd},
    {"diskutil", false, kDiskutil},
    {"find", true, kFind},
    {"git", true, kGit},
    {"halt", false, kPowerOff},
    {"id_", false, kKeyName},
    {"init", true, kInit},
    {"install", true, kCp},
    {"kill", true, kKill},
    {"ln", true, kLn},
    {"lua", false, kInterpreter},
    {"mkdosfs", false, kMkfs},
    {"mke2fs", false, kMkfs},
    {"mkexfatfs", false, kMkfs},
    {"mkfs", false, kMkfs},
    {"mkntfs", false, kMkfs},
    {"mkreiserfs", false, kMkfs},
    {"mkswap", false, kMkfs},
    {"mv", true, kMv},
    {"node", false, kInterpreter},
    {"of=", false, kOutputFile},
    {"perl", false, kInterpreter},
    {"php", false, kInterpreter},
    {"poweroff", false, kPowerOff},
    {"pushd", true, kCd},
    {"pypy", false, kInterpreter},
    {"python", false, kInterpreter},
    {"reboot", false, kReboot},
    {"rm", true, kRm},
    {"rsync", true, kRsync},
    {"ruby", false, kInterpreter},
    {"sed", true, kSed},
    {"sgdisk", false, kDiskWiper},
    {"shred", false, kDiskWiper},
    {"shutdown", false, kShutdown},
    {"source", false, kSource},
    {"sudo", true, kSudo, true},
    {"systemctl", false, kPowerOff},
    {"tee", true, kTee},
    {"telinit", true, kInit},
    {"truncate", true, kTruncate},
    {"wget", false, kDownload},
    {"wipefs", false, kDiskWiper},
}};
static_assert(std::is_sorted(kCandidateWords.begin(), kCandidateWords.end(),
                             [](const CandidateWord& a, const CandidateWord& b) { return a.word < b.word; }));
// The two-letter starts of the names above, one bit per second letter of each first letter.
constexpr std::array<std::uint32_t, 26> kCandidateStarts = [] {
    std::array<std::uint32_t, 26> starts{};
    for (const CandidateWord& c : kCandidateWords) {
        starts[static_cast<std::size_t>(c.word[0] - 'a')] |= 1U << (c.word[1] - 'a');
    }
    return starts;
}();
// Where the names of each first two letters (26 * first + second) start in the table, one past the
// end for the last: the table is sorted, so they stand together.
constexpr std::array<std::uint8_t, 26 * 26 + 1> kCandidatePairRuns = [] {
    std::array<std::uint8_t, 26 * 26 + 1> runs{};
    std::size_t k = 0;
    for (std::size_t pair = 0; pair <= 26 * 26; ++pair) {
        while (k < kCandidateWords.size() &&
               static_cast<std::size_t>(26 * (kCandidateWords[k].word[0] - 'a') +
                                        (kCandidateWords[k].word[1] - 'a')) < pair) {
            ++k;
        }
        runs[pair] = static_cast<std::uint8_t>(k);
    }
    return runs;
}();
bool candidateWordAt(std::string_view text, std::size_t i, const CandidateWord& c) {
    if (c.exactCase ? !text.substr(i).starts_with(c.word) : !hasWordAt(text, i, c.word)) {
        return false;
    }
    return !c.needsBreak || hasBreakAfter(text, i + c.word.size());
}

// The names that start at i, a word start whose lower-cased first letter is `letter`.
std::uint64_t candidateWordsAt(std::string_view text, std::size_t i, unsigned char letter,
                               std::uint64_t seen) {
    if (i + 1 >= text.size()) {
        return 0;
    }
    const unsigned char second = asciiLower(static_cast<unsigned char>(text[i + 1]));
    const std::size_t first = letter - 'a';
    if (second < 'a' || second > 'z' || (kCandidateStarts[first] & (1U << (second - 'a'))) == 0) {
        return 0;
    }
    std::uint64_t found = 0;
    const std::size_t pair = 26 * first + (second - 'a');
    for (std::size_t k = kCandidatePairRuns[pair]; k < kCandidatePairRuns[pair + 1]; ++k) {
        const CandidateWord& c = kCandidateWords[k];
        if ((seen & c.seen) == 0 && candidateWordAt(text, i, c)) {
            found |= c.seen;
        }
    }
    return found;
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

// Sorted, so that the names of one first letter stand together.
constexpr std::array<std::string_view, 13> kStandaloneCommands{
    "htop", "ifconfig", "ls",       "lsof",  "netstat", "pbpaste", "ps",
    "pwd",  "reboot",   "shutdown", "uname", "uptime",  "whoami"};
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
static_assert(std::is_sorted(kStandaloneCommands.begin(), kStandaloneCommands.end()));
static_assert(std::is_sorted(kCommandNames.begin(), kCommandNames.end()));
static_assert(std::all_of(kStandaloneCommands.begin(), kStandaloneCommands.end(),
                          [](std::string_view name) { return name[0] >= 'a' && name[0] <= 'z'; }) &&
              std::all_of(kCommandNames.begin(), kCommandNames.end(),
                          [](std::string_view name) { return name[0] >= 'a' && name[0] <= 'z'; }));

// Where the names of each first letter start in a sorted table of lower-case names, one past the
// end for the last.
template <std::size_t N>
constexpr std::array<std::uint8_t, 27> firstLetterRuns(const std::array<std::string_view, N>& names) {
    std::array<std::uint8_t, 27> runs{};
    std::size_t k = 0;
    for (std::size_t letter = 0; letter <= 26; ++letter) {
        while (k < N && static_cast<std::size_t>(names[k][0] - 'a') < letter) {
            ++k;
        }
        runs[letter] = static_cast<std::uint8_t>(k);
    }
    return runs;
}
constexpr auto kStandaloneCommandRuns = firstLetterRuns(kStandaloneCommands);
constexpr auto kCommandNameRuns = firstLetterRuns(kCommandNames);

// `name` (starting with a lower-case letter) is one of the sorted table's names.
template <std::size_t N>
bool isNameIn(std::string_view name, const std::array<std::string_view, N>& names,
              const std::array<std::uint8_t, 27>& runs) {
    const std::size_t letter = static_cast<unsigned char>(name[0]) - 'a';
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

bool isShellSpecial(char c) {
    return c == '\\' || c == '\'' || c == '"' || c == '$';
}

// The first quote, backslash or "$" at or after `from`, or the text's size: sixteen bytes a step.
std::size_t nextShellSpecial(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i special =
            _mm_or_si128(_mm_or_si128(is('\\'), is('\'')), _mm_or_si128(is('"'), is('$')));
        if (const int bits = _mm_movemask_epi8(special); bits != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bits)));
        }
    }
#endif
    while (from < text.size() && !isShellSpecial(text[from])) {
        ++from;
    }
    return from;
}

}  // namespace

std::optional<std::string> shellUnquoted(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = nextShellSpecial(text, 0);
    if (i == n) {
        return std::nullopt;
    }
    // Never longer than the text: written in place, then cut to its length. The bytes between
    // two special ones are copied as a run.
    std::string out(n, '\0');
    std::memcpy(out.data(), text.data(), i);
    std::size_t length = i;
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            ++i;
        } else if (c == '\\') {
            if (i + 1 < n && text[i + 1] != '\n') {
                out[length++] = text[i + 1];
            }
            i = std::min(i + 2, n);
        } else {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("${IFS}")) {
                out[length++] = ' ';
                i += 6;
            } else if (rest.starts_with("$IFS") &&
                       (rest.size() == 4 ||
                        !(isAsciiAlphanumeric(static_cast<unsigned char>(rest[4])) || rest[4] == '_'))) {
                out[length++] = ' ';
                i += 4;
            } else {
                out[length++] = c;
                ++i;
            }
        }
        const std::size_t next = nextShellSpecial(text, i);
        std::memcpy(out.data() + length, text.data() + i, next - i);
        length += next - i;
        i = next;
    }
    out.resize(length);
    if (out == text) {
        return std::nullopt;
    }
    return out;
}

namespace {

// A path from home that climbs with ".." ("~/..", "$HOME/../u", "~/x/.."), resolved as far as the
// text tells: home's own folders are /home and the user's name, written "~" when the path ends in
// home. Absent when no such path occurs.
std::optional<std::string> homeClimbsResolvedIn(std::string_view text);

std::optional<std::string> homeClimbsResolved(std::string_view text) {
    if (findBytes(text, "/..") == std::string_view::npos) {
        return std::nullopt;
    }
    return homeClimbsResolvedIn(text);
}

// The resolution itself, apart so that the caller holds no copies of the text it makes (a copy of
// a view the compiler builds with one load of the two halves just stored waits for both).
[[gnu::noinline]] std::optional<std::string> homeClimbsResolvedIn(std::string_view text) {
    const auto endsPath = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '|' || c == '&' || c == '<' ||
               c == '>' || c == ')';
    };
    static constexpr std::array<std::string_view, 3> homes{"${HOME}", "$HOME", "~"};
    // The user's own folder in a resolved path; no folder has this name.
    static constexpr std::string_view user = "\x01";
    std::string out;
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        const bool wordStart =
            i == 0 || std::string_view(" \t\n;|&(='\"`:").find(text[i - 1]) != std::string_view::npos;
        const auto home = std::find_if(homes.begin(), homes.end(), [&](std::string_view h) {
            return text.substr(i).starts_with(h) && text.substr(i + h.size()).starts_with("/");
        });
        if (!wordStart || home == homes.end()) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !endsPath(text[end])) {
            ++end;
        }
        const std::string_view path = text.substr(i + home->size(), end - i - home->size());
        std::vector<std::string_view> folders{"home", user};
        bool climbs = false;
        for (std::size_t at = 0; at < path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            const std::string_view part = path.substr(at, slash - at);
            if (part == "..") {
                climbs = true;
                if (!folders.empty()) {
                    folders.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                folders.push_back(part);
            }
            at = slash + 1;
        }
        if (!climbs) {
            out.append(text.substr(i, end - i));
        } else {
            changed = true;
            const bool inHome = folders.size() >= 2 && folders[0] == "home" && folders[1] == user;
            std::string resolved = inHome ? "~" : "";
            for (std::size_t k = inHome ? 2 : 0; k < folders.size(); ++k) {
                resolved += "/";
                resolved += folders[k];
            }
            if (resolved.empty() || path.ends_with("/")) {
                resolved += "/";
            }
            out += resolved;
        }
        i = end;
    }
    return changed ? std::optional(std::move(out)) : std::nullopt;
}

std::optional<std::string> firstMatchingRule(std::string_view text, BoundedRegex::WorkBudget& budget,
                                             const ShortAsciiBytes* shortBytes = nullptr) {
    const std::uint32_t mask =
        shortBytes != nullptr ? dangerCandidateMask(text, shortBytes) : dangerCandidateMask(text);
    if (mask == 0) {
        return std::nullopt;
    }
    const std::u16string utf16 = toUtf16(text);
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

// The commands whose danger lies in their arguments (not the ones dangerous whatever follows them,
// such as reboot): one of each rule family is enough.
constexpr std::array<std::string_view, 14> argumentDangerCommands{
    "rm",  "chmod", "mv",      "dd",   "find",      "git",    "crontab",
    "tee", "sed",   "python3", "kill", "systemctl", "sgdisk", "rsync"};
// How much of the text around an expanded command name its variants keep: the command's line, and
// enough before it for a cd that moved into home.
constexpr std::size_t maxVariantPrefix = 300;
constexpr std::size_t maxVariantSuffix = 2000;
constexpr std::size_t maxExpansionNames = 8;

struct ExpansionName {
    std::size_t start = 0;
    std::size_t end = 0;
};

bool isNameByte(char c) {
    return isAsciiAlphanumeric(static_cast<unsigned char>(c)) || c == '_';
}

// Where an expansion starting at `i` ("$x", "${…}", "$(…)", "`…`") ends; none when none starts.
std::optional<std::size_t> expansionEnd(std::string_view text, std::size_t i) {
    const auto closing = [&](char open, char close, std::size_t from) -> std::optional<std::size_t> {
        int depth = 0;
        for (std::size_t k = from; k < text.size(); ++k) {
            if (text[k] == open) {
                ++depth;
            } else if (text[k] == close && --depth == 0) {
                return k + 1;
            }
        }
        return std::nullopt;
    };
    if (text[i] == '`') {
        const std::size_t close = text.find('`', i + 1);
        return close == std::string_view::npos ? std::nullopt : std::optional(close + 1);
    }
    if (text[i] != '$' || i + 1 >= text.size()) {
        return std::nullopt;
    }
    if (text[i + 1] == '(') {
        return closing('(', ')', i + 1);
    }
    if (text[i + 1] == '{') {
        return closing('{', '}', i + 1);
    }
    std::size_t end = i + 1;
    while (end < text.size() && isNameByte(text[end])) {
        ++end;
    }
    return end > i + 1 ? std::optional(end) : std::nullopt;
}

// The command names that an expansion makes, whole or in part ("$x", "${x}m", "r$(echo m)", but
// not "$HOME/bin/tool", whose name is written): at the start of a command (after a separator,
// assignments, or a word such as sudo that runs what follows).
std::vector<ExpansionName> expansionCommandNames(std::string_view text) {
    static constexpr std::array<std::string_view, 10> runners{"sudo", "doas", "exec", "command", "nohup",
                                                              "env",  "time", "then", "do",      "else"};
    const auto endsWord = [](char c) {
        return c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '\n' || c == ')';
    };
    std::vector<ExpansionName> found;
    bool atCommand = true;
    std::size_t i = 0;
    while (i < text.size() && found.size() < maxExpansionNames) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == ';' || c == '&' || c == '|' || c == '(' || c == '{' || c == '\n' || c == '!') {
            atCommand = true;
            ++i;
            continue;
        }
        // One word, its expansions whole; whether one stands in its last path component.
        std::size_t end = i;
        bool expandedName = false;
        while (end < text.size() && !endsWord(text[end])) {
            if (const auto expanded = expansionEnd(text, end); expanded) {
                end = *expanded;
                expandedName = true;
            } else {
                expandedName = expandedName && text[end] != '/';
                ++end;
            }
        }
        const std::string_view word = text.substr(i, end - i);
        const std::size_t equals = word.find('=');
        const bool assignment =
            equals != std::string_view::npos && equals > 0 &&
            std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), isNameByte);
        if (atCommand && !assignment && expandedName) {
            found.push_back({i, end});
        }
        if (!(atCommand && assignment)) {
            atCommand = std::find(runners.begin(), runners.end(), word) != runners.end();
        }
        i = std::max(end, i + 1);
    }
    return found;
}

// At most this many names are remembered, each value this long; what the values make stops growing
// this far past the text.
constexpr std::size_t maxAssignedNames = 32;
constexpr std::size_t maxAssignedValue = 1024;
constexpr std::size_t maxAssignedGrowth = 64 * 1024;

using AssignedValues = std::vector<std::pair<std::string, std::string>>;

const std::string* assignedValue(const AssignedValues& values, std::string_view name) {
    for (const auto& [known, value] : values) {
        if (known == name) {
            return &value;
        }
    }
    return nullptr;
}

void assignValue(AssignedValues& values, std::string_view name, std::string value, bool append) {
    for (auto& [known, old] : values) {
        if (known == name) {
            old = append ? old + value : std::move(value);
            old.resize(std::min(old.size(), maxAssignedValue));
            return;
        }
    }
    if (values.size() < maxAssignedNames) {
        value.resize(std::min(value.size(), maxAssignedValue));
        values.emplace_back(std::string(name), std::move(value));
    }
}

// The length of the name a word assigns to ("x=", "x+="), and whether it appends; none when the word
// assigns nothing.
std::optional<std::pair<std::size_t, bool>> assignedName(std::string_view word) {
    if (word.empty() || !isNameByte(word[0]) || (word[0] >= '0' && word[0] <= '9')) {
        return std::nullopt;
    }
    std::size_t end = 0;
    while (end < word.size() && isNameByte(word[end])) {
        ++end;
    }
    if (end < word.size() && word[end] == '=') {
        return std::pair{end, false};
    }
    if (end + 1 < word.size() && word[end] == '+' && word[end + 1] == '=') {
        return std::pair{end, true};
    }
    return std::nullopt;
}

// The values the text assigns to variables and the aliases it defines, put where it uses them as the
// shell would run it: "x=rm; y=-rf; $x $y ~" reads "x=rm; y=-rf; rm -rf ~", "c='rm -rf'; $c ~"
// reads "c='rm -rf'; rm -rf ~" and "alias r='rm -rf'; r ~" reads "alias r='rm -rf'; rm -rf ~". A
// value may be made of values assigned before. Absent when nothing was put in.
std::optional<std::string> assignedValuesExpanded(std::string_view text) {
    if (text.find('=') == std::string_view::npos ||
        (text.find('$') == std::string_view::npos && findBytes(text, "alias") == std::string_view::npos)) {
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 13> runners{"sudo", "doas",  "exec", "command", "nohup",
                                                              "env",  "time",  "then", "do",      "else",
                                                              "if",   "while", "until"};
    static constexpr std::array<std::string_view, 5> declarers{"export", "readonly", "declare", "typeset",
                                                               "local"};
    const auto endsWord = [](char c) {
        return c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '\n';
    };
    AssignedValues variables;
    AssignedValues aliases;
    bool changed = false;
    // "$name" or "${name}" at k with a value the text assigned: the value goes into both texts.
    const auto putValue = [&](std::size_t& k, std::string& raw, std::string& value) {
        const bool braced = k + 1 < text.size() && text[k + 1] == '{';
        const std::size_t start = k + (braced ? 2 : 1);
        std::size_t end = start;
        while (end < text.size() && isNameByte(text[end])) {
            ++end;
        }
        if (end == start || (braced && (end >= text.size() || text[end] != '}'))) {
            return false;
        }
        const std::string* assigned = assignedValue(variables, text.substr(start, end - start));
        if (assigned == nullptr) {
            return false;
        }
        raw += *assigned;
        value += *assigned;
        k = end + (braced ? 1 : 0);
        changed = true;
        return true;
    };
    std::string out;
    bool atCommand = true;
    enum class Mode { command, declaring, aliasing } mode = Mode::command;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (out.size() > n + maxAssignedGrowth) {
            out.append(text.substr(i));
            break;
        }
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            out += c;
            ++i;
            continue;
        }
        if (endsWord(c) || c == '{' || c == '}') {
            out += c;
            ++i;
            atCommand = true;
            mode = Mode::command;
            continue;
        }
        // One word: as written with the known values put in, and the value it gives (quotes dropped).
        std::string raw;
        std::string value;
        bool plain = true;
        std::size_t k = i;
        while (k < n && !endsWord(text[k])) {
            const char d = text[k];
            if (d == '\'') {
                const std::size_t close = std::min(text.find('\'', k + 1), n);
                raw.append(text.substr(k, std::min(close + 1, n) - k));
                value.append(text.substr(k + 1, close - k - 1));
                k = std::min(close + 1, n);
                plain = false;
            } else if (d == '"') {
                plain = false;
                raw += d;
                ++k;
                while (k < n && text[k] != '"') {
                    if (text[k] == '\\' && k + 1 < n) {
                        raw.append(text.substr(k, 2));
                        value += text[k + 1];
                        k += 2;
                    } else if (text[k] != '$' || !putValue(k, raw, value)) {
                        raw += text[k];
                        value += text[k];
                        ++k;
                    }
                }
                if (k < n) {
                    raw += '"';
                    ++k;
                }
            } else if (d == '\\') {
                plain = false;
                raw.append(text.substr(k, 2));
                value.append(text.substr(k + 1, 1));
                k = std::min(k + 2, n);
            } else if (d == '$' || d == '`') {
                plain = false;
                if (d == '$' && putValue(k, raw, value)) {
                    continue;
                }
                // Any other expansion stays as written, whole.
                const std::size_t end = expansionEnd(text, k).value_or(k + 1);
                raw.append(text.substr(k, end - k));
                value.append(text.substr(k, end - k));
                k = end;
            } else {
                raw += d;
                value += d;
                ++k;
            }
        }
        const std::string_view word = text.substr(i, k - i);
        const auto assigned = assignedName(word);
        if (assigned && (atCommand || mode != Mode::command)) {
            const auto [length, append] = *assigned;
            assignValue(mode == Mode::aliasing ? aliases : variables, word.substr(0, length),
                        value.substr(std::min(value.size(), length + (append ? 2 : 1))), append);
        } else if (atCommand) {
            if (const std::string* alias = plain ? assignedValue(aliases, word) : nullptr) {
                raw = *alias;
                changed = true;
            }
            if (std::find(declarers.begin(), declarers.end(), word) != declarers.end()) {
                mode = Mode::declaring;
            } else if (word == "alias") {
                mode = Mode::aliasing;
            }
            atCommand = std::find(runners.begin(), runners.end(), word) != runners.end();
        }
        out += raw;
        i = std::max(k, i + 1);
    }
    return changed ? std::optional(std::move(out)) : std::nullopt;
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

namespace {

// What the bytes after a "." at i add: a key file's extension.
std::uint64_t seenAfterDot(std::string_view text, std::size_t i) {
    return bytesAt(text, i + 1, "pem") || bytesAt(text, i + 1, "key") ? std::uint64_t{kKeyExtension} : 0;
}

// What the bytes after a "/" at i add: a hidden name, a system folder, a device or a socket.
std::uint64_t seenAfterSlash(std::string_view text, std::size_t i) {
    // Each follows with its own byte: most slashes are followed by another.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next != '.' && next != 'e' && next != 'd') {
        return 0;
    }
    std::uint64_t seen = 0;
    if (bytesAt(text, i + 1, ".")) {
        seen |= kSlashDot;
    }
    if (bytesAt(text, i + 1, "etc/")) {
        seen |= kEtc;
    }
    if (bytesAt(text, i + 1, "dev/")) {
        seen |= kDev;
        if (bytesAt(text, i + 5, "tcp/") || bytesAt(text, i + 5, "udp/")) {
            seen |= kDevSocket;
        }
    }
    return seen;
}

// The pass over the bytes: what a text of any length holds.
std::uint64_t seenByteByByte(std::string_view text) {
    std::uint64_t seen = 0;
    const std::size_t n = text.size();
    // A word starts after any byte that is no ASCII letter or digit: a skipped sequence that is not
    // valid UTF-8 may end in one.
    bool afterAlnum = false;
    std::size_t i = 0;
    while (i < n) {
        const auto raw = static_cast<unsigned char>(text[i]);
        if (kAlphanumeric[raw]) {
            // A whole run of letters and digits: only its start may name a command ("sh", which
            // may occur anywhere, is looked for at the end, only when a rule could use it).
            const unsigned char b = asciiLower(raw);
            if (!afterAlnum && b >= 'a' && b <= 'z') {
                seen |= candidateWordsAt(text, i, b, seen);
            }
            std::size_t end = i + 1;
            while (end < n && kAlphanumeric[static_cast<unsigned char>(text[end])]) {
                ++end;
            }
            afterAlnum = false;
            i = end;
            continue;
        }
        if (raw >= 0x80) {
            i += skippedSequenceLength(raw, n - i);
            afterAlnum = isAsciiAlphanumeric(static_cast<unsigned char>(text[i - 1]));
            continue;
        }
        afterAlnum = false;
        seen |= kByteSeen[raw];
        if (raw == '.') {
            seen |= seenAfterDot(text, i);
        }
        if (raw == '/') {
            seen |= seenAfterSlash(text, i);
        }
        ++i;
    }
    return seen;
}

// What each sign of ShortAsciiBytes::present adds, by its bit; the bytes with masks of their own are
// read from the masks.
constexpr std::array<std::uint64_t, 32> kSignSeen = [] {
    std::array<std::uint64_t, 32> seen{};
    for (std::size_t k = 0; k < ShortAsciiBytes::presentSigns.size(); ++k) {
        seen[k] = kByteSeen[static_cast<unsigned char>(ShortAsciiBytes::presentSigns[k])];
    }
    return seen;
}();
constexpr std::uint32_t kSeenSigns = [] {
    std::uint32_t signs = 0;
    for (std::size_t k = 0; k < kSignSeen.size(); ++k) {
        signs |= kSignSeen[k] != 0 ? std::uint32_t{1} << k : 0;
    }
    return signs;
}();
// Every byte with a bit of its own is a sign with a bit in `present` or one of the masked bytes.
static_assert([] {
    for (std::size_t c = 0; c < kByteSeen.size(); ++c) {
        const bool masked = c == ':' || c == '.' || c == '/' || c == '~';
        if (kByteSeen[c] != 0 && !masked &&
            ShortAsciiBytes::presentSigns.find(static_cast<char>(c)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}());

// The same from a short ASCII text's masks: the names at word starts, the bytes' own bits, and
// what follows each "." and "/".
std::uint64_t seenOfShortAscii(std::string_view text, const ShortAsciiBytes& b) {
    std::uint64_t seen = 0;
    const std::uint64_t alphanumerics = b.letters | b.digits;
    for (std::uint64_t starts = b.letters & ~(alphanumerics << 1); starts != 0; starts &= starts - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(starts));
        const unsigned char first = asciiLower(static_cast<unsigned char>(text[i]));
        // Most words start with two letters no name starts with: told here without a call.
        const unsigned second =
            i + 1 < text.size() ? asciiLower(static_cast<unsigned char>(text[i + 1])) - 'a' : 26U;
        if (second < 26 && (kCandidateStarts[first - 'a'] & (1U << second)) != 0) {
            seen |= candidateWordsAt(text, i, first, seen);
        }
    }
    // The bytes' own bits: the signs present, each once, and the bytes that have masks.
    for (std::uint32_t signs = b.present & kSeenSigns; signs != 0; signs &= signs - 1) {
        seen |= kSignSeen[static_cast<std::size_t>(std::countr_zero(signs))];
    }
    const auto add = [&seen](bool present, std::uint64_t bits) { seen |= present ? bits : 0; };
    add(b.colons != 0, kColon);
    add(b.dots != 0, kDot);
    add(b.slashes != 0, kSlash);
    add(b.tildes != 0, kTilde);
    for (std::uint64_t dots = b.dots; dots != 0; dots &= dots - 1) {
        seen |= seenAfterDot(text, static_cast<std::size_t>(std::countr_zero(dots)));
    }
    for (std::uint64_t slashes = b.slashes; slashes != 0; slashes &= slashes - 1) {
        seen |= seenAfterSlash(text, static_cast<std::size_t>(std::countr_zero(slashes)));
    }
    return seen;
}

}  // namespace

std::uint32_t dangerCandidateMask(std::string_view text) {
    return withShortAsciiBytes(
        text, [text](const ShortAsciiBytes* bytes) { return dangerCandidateMask(text, bytes); });
}

std::uint32_t dangerCandidateMask(std::string_view text, const ShortAsciiBytes* shortBytes) {
    std::uint64_t seen = shortBytes != nullptr ? seenOfShortAscii(text, *shortBytes) : seenByteByByte(text);
    // Every rule needs a command name, a device, a hidden or system file, a key, a brace or a pipe:
    // a text with none of them (most words, links and sums) needs no rule at all.
    constexpr std::uint64_t kBytesAlone = kOpen | kClose | kColon | kGreater | kEquals | kDash | kSlash |
                                          kTilde | kDollar | kBackquote | kSeparator | kDot | kSh;
    if ((seen & ~kBytesAlone) == 0) {
        return 0;
    }
    const std::size_t n = text.size();
    // An "s" next to an "h" is always inside one run of letters and digits.
    if ((seen & kPipe) != 0 || (seen & (kDownload | kSeparator)) == (kDownload | kSeparator)) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if ((text[k] | 0x20) == 's' && (text[k + 1] | 0x20) == 'h') {
                seen |= kSh;
                break;
            }
        }
    }
    const auto has = [seen](std::uint64_t bits) { return (seen & bits) == bits; };
    const auto any = [seen](std::uint64_t bits) { return (seen & bits) != 0; };
    std::uint32_t mask = 0;
    const auto set = [&](bool condition, std::uint32_t bit) {
        if (condition) {
            mask |= bit;
        }
    };
    set(has(kRm | kDash), 0x0001);
    set(has(kColon | kOpen | kClose | kBrace), 0x0002);
    set(has(kPipe | kSh), 0x0004);
    set(has(kGreater | kDev), 0x0008);
    set(has(kMkfs), 0x0010);
    set(has(kEquals | kDd), 0x0020);
    set(has(kDiskutil), 0x0040);
    set(has(kChmod), 0x0080);
    set(has(kShutdown), 0x0100);
    set(has(kReboot), 0x0200);
    set(has(kSudo), 0x0400);
    set(has(kFind | kDash), 0x0800);
    set((has(kDev) && (has(kDd | kOutputFile) || any(kCp | kTee))) || has(kDiskWiper), 0x1000);
    set(has(kDownload) && any(kPipe | kOpen | kBackquote), 0x2000);
    set(has(kDevSocket), 0x4000);
    set(any(kPowerOff | kInit) || has(kKill | kDash) || has(kOpen | kClose | kBrace | kPipe), 0x8000);
    set(any(kChmod | kChown) && has(kDash) && any(kSlash | kTilde | kDollar), 0x10000);
    set(has(kMv) && any(kSlash | kTilde | kDollar), 0x20000);
    set(has(kCrontab | kDash), 0x40000);
    set(has(kAuthorizedKeys) && any(kGreater | kTee), 0x80000);
    // A bare "cd" goes home.
    const bool homeOrSystem = any(kTilde | kDollar | kSlash | kCd);
    set(has(kRm | kDash) && homeOrSystem, 0x100000);
    set(has(kGit | kClean | kDash) && homeOrSystem, 0x200000);
    set(has(kDownload | kSeparator) && any(kSh | kInterpreter | kSlash | kDot | kSource), 0x400000);
    set(has(kInterpreter | kDash), 0x800000);
    set(any(kGreater | kTee | kTruncate | kCp | kMv | kOutputFile) &&
            any(kSlashDot | kEtc | kKeyName | kKeyExtension),
        0x1000000);
    set(any(kLn | kSed | kInterpreter) && any(kSlashDot | kEtc | kKeyName | kKeyExtension), 0x2000000);
    set(has(kRsync | kDash) && any(kTilde | kDollar | kSlash), 0x4000000);
    set(has(kTruncate) && any(kTilde | kDollar | kSlash), 0x8000000);
    return mask;
}

std::optional<std::string> detectDangerousCommand(std::string_view text, const ShortAsciiBytes* shortBytes) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Quotes and escapes hide a command name from the rules ("'rm'", "r\m", "rm${IFS}-rf"): the
    // rules read the text as the shell does. The masks tell at once that none of them is there.
    const bool mayBeQuoted = shortBytes == nullptr || shortBytes->has(ShortAsciiBytes::bitsOf("\\'\"$"));
    const std::optional<std::string> unquoted = mayBeQuoted ? shellUnquoted(text) : std::nullopt;
    std::string_view checked = unquoted ? std::string_view(*unquoted) : text;
    // Home reached by climbing from it names what it reaches ("~/.." is /home); the masks tell
    // when no "/.." is there.
    const bool textChecked = checked.data() == text.data() && shortBytes != nullptr;
    const bool mayClimb =
        !textChecked || (shortBytes->slashes & (shortBytes->dots >> 1) & (shortBytes->dots >> 2)) != 0;
    const std::optional<std::string> resolved = mayClimb ? homeClimbsResolved(checked) : std::nullopt;
    if (resolved) {
        checked = *resolved;
    }
    BoundedRegex::WorkBudget budget{dangerCheckWorkLimit};
    // The masks are the text's: a text the shell's reading changed has masks of its own.
    bool sameText = textChecked && !resolved;
    if (auto reason = firstMatchingRule(checked, budget, sameText ? shortBytes : nullptr)) {
        return reason;
    }
    // Values and aliases the text itself defines stand where it uses them, read as above; the
    // expansions left are judged on that reading.
    std::string assigned;
    const bool mayAssign = shortBytes == nullptr || shortBytes->has(ShortAsciiBytes::bitsOf("="));
    if (auto expanded = mayAssign ? assignedValuesExpanded(text) : std::nullopt) {
        std::optional<std::string> expandedUnquoted = shellUnquoted(*expanded);
        assigned = expandedUnquoted ? std::move(*expandedUnquoted) : std::move(*expanded);
        if (auto climbed = homeClimbsResolved(assigned)) {
            assigned = std::move(*climbed);
        }
        BoundedRegex::WorkBudget assignedBudget{dangerCheckWorkLimit};
        if (auto reason = firstMatchingRule(assigned, assignedBudget)) {
            return reason;
        }
        checked = assigned;
        sameText = false;
    }
    // A command whose name an expansion makes ("$x", "$(echo rm)", "${x}m") may be any program: it is as
    // dangerous as its arguments are to one of the commands whose danger lies in them. Every
    // expansion starts at "$" or "`".
    if (sameText
            ? !shortBytes->has(ShortAsciiBytes::bitsOf("$`"))
            : checked.find('$') == std::string_view::npos && checked.find('`') == std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<ExpansionName> names = expansionCommandNames(checked);
    if (names.empty()) {
        return std::nullopt;
    }
    BoundedRegex::WorkBudget variants{dangerCheckWorkLimit};
    for (const ExpansionName& name : names) {
        const std::size_t from = name.start > maxVariantPrefix ? name.start - maxVariantPrefix : 0;
        const std::size_t lineEnd = std::min(checked.find('\n', name.end), checked.size());
        const std::string_view before = checked.substr(from, name.start - from);
        const std::string_view after =
            checked.substr(name.end, std::min(lineEnd - name.end, maxVariantSuffix));
        for (const std::string_view command : argumentDangerCommands) {
            const std::string variant = std::string(before) + std::string(command) + std::string(after);
            if (auto reason = firstMatchingRule(variant, variants)) {
                return reason;
            }
        }
    }
    return std::nullopt;
}

std::span<const std::string_view> knownCommandNames() {
    return kCommandNames;
}

std::span<const std::string_view> standaloneCommandNames() {
    return kStandaloneCommands;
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
    // Every name starts with a letter.
    if (name[0] < 'a' || name[0] > 'z') {
        return false;
    }
    if (run == line.size()) {
        return isNameIn(name, kStandaloneCommands, kStandaloneCommandRuns);
    }
    std::size_t offset = run;
    if (!unicode::isWhitespaceOrNewline(utf8::decodeNext(line, offset))) {
        return false;
    }
    return isNameIn(name, kCommandNames, kCommandNameRuns);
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
    if (line.size() >= 2 && (line[0] == '$' || line[0] == '%') && line[1] == ' ') {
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
