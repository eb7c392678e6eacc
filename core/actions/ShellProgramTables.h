#pragma once

#include <array>
#include <string_view>

// What the template judge knows of programs: which read code from an option, an operand or their
// input, which read names or numbers, which shells and editors run code, and which wrappers run
// another command, and the options each reads a value from. Data only; the judge
// (ShellCommandJudge and its rules) and the variable collectors (ShellCommandVariables) read them.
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

// tar's long options that run a program (a start of four letters or more names one), its short
// options with a value, and those of them that name a program or a script.
inline constexpr std::array<std::string_view, 7> tarRunners{
    "checkpoint-action", "to-command",  "use-compress-program", "info-script",
    "new-volume-script", "rsh-command", "rmt-command"};
inline constexpr std::string_view tarOptionsWithValue = "bCfFgHIKLNTVX";
inline constexpr std::string_view tarRunnerOptions = "IF";

// git's own options (before the subcommand) whose value is the next word; -c and --config-env
// hold settings and are read apart.
inline constexpr std::array<std::string_view, 4> gitOptionsWithValue{"-C", "--git-dir", "--work-tree",
                                                                     "--namespace"};
// git config: the options with a value, and the modes named first that only read, unset or rename.
inline constexpr std::array<std::string_view, 9> gitConfigOptionsWithValue{
    "-f", "--file", "--blob", "-t", "--type", "--comment", "--default", "--value", "--url"};
inline constexpr std::array<std::string_view, 6> gitConfigReadingModes{
    "get", "list", "unset", "rename-section", "remove-section", "edit"};

// Programs whose short options with a value are known, where no table above has them.
struct ShortOptions {
    std::string_view program;
    std::string_view withValue;
};
inline constexpr std::array<ShortOptions, 5> shortOptions{{
    {"grep", "efmABCdD"},
    {"egrep", "efmABCdD"},
    {"fgrep", "efmABCdD"},
    {"tar", tarOptionsWithValue},
    {"gtar", tarOptionsWithValue},
}};

// find's primaries that run a command (its words up to ";" or "+"), that write the file named by
// their value, and that take the next word as their value ("-newerXY" too; -fprintf takes two).
inline constexpr std::array<std::string_view, 4> findCommandPrimaries{"-exec", "-execdir", "-ok", "-okdir"};
inline constexpr std::array<std::string_view, 4> findWritingPrimaries{"-fprint", "-fprint0", "-fls",
                                                                      "-fprintf"};
inline constexpr auto findValuePrimaries = std::to_array<std::string_view>(
    {"-name",   "-iname",  "-path",    "-ipath", "-wholename",   "-iwholename", "-regex",
     "-iregex", "-lname",  "-ilname",  "-newer", "-anewer",      "-cnewer",     "-user",
     "-group",  "-perm",   "-size",    "-type",  "-xtype",       "-mtime",      "-atime",
     "-ctime",  "-mmin",   "-amin",    "-cmin",  "-maxdepth",    "-mindepth",   "-samefile",
     "-inum",   "-links",  "-uid",     "-gid",   "-fstype",      "-used",       "-context",
     "-printf", "-fprint", "-fprint0", "-fls",   "-files0-from", "-regextype",  "-D",
     "-O"});

// sqlite3's options whose value is the next word and neither code nor a file of it (-cmd and
// -init are read apart).
inline constexpr std::array<std::string_view, 10> sqliteOptionsWithValue{
    "-separator", "-nullvalue", "-newline",   "-vfs",       "-mmap",
    "-heap",      "-maxsize",   "-pagecache", "-lookaside", "-escape"};

// Programs that read every argument as code, a command line or code for another place.
inline constexpr std::array<std::string_view, 37> rereaders{
    "eval", "source", ".", "trap", "fc", "ssh", "su", "runuser", "sg", "watch", "script", "xterm", "uxterm",
    "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty", "alacritty", "tilix",
    "terminator", "tmux", "screen", "parallel", "sched", "zpty", "osascript", "dc", "emulate", "bind",
    "complete", "at", "batch",
    // The shell's own tables of code and modules.
    "hash", "enable", "zmodload", "autoload"};
// Of those, the ones that read code from standard input too (a job for at, a dc program).
inline constexpr std::array<std::string_view, 5> inputRereaders{"at", "batch", "dc", "osascript", "parallel"};
// Commands that evaluate every argument as arithmetic and declare the names in it numeric.
inline constexpr std::array<std::string_view, 3> arithmeticCommands{"let", "integer", "float"};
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
// Editors and debuggers that run commands given as options (emacs --eval, gdb -ex) but not ex's
// commands from standard input.
inline constexpr std::array<std::string_view, 2> optionCommandReaders{"emacs", "gdb"};

struct Wrapper {
    std::string_view name;
    std::string_view optionsWithArgument;  // short options whose value is the next word
    int operandsBeforeCommand = 0;         // timeout's duration, taskset's mask, flock's file
    // Short options that start a login shell, which runs the rest as a command line (sudo -s, -i).
    std::string_view shellOptions = {};
    // -c CODE and --command CODE: a shell runs CODE (flock).
    bool codeOption = false;
};

inline constexpr std::array<Wrapper, 23> wrappers{{
    {"sudo", "ugChpUrtDTR", 0, "si"},
    {"doas", "uC", 0, "si"},
    {"exec", "a"},
    {"command", ""},
    {"builtin", ""},
    {"nohup", ""},
    {"time", "fo"},
    {"nice", "n"},
    {"setsid", ""},
    {"stdbuf", "ioe"},
    {"timeout", "sk", 1},
    {"chrt", "", 1},
    {"ionice", "cnp"},
    {"taskset", "", 1},
    {"unbuffer", ""},
    {"flock", "wE", 1, "", true},
    {"noglob", ""},
    {"nocorrect", ""},
    {"strace", "oesuEpP"},
    {"ltrace", "oesuEpP"},
    {"chroot", "", 1},
    {"unshare", ""},
    {"busybox", ""},
}};

// env's options whose value is the next word; -S (--split-string) is read apart.
inline constexpr std::array<std::string_view, 4> envOptionsWithValue{"-u", "-C", "--unset", "--chdir"};
// xargs' short options whose value is the next word; -I and -i (the replacement) are read apart.
inline constexpr std::string_view xargsOptionsWithValue = "dELnPsa";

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
