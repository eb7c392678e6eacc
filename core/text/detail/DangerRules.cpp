#include "core/text/detail/DangerRules.h"

#include <array>
#include <utility>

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

}  // namespace glimmet::TextContextDetector
