#pragma once

#include <array>
#include <string_view>

// What the template judge knows of programs: which read code from an option, an operand or their
// input, which read names or numbers, which shells and editors run code, and which wrappers run
// another command. Data only; the judge (ShellCommandWords) reads them.
namespace glimmet::ShellCommandWords::programs {

// Options whose value a program runs as a command or loads code from, by program or by git's
// subcommand ("git clone"). The value is attached ("--name=VALUE", "-xVALUE") or, unless it is
// optional, the next word; a long name may be cut short to any start of it, as getopt and git
// read it (a start that is not unambiguous makes the program stop with an error).
struct OptionsThatRun {
    std::string_view program;
    std::array<std::string_view, 5> longNames{};
    std::array<std::string_view, 2> shortNames{};
    bool optionalValue = false;   // git grep -O[PAGER]: only an attached value
    bool stopsAtOperand = false;  // ssh's options end at the host
    // Other short options whose value, unless attached, is the next word ("git grep -e PATTERN").
    std::string_view withValue;
};

inline constexpr std::array<OptionsThatRun, 16> optionsThatRun{{
    {"rsync", {"rsh", "rsync-path"}, {"e"}, false, false, "BfT"},
    {"ssh", {}, {"o"}, false, true, "bcDEFIiJLlmOpQRSWw"},
    {"scp", {}, {"o", "S"}, false, false, "cDFiJlPX"},
    {"sftp", {}, {"o", "S"}, false, false, "BbcDFiJlPRsX"},
    {"sort", {"compress-program"}, {}, false, false, "kotTS"},
    {"zip", {"unzip-command"}, {"TT"}, false, false, "bnt"},
    // Where git finds the program at the other end, the hooks a new repository gets, its settings.
    {"git clone", {"upload-pack", "template", "config"}, {"u", "c"}, false, false, "bjo"},
    {"git fetch", {"upload-pack"}, {}, false, false, "jo"},
    {"git pull", {"upload-pack"}, {}, false, false, "josX"},
    {"git ls-remote", {"upload-pack", "exec"}, {}, false, false, "o"},
    {"git archive", {"exec"}, {}, false, false, "o"},
    {"git push", {"receive-pack", "exec"}, {}, false, false, "o"},
    {"git rebase", {"exec"}, {"x"}, false, false, "sX"},
    {"git difftool", {"extcmd"}, {"x"}, false, false, "t"},
    {"git grep", {"open-files-in-pager"}, {"O"}, true, false, "efABCm"},
    {"git send-email",
     {"sendmail-cmd", "smtp-server", "to-cmd", "cc-cmd", "header-cmd"},
     {},
     false,
     false,
     ""},
}};

// Programs that read code given to them by an option, as an operand or on standard input.
struct Interpreter {
    std::string_view name;
    bool prefix = false;                         // python3.12 is python
    std::string_view codeOptions;                // the value is code
    std::array<std::string_view, 6> longCode{};  // --eval
    std::string_view loadOptions;                // the value names code to load: a module, a file
    std::array<std::string_view, 5> longLoad{};
    std::string_view withValue;  // other options that take a value
    enum class Operand { script, code, data } operand = Operand::script;
    bool readsInput = true;  // without code or script, the code comes from standard input
};

inline constexpr std::array<Interpreter, 28> interpreters{{
    {"python", true, "c", {}, "m", {}, "WXQ"},
    {"pypy", true, "c", {}, "m", {}, "WXQ"},
    {"perl", false, "eE", {}, "Mm", {}, "Il0"},
    {"ruby", false, "e", {}, "r", {"--require"}, "ICxE"},
    {"node", false, "ep", {"--eval", "--print"}, "r", {"--require", "--import", "--loader"}, ""},
    {"nodejs", false, "ep", {"--eval", "--print"}, "r", {"--require", "--import", "--loader"}, ""},
    {"bun", false, "ep", {"--eval", "--print"}, "r", {"--preload"}, ""},
    {"php", false, "rBRE", {}, "fd", {}, "c"},
    {"lua", true, "e", {}, "l", {}, ""},
    {"luajit", false, "e", {}, "l", {}, ""},
    {"awk",
     false,
     "e",
     {"--source"},
     "fi",
     {"--file", "--include", "--load"},
     "Fv",
     Interpreter::Operand::code,
     false},
    {"gawk",
     false,
     "e",
     {"--source"},
     "fi",
     {"--file", "--include", "--load"},
     "Fv",
     Interpreter::Operand::code,
     false},
    {"mawk", false, "", {}, "f", {}, "Fv", Interpreter::Operand::code, false},
    {"nawk", false, "", {}, "f", {}, "Fv", Interpreter::Operand::code, false},
    {"sed", false, "e", {"--expression"}, "f", {"--file"}, "l", Interpreter::Operand::code, false},
    {"gsed", false, "e", {"--expression"}, "f", {"--file"}, "l", Interpreter::Operand::code, false},
    {"psql", false, "c", {"--command"}, "f", {"--file"}, "dhpUv"},
    {"mysql", false, "e", {"--execute"}, "", {}, "hpuD", Interpreter::Operand::data},
    {"mariadb", false, "e", {"--execute"}, "", {}, "hpuD", Interpreter::Operand::data},
    {"Rscript", false, "e", {}, "", {}, ""},
    {"R", false, "e", {}, "f", {"--file"}, "", Interpreter::Operand::data},
    {"julia", false, "eE", {"--eval", "--print"}, "L", {"--load"}, "J"},
    {"expect", false, "c", {}, "f", {}, ""},
    {"tclsh", true, "", {}, "", {}, ""},
    {"wish", true, "", {}, "", {}, ""},
    {"jimsh", true, "", {}, "", {}, ""},
    // Their commands come from standard input (ed's "!", m4's syscmd); operands are files.
    {"ed", false, "", {}, "", {}, "p", Interpreter::Operand::data},
    {"m4", false, "", {}, "", {}, "DUIdol", Interpreter::Operand::data},
}};

// Programs that read every argument as code, a command line or code for another place.
inline constexpr std::array<std::string_view, 37> rereaders{
    "eval", "source", ".", "trap", "fc", "ssh", "su", "runuser", "sg", "watch", "script", "xterm", "uxterm",
    "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty", "alacritty", "tilix",
    "terminator", "tmux", "screen", "parallel", "sched", "zpty", "osascript", "dc", "emulate", "bind",
    "complete", "at", "batch",
    // The shell's own tables of code and modules.
    "hash", "enable", "zmodload", "autoload"};
// Builtins whose arguments name variables.
inline constexpr std::array<std::string_view, 8> nameReaders{"unset",   "read",  "mapfile", "readarray",
                                                             "getopts", "vared", "wait",    "zparseopts"};
inline constexpr std::array<std::string_view, 5> declarers{"declare", "typeset", "local", "export",
                                                           "readonly"};
inline constexpr std::array<std::string_view, 6> numericTests{"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
// zsh evaluates the number these take.
inline constexpr std::array<std::string_view, 8> numberTakers{"return",   "exit",   "shift",  "break",
                                                              "continue", "repeat", "logout", "bye"};
inline constexpr std::array<std::string_view, 25> shells{
    "sh",   "bash", "zsh",  "dash",   "ksh",   "ksh93", "mksh", "ash",   "yash",
    "fish", "csh",  "tcsh", "rbash",  "pwsh",  "nu",    "oksh", "loksh", "pdksh",
    "posh", "osh",  "ysh",  "elvish", "xonsh", "rzsh",  "rksh"};
inline constexpr std::array<std::string_view, 5> editors{"vim", "vi", "nvim", "ex", "gvim"};

struct Wrapper {
    std::string_view name;
    std::string_view optionsWithArgument;  // short options whose value is the next word
    int operandsBeforeCommand = 0;         // timeout's duration, taskset's mask, flock's file
};

inline constexpr std::array<Wrapper, 23> wrappers{{
    {"sudo", "ugChpUrtDTR"}, {"doas", "uC"},  {"exec", "a"},     {"command", ""},       {"builtin", ""},
    {"nohup", ""},           {"time", "fo"},  {"nice", "n"},     {"setsid", ""},        {"stdbuf", "ioe"},
    {"timeout", "sk", 1},    {"chrt", "", 1}, {"ionice", "cnp"}, {"taskset", "", 1},    {"unbuffer", ""},
    {"flock", "wE", 1},      {"noglob", ""},  {"nocorrect", ""}, {"strace", "oesuEpP"}, {"ltrace", "oesuEpP"},
    {"chroot", "", 1},       {"unshare", ""}, {"busybox", ""},
}};

// Programs that read no options where a value stands, or only ones that change what they print.
inline constexpr std::array<std::string_view, 7> noOptionReaders{"echo", "test", "[",    "[[",
                                                                 ":",    "true", "false"};

// The interpreter a program name is, or none.
const Interpreter* interpreterNamed(std::string_view name);
// Programs that run code, by the names this reading knows them by.
bool knownProgram(std::string_view name);
// The wrapper a program name is, or none.
const Wrapper* wrapperNamed(std::string_view name);

}  // namespace glimmet::ShellCommandWords::programs
