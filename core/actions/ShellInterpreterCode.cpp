/*
 * Decides whether code given to an interpreter could start a command or evaluate further code, and
 * names the construct that does. family() reduces the invoked path to a program name, and runner()
 * picks the check by that name: a search for listed identifiers in scripting languages, a small
 * scanner each for awk and sed, plain text searches elsewhere. An empty result means nothing was
 * found, while a program without a check gets its own name back and so counts as running. The
 * identifier searches do not parse their language, so a listed word inside a string or comment
 * counts too.
 */
#include "core/actions/ShellInterpreterCode.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace glimmet::ShellInterpreterCode {

namespace {

// The cast is needed because std::isalnum is undefined for negative values, which a char can hold
// for bytes outside ASCII.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isVersionChar(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

// Newlines are not skipped. The result can be code.size() or, when at already lies past the end,
// at itself, so callers compare it with the size before indexing.
std::size_t skipBlanks(std::string_view code, std::size_t at) {
    while (at < code.size() && (code[at] == ' ' || code[at] == '\t')) {
        ++at;
    }
    return at;
}

// Each identifier of the code, in turn, with where it starts.
template <typename Visit>
std::optional<std::string> eachIdentifier(std::string_view code, Visit&& visit) {
    for (std::size_t i = 0; i < code.size();) {
        if (!isWordChar(code[i]) || (i > 0 && isWordChar(code[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && isWordChar(code[end])) {
            ++end;
        }
        // visit gets the word and the index just past it, so it can look at what follows.
        // Returning nullopt lets the scan go on; the first value returned ends it.
        if (auto found = visit(code.substr(i, end - i), end)) {
            return found;
        }
        i = end;
    }
    return std::nullopt;
}

// Names that run a command, evaluate code or load it, in any of the scripting languages; a name
// that starts with one of the stems counts too (execvp, spawnSync, popen3).
constexpr auto runnerStems = std::to_array<std::string_view>({"exec", "spawn", "popen", "system", "eval"});

// Compares whole words with the language's list but only their beginning with the stems, both
// case-sensitive. In "os.system(x)" the word os passes and system is returned; "evaluate" is
// caught by its stem as well. The stems are why eval or popen need no entry in the lists.
template <std::size_t N>
std::optional<std::string> firstName(std::string_view code, const std::array<std::string_view, N>& names) {
    return eachIdentifier(code, [&](std::string_view name, std::size_t) -> std::optional<std::string> {
        const bool stem = std::any_of(runnerStems.begin(), runnerStems.end(),
                                      [name](std::string_view s) { return name.starts_with(s); });
        if (stem || std::find(names.begin(), names.end(), name) != names.end()) {
            return std::string(name);
        }
        return std::nullopt;
    });
}

// getattr, globals and vars are listed because they reach a function through a string, which can
// be pieced together so that the function's name is not in the code. pickle can call functions
// while it loads data.
constexpr auto pythonRunners = std::to_array<std::string_view>(
    {"compile",    "fork",      "forkpty",      "posix_spawn", "posix_spawnp", "subprocess", "pty",
     "__import__", "importlib", "getattr",      "ctypes",      "pickle",       "marshal",    "runpy",
     "globals",    "vars",      "__builtins__", "builtins",    "breakpoint",   "startfile",  "webbrowser"});
constexpr auto perlRunners = std::to_array<std::string_view>(
    {"qx", "pipe", "readpipe", "syscall", "fork", "require", "evalbytes", "dump", "IPC"});
// send, method and const_get reach methods and constants by a name held in a value, so that name
// may not be in the code. Entries match whole words only: "opened" does not match open.
constexpr auto rubyRunners = std::to_array<std::string_view>({"open",
                                                              "Open3",
                                                              "IO",
                                                              "Process",
                                                              "fork",
                                                              "send",
                                                              "public_send",
                                                              "__send__",
                                                              "method",
                                                              "const_get",
                                                              "load",
                                                              "require",
                                                              "require_relative",
                                                              "binding",
                                                              "syscall",
                                                              "Kernel",
                                                              "ObjectSpace",
                                                              "PTY",
                                                              "instance_variable_get",
                                                              "define_method"});
// A module name is found inside its string: require('child_process') yields the words require and
// child_process, and the second is returned. constructor is listed because an ordinary function's
// constructor is Function, which compiles a string.
constexpr auto nodeRunners =
    std::to_array<std::string_view>({"child_process", "fork", "Function", "import", "vm", "worker_threads",
                                     "Worker", "binding", "dlopen", "inspector", "module", "constructor"});
// shell_exec needs an entry of its own since stems match only at the start of a word. array_map,
// usort and their kin take the function to call as a value, which can be a string with its name.
constexpr auto phpRunners = std::to_array<std::string_view>({"shell_exec",
                                                             "passthru",
                                                             "proc_open",
                                                             "pcntl_exec",
                                                             "assert",
                                                             "create_function",
                                                             "preg_replace",
                                                             "include",
                                                             "include_once",
                                                             "require",
                                                             "require_once",
                                                             "call_user_func",
                                                             "call_user_func_array",
                                                             "array_map",
                                                             "array_filter",
                                                             "array_walk",
                                                             "array_reduce",
                                                             "usort",
                                                             "uasort",
                                                             "uksort",
                                                             "mail",
                                                             "putenv",
                                                             "dl",
                                                             "ini_set",
                                                             "ReflectionFunction",
                                                             "FFI"});
constexpr auto luaRunners = std::to_array<std::string_view>(
    {"execute", "load", "loadstring", "loadfile", "dofile", "require", "package", "debug", "ffi"});

// perl's open runs a command for a two-argument open or a mode with "|"; three arguments with a
// fixed reading or writing mode do not.
std::optional<std::string> perlOpen(std::string_view code) {
    return eachIdentifier(code, [code](std::string_view name, std::size_t end) -> std::optional<std::string> {
        if (name != "open") {
            return std::nullopt;
        }
        // For "open(F, '<', $f)" the first comma is followed by a quoted mode and then by another
        // comma, so the call passes. In "open(F, $f)" a variable follows the comma and the call is
        // reported, as the mode could come from its value.
        const std::size_t comma = code.find(',', end);
        if (comma == std::string_view::npos) {
            return std::string("open");
        }
        const std::size_t quote = skipBlanks(code, comma + 1);
        if (quote >= code.size() || (code[quote] != '\'' && code[quote] != '"')) {
            return std::string("open");
        }
        const std::size_t close = code.find(code[quote], quote + 1);
        if (close == std::string_view::npos) {
            return std::string("open");
        }
        std::string_view mode = code.substr(quote + 1, close - quote - 1);
        mode = mode.substr(0, mode.find(':'));
        const bool fixed = mode == "<" || mode == ">" || mode == ">>" || mode == "+<" || mode == "+>";
        const std::size_t after = skipBlanks(code, close + 1);
        return fixed && after < code.size() && code[after] == ',' ? std::nullopt
                                                                  : std::optional<std::string>("open");
    });
}

// perl's s///e and s///ee evaluate the replacement: a closing delimiter followed by flags with an
// "e".
bool perlEvaluatingFlags(std::string_view code) {
    // The leading s is not looked for; a closing delimiter with such letters after it is enough.
    // In "s/a/b/ge" the last slash is followed by g, e and the end of the code, so the result is
    // true. In "/every" the run stops at v, a word character, so the letters are no flags.
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
        if (std::string_view("/}|#!)]>").find(code[i]) == std::string_view::npos) {
            continue;
        }
        std::size_t end = i + 1;
        bool e = false;
        while (end < code.size() &&
               std::string_view("msixpodualngcer").find(code[end]) != std::string_view::npos) {
            e = e || code[end] == 'e';
            ++end;
        }
        if (e && (end == code.size() || !isWordChar(code[end]))) {
            return true;
        }
    }
    return false;
}

// awk hands a command to a shell in system(…) and in pipes ("cmd" | getline, print | "cmd"); with
// a string written in the code as the command nothing from a value runs.
class AwkCode {
  public:
    explicit AwkCode(std::string_view code) : code_(code) {}

    // Walks the code once, jumping over strings, comments and regular expressions so that a pipe
    // or the word system inside them is not taken for code. last_ carries the previous non-blank
    // character from step to step and is not reset, so an instance serves one call.
    std::optional<std::string> runner() {
        for (std::size_t i = 0; i < code_.size(); ++i) {
            const char c = code_[i];
            if (c == '"') {
                i = stringEnd(i);
            } else if (c == '#') {
                i = code_.find('\n', i) == std::string_view::npos ? code_.size() : code_.find('\n', i);
            } else if (c == '/' && regexMayStart()) {
                i = regexEnd(i);
            } else if (c == '|') {
                if (i + 1 < code_.size() && code_[i + 1] == '|') {
                    ++i;
                    last_ = '|';
                    continue;
                }
                if (auto found = pipe(i)) {
                    return found;
                }
            } else if (isWordChar(c) && (i == 0 || !isWordChar(code_[i - 1]))) {
                std::size_t end = i;
                while (end < code_.size() && isWordChar(code_[end])) {
                    ++end;
                }
                if (code_.substr(i, end - i) == "system" && !literalCall(end)) {
                    return std::string("system()");
                }
                i = end - 1;
            }
            if (c != ' ' && c != '\t') {
                last_ = code_[i];
            }
        }
        return std::nullopt;
    }

  private:
    std::size_t stringEnd(std::size_t open) const {
        std::size_t i = open + 1;
        while (i < code_.size() && code_[i] != '"') {
            i += code_[i] == '\\' ? 2 : 1;
        }
        return std::min(i, code_.size());
    }

    std::size_t regexEnd(std::size_t open) const {
        std::size_t i = open + 1;
        bool bracket = false;
        // A slash inside brackets does not end the expression, as in /[/]/, while a newline ends
        // it even if it was not closed.
        while (i < code_.size() && (bracket || code_[i] != '/') && code_[i] != '\n') {
            bracket = code_[i] == '[' ? true : (code_[i] == ']' ? false : bracket);
            i += code_[i] == '\\' ? 2 : 1;
        }
        return std::min(i, code_.size());
    }

    // A slash starts a regular expression where a value is expected and divides after one: in
    // "$1/2" last_ is 1, in "x ~ /a|b/" it is "~". Reading the second as a division would turn its
    // bar into a pipe.
    bool regexMayStart() const {
        return last_ == '\0' || std::string_view("(,~!{};&|?:=\n").find(last_) != std::string_view::npos;
    }

    // system("…") with nothing but a string.
    bool literalCall(std::size_t end) const {
        // In system("date " $1) the string is followed by a dollar and not by the closing
        // parenthesis, so the argument is built from a value and the call is reported. The word
        // system without a parenthesis is reported too.
        std::size_t at = skipBlanks(code_, end);
        if (at >= code_.size() || code_[at] != '(') {
            return false;
        }
        at = skipBlanks(code_, at + 1);
        if (at >= code_.size() || code_[at] != '"') {
            return false;
        }
        at = skipBlanks(code_, stringEnd(at) + 1);
        return at < code_.size() && code_[at] == ')';
    }

    std::optional<std::string> pipe(std::size_t at) const {
        std::size_t next = at + 1 < code_.size() && code_[at + 1] == '&' ? at + 2 : at + 1;
        next = skipBlanks(code_, next);
        // With getline the command stands on the left, so last_ must be a closing quote: "date" |
        // getline passes, cmd | getline is reported. Otherwise the command stands on the right and
        // must begin with a quote, as in print | "sort".
        if (code_.substr(next).starts_with("getline")) {
            // The command is what stands before the pipe.
            return last_ == '"' ? std::nullopt : std::optional<std::string>("| getline");
        }
        return next < code_.size() && code_[next] == '"' ? std::nullopt : std::optional<std::string>("|");
    }

    std::string_view code_;
    // The last character that is not a space or tab, '\0' before there is one. runner() writes it;
    // regexMayStart() and pipe() read it.
    char last_ = '\0';
};

// sed runs the pattern space as a command with its e command and the e flag of s; everything else
// it does is text. Written for GNU sed's grammar; what it cannot read counts as running.
class SedCode {
  public:
    explicit SedCode(std::string_view code) : code_(code) {}

    // Each round reads one command: separators, up to two addresses, an optional "!", the command
    // letter and its arguments. For "2,5!s/a/b/ge" the addresses 2 and 5 are passed, s takes its
    // two parts, and the flag e makes the result "s///e". An address with no command after it is
    // reported as "sed".
    std::optional<std::string> runner() {
        while (true) {
            while (pos_ < code_.size() &&
                   std::string_view(" \t\n;}").find(code_[pos_]) != std::string_view::npos) {
                ++pos_;
            }
            if (pos_ >= code_.size()) {
                return std::nullopt;
            }
            if (code_[pos_] == '#') {
                toLineEnd();
                continue;
            }
            if (!address()) {
                return std::string("sed");
            }
            if (pos_ < code_.size() && code_[pos_] == ',') {
                ++pos_;
                if (!address()) {
                    return std::string("sed");
                }
            }
            pos_ = skipBlanks(code_, pos_);
            if (pos_ < code_.size() && code_[pos_] == '!') {
                pos_ = skipBlanks(code_, pos_ + 1);
            }
            if (pos_ >= code_.size()) {
                return std::string("sed");
            }
            const char command = code_[pos_++];
            if (auto found = this->command(command)) {
                return found;
            }
        }
    }

  private:
    std::optional<std::string> command(char command) {
        switch (command) {
            case '{':
            case 'p':
            case 'P':
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'g':
            case 'G':
            case 'h':
            case 'H':
            case 'x':
            case '=':
            case 'z':
            case 'F':
            case 'l':
            case 'L':
            case 'q':
            case 'Q':
                // Some of these take a number, such as the exit code of q, so digits are consumed
                // for the whole group. After "{" the next round reads the first command of the
                // block.
                while (pos_ < code_.size() && std::isdigit(static_cast<unsigned char>(code_[pos_])) != 0) {
                    ++pos_;
                }
                return std::nullopt;
            case 'e':
                return std::string("e");
            case 's':
                if (!delimited(2)) {
                    return std::string("sed");
                }
                while (pos_ < code_.size() &&
                       std::string_view(";\n}").find(code_[pos_]) == std::string_view::npos) {
                    if (code_[pos_] == 'e') {
                        return std::string("s///e");
                    }
                    // The w flag takes the rest of the line as a file name, so an e in that name
                    // is not a flag.
                    if (code_[pos_] == 'w') {
                        toLineEnd();
                        return std::nullopt;
                    }
                    ++pos_;
                }
                return std::nullopt;
            case 'y':
                return delimited(2) ? std::nullopt : std::optional<std::string>("sed");
            case 'a':
            case 'i':
            case 'c':
            case 'r':
            case 'R':
            case 'w':
            case 'W':
            case 'b':
            case 't':
            case 'T':
            case ':':
            case 'v':
                // Text, a file name or a label, to the end of the line (labels end at ";" too).
                if (std::string_view("btT:v").find(command) != std::string_view::npos) {
                    while (pos_ < code_.size() && code_[pos_] != ';' && code_[pos_] != '\n') {
                        ++pos_;
                    }
                } else {
                    toLineEnd();
                }
                return std::nullopt;
            default:
                // An unknown letter leaves it unclear where its arguments end, so the scan stops
                // and reports.
                return std::string("sed");
        }
    }

    void toLineEnd() {
        while (pos_ < code_.size() && code_[pos_] != '\n') {
            // Stepping over a backslash together with the next character carries the scan across
            // an escaped newline, so the continued text of a, i and c is not read as commands.
            pos_ += code_[pos_] == '\\' ? 2 : 1;
        }
    }

    // `parts` parts ended by the delimiter that follows the command.
    bool delimited(int parts) {
        if (pos_ >= code_.size() || code_[pos_] == '\n' || code_[pos_] == '\\') {
            return false;
        }
        // Whatever character follows the command becomes the delimiter, so "s|a|b|" reads like
        // "s/a/b/". An escaped delimiter does not end a part. On success pos_ stands just past the
        // last delimiter, where the flags of s begin.
        const char delimiter = code_[pos_++];
        for (int part = 0; part < parts; ++part) {
            while (pos_ < code_.size() && code_[pos_] != delimiter) {
                pos_ += code_[pos_] == '\\' ? 2 : 1;
            }
            if (pos_ >= code_.size()) {
                return false;
            }
            ++pos_;
        }
        return true;
    }

    // Returns true and leaves pos_ alone when there is no address; false means a regular
    // expression that is not closed.
    bool address() {
        if (pos_ >= code_.size()) {
            return true;
        }
        const char c = code_[pos_];
        // Covers a line number, "first~step" and, after a comma, "+N" and "~N": in "0~4" the 0 is
        // taken first and the loop takes "~4".
        if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '~') {
            ++pos_;
            while (pos_ < code_.size() &&
                   (std::isdigit(static_cast<unsigned char>(code_[pos_])) != 0 || code_[pos_] == '~')) {
                ++pos_;
            }
            return true;
        }
        if (c == '$') {
            ++pos_;
            return true;
        }
        if (c == '/' || c == '\\') {
            if (c == '\\') {
                ++pos_;  // the delimiter follows
            }
            if (pos_ >= code_.size()) {
                return false;
            }
            const char delimiter = code_[pos_++];
            while (pos_ < code_.size() && code_[pos_] != delimiter) {
                pos_ += code_[pos_] == '\\' ? 2 : 1;
            }
            if (pos_ >= code_.size()) {
                return false;
            }
            ++pos_;
            while (pos_ < code_.size() && (code_[pos_] == 'I' || code_[pos_] == 'M')) {
                ++pos_;
            }
        }
        return true;
    }

    std::string_view code_;
    // A trailing backslash can carry this one past the end, so reads of code_[pos_] come after a
    // bounds check.
    std::size_t pos_ = 0;
};

}  // namespace

std::string family(std::string_view invoked, const std::function<bool(std::string_view)>& known) {
    // The running shell, or a program reached through a descriptor: what runs is not named.
    if ((invoked.starts_with("/proc/") && invoked.ends_with("/exe")) || invoked.starts_with("/dev/fd/") ||
        (invoked.starts_with("/proc/") && invoked.find("/fd/") != std::string_view::npos)) {
        return "sh";
    }
    const std::size_t slash = invoked.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? invoked : invoked.substr(slash + 1);
    // An exact match wins before anything is stripped, so a known name that ends in a digit keeps
    // it. Otherwise "/usr/bin/python3.11" becomes "python3.11" and then "python", if that is
    // known. With an unknown or empty stem the name is returned whole.
    if (known(name)) {
        return std::string(name);
    }
    std::string_view stem = name;
    while (!stem.empty() && isVersionChar(stem.back())) {
        stem.remove_suffix(1);
    }
    return stem != name && !stem.empty() && known(stem) ? std::string(stem) : std::string(name);
}

// Expects a name reduced by family(): "python3" would match no branch, and its code would be
// reported at the end whatever it holds. gawk and mawk are listed beside awk because stripping a
// version does not turn them into it.
std::optional<std::string> runner(std::string_view family, std::string_view code) {
    if (family == "awk" || family == "gawk" || family == "mawk" || family == "nawk") {
        return AwkCode(code).runner();
    }
    if (family == "sed" || family == "gsed") {
        return SedCode(code).runner();
    }
    if (family == "python" || family == "pypy") {
        return firstName(code, pythonRunners);
    }
    if (family == "perl") {
        if (code.find('`') != std::string_view::npos) {
            return std::string("`…`");
        }
        if (perlEvaluatingFlags(code)) {
            return std::string("s///e");
        }
        if (auto found = firstName(code, perlRunners)) {
            return found;
        }
        // "do FILE" runs the file; "do {…}" is a block.
        if (auto found = eachIdentifier(code, [code](std::string_view name, std::size_t end) {
                // Blanks are skipped but newlines are not, so a block passes only with its brace
                // on the same line as do.
                const std::size_t next = skipBlanks(code, end);
                return name == "do" && (next >= code.size() || code[next] != '{')
                           ? std::optional<std::string>("do")
                           : std::nullopt;
            })) {
            return found;
        }
        return perlOpen(code);
    }
    if (family == "ruby") {
        if (code.find('`') != std::string_view::npos || code.find("%x") != std::string_view::npos) {
            return std::string("`…`");
        }
        return firstName(code, rubyRunners);
    }
    if (family == "node" || family == "nodejs" || family == "bun" || family == "deno") {
        return firstName(code, nodeRunners);
    }
    if (family == "php") {
        if (code.find('`') != std::string_view::npos) {
            return std::string("`…`");
        }
        // A function called by a value's name: $f(…).
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (code[i] != '$') {
                continue;
            }
            std::size_t end = i + 1;
            // Runs over the name and a subscript, so $h['k']($x) is found as well as $f($x): in
            // both the scan ends at the parenthesis.
            while (end < code.size() && (isWordChar(code[end]) || code[end] == '[' || code[end] == ']' ||
                                         code[end] == '\'' || code[end] == '"')) {
                ++end;
            }
            if (skipBlanks(code, end) < code.size() && code[skipBlanks(code, end)] == '(') {
                return std::string("$…()");
            }
        }
        return firstName(code, phpRunners);
    }
    if (family == "lua" || family == "luajit") {
        return firstName(code, luaRunners);
    }
    // ed runs "!" lines in a shell, m4 its syscmd and esyscmd.
    if (family == "ed") {
        return code.find('!') == std::string_view::npos ? std::nullopt : std::optional<std::string>("!");
    }
    if (family == "m4") {
        return code.find("syscmd") == std::string_view::npos ? std::nullopt
                                                             : std::optional<std::string>("syscmd");
    }
    // For a program without a check of its own any code counts, even an empty string.
    return std::string(family);
}

}  // namespace glimmet::ShellInterpreterCode
