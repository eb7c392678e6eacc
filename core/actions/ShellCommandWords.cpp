#include "core/actions/ShellCommandWords.h"

#include <algorithm>
#include <array>

namespace glimmet::ShellCommandWords {

namespace {

using ShellScriptTemplate::Problem;
using ShellScriptTemplate::Refusal;

std::optional<Problem> refused(Refusal refusal, std::string command = {}) {
    return Problem{refusal, std::move(command)};
}

// The word without its quotes and backslashes: enough to name a command or an option.
std::string literal(std::string_view raw) {
    std::string out;
    for (const char c : raw) {
        if (c != '\'' && c != '"' && c != '\\') {
            out += c;
        }
    }
    return out;
}

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// NAME=…, NAME+=…, NAME[…]=…: the length of the name part up to "=", or none.
std::optional<std::size_t> assignmentNameLength(std::string_view raw) {
    if (raw.empty() || !isNameStart(raw[0])) {
        return std::nullopt;
    }
    std::size_t i = 1;
    while (i < raw.size() && isNameChar(raw[i])) {
        ++i;
    }
    if (i < raw.size() && raw[i] == '[') {
        const std::size_t close = raw.find(']', i);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        i = close + 1;
    }
    if (i < raw.size() && raw[i] == '+') {
        ++i;
    }
    return i < raw.size() && raw[i] == '=' ? std::optional<std::size_t>(i) : std::nullopt;
}

std::string assignedVariable(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && isNameChar(raw[i])) {
        ++i;
    }
    return std::string(raw.substr(0, i));
}

// A placeholder of an assignment word must stand in the value; the name and its subscript are
// read as a name and as arithmetic.
std::optional<Problem> judgeAssignment(const Word& word, std::size_t nameLength,
                                       const IntegerNames& integerNames) {
    if (!word.hasPlaceholder()) {
        return std::nullopt;
    }
    if (*word.firstPlaceholder < nameLength) {
        return refused(word.raw.substr(0, nameLength).find('[') < *word.firstPlaceholder
                           ? Refusal::arithmetic
                           : Refusal::variableName);
    }
    if (integerNames.contains(assignedVariable(word.raw))) {
        return refused(Refusal::arithmetic);
    }
    return std::nullopt;
}

bool isOption(std::string_view raw) {
    return raw.size() > 1 && (raw[0] == '-' || raw[0] == '+');
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct Wrapper {
    std::string_view name;
    std::string_view optionsWithArgument;  // short options whose value is the next word
    int operandsBeforeCommand = 0;         // timeout's duration, taskset's mask
    bool takesAssignments = false;         // env NAME=VALUE
};

constexpr std::array<Wrapper, 19> wrappers{{
    {"sudo", "ugChpUrtDT"}, {"doas", "uC"},       {"env", "uCS", 0, true}, {"exec", "a"},   {"command", ""},
    {"builtin", ""},        {"nohup", ""},        {"time", "fo"},          {"nice", "n"},   {"setsid", ""},
    {"stdbuf", "ioe"},      {"timeout", "sk", 1}, {"xargs", "IndPELsa"},   {"chrt", "", 1}, {"ionice", "cnp"},
    {"taskset", "", 1},     {"unbuffer", ""},     {"flock", "wE", 1},      {"noglob", ""},
}};

const Wrapper* wrapperNamed(std::string_view name) {
    for (const Wrapper& wrapper : wrappers) {
        if (wrapper.name == name) {
            return &wrapper;
        }
    }
    return nullptr;
}

// Options of one program, read as getopt would, to find the code argument and the first operand.
struct OptionScan {
    // The words holding code, named by options.
    std::vector<std::size_t> code;
    // The words naming a module or library to load.
    std::vector<std::size_t> modules;
    bool programFromFile = false;
    std::optional<std::size_t> firstOperand;
};

struct OptionRules {
    std::string_view codeOptions;                // -c, -e: the code is the rest of the word or the next word
    std::string_view moduleOptions;              // -m, -r: a module to run or load
    std::string_view fileOptions;                // -f: the program comes from a file
    std::string_view withArgument;               // other options that take the next word
    std::array<std::string_view, 4> longCode{};  // --eval, --expression
};

OptionScan scanOptions(const std::vector<const Word*>& args, const OptionRules& rules) {
    OptionScan scan;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string value = literal(args[i]->raw);
        if (value == "--") {
            if (i + 1 < args.size()) {
                scan.firstOperand = i + 1;
            }
            return scan;
        }
        if (value.starts_with("--")) {
            const std::string_view name = std::string_view(value).substr(0, value.find('='));
            if (isOneOf(name, rules.longCode)) {
                if (value.find('=') != std::string::npos) {
                    scan.code.push_back(i);
                } else if (i + 1 < args.size()) {
                    scan.code.push_back(++i);
                }
            }
            continue;
        }
        if (!isOption(value) || value[0] == '+') {
            if (value[0] == '+' && value.size() > 1) {
                continue;  // sh's +e and kin
            }
            scan.firstOperand = i;
            return scan;
        }
        for (std::size_t k = 1; k < value.size(); ++k) {
            const char option = value[k];
            const bool attached = k + 1 < value.size();
            const std::size_t target = attached ? i : i + 1;
            if (rules.codeOptions.find(option) != std::string_view::npos) {
                scan.code.push_back(target);
            } else if (rules.moduleOptions.find(option) != std::string_view::npos) {
                scan.modules.push_back(target);
            } else if (rules.fileOptions.find(option) != std::string_view::npos) {
                scan.programFromFile = true;
            } else if (rules.withArgument.find(option) == std::string_view::npos) {
                continue;
            }
            if (!attached) {
                ++i;
            }
            break;
        }
    }
    return scan;
}

bool placeholderAt(const std::vector<const Word*>& args, std::optional<std::size_t> index) {
    return index && *index < args.size() && args[*index]->hasPlaceholder();
}

bool placeholderInAny(const std::vector<const Word*>& args, const std::vector<std::size_t>& indices) {
    return std::any_of(indices.begin(), indices.end(),
                       [&args](std::size_t index) { return placeholderAt(args, index); });
}

bool anyPlaceholder(const std::vector<const Word*>& args) {
    return std::any_of(args.begin(), args.end(), [](const Word* w) { return w->hasPlaceholder(); });
}

constexpr std::array<std::string_view, 14> shells{"sh",  "bash", "zsh",  "dash", "ksh",  "ksh93", "mksh",
                                                  "ash", "yash", "fish", "csh",  "tcsh", "rbash", "busybox"};
// Commands that read their arguments as shell code, by a shell of their own or on another machine.
constexpr std::array<std::string_view, 19> rereaders{"eval",
                                                     "source",
                                                     ".",
                                                     "trap",
                                                     "alias",
                                                     "fc",
                                                     "ssh",
                                                     "su",
                                                     "runuser",
                                                     "sg",
                                                     "watch",
                                                     "script",
                                                     "xterm",
                                                     "uxterm",
                                                     "x-terminal-emulator",
                                                     "gnome-terminal",
                                                     "konsole",
                                                     "tmux",
                                                     "parallel"};
// Builtins whose arguments name variables.
constexpr std::array<std::string_view, 8> nameReaders{"unset",   "read",  "mapfile", "readarray",
                                                      "getopts", "vared", "wait",    "zparseopts"};
constexpr std::array<std::string_view, 5> declarers{"declare", "typeset", "local", "export", "readonly"};
constexpr std::array<std::string_view, 6> numericTests{"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};

bool startsWith(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

std::optional<Problem> judgeCommand(const std::vector<const Word*>& words, std::size_t at,
                                    IntegerNames& integerNames);

// A program given its code by an option (`codeLabel`: "python3 -c"), or as its first operand
// (awk, sed: `operandIsCode`), or a script file to run; positional arguments after it are data.
std::optional<Problem> judgeInterpreter(std::string_view name, const std::string& codeLabel,
                                        const std::vector<const Word*>& args, const OptionRules& rules,
                                        bool operandIsCode) {
    const OptionScan scan = scanOptions(args, rules);
    if (placeholderInAny(args, scan.code)) {
        return refused(Refusal::rereadAsCode, codeLabel);
    }
    if (placeholderInAny(args, scan.modules)) {
        return refused(Refusal::commandName);
    }
    if (scan.code.empty() && !scan.programFromFile && placeholderAt(args, scan.firstOperand)) {
        return operandIsCode ? refused(Refusal::rereadAsCode, std::string(name))
                             : refused(Refusal::commandName);
    }
    return std::nullopt;
}

std::optional<Problem> judgeArguments(std::string_view name, const std::vector<const Word*>& args,
                                      IntegerNames& integerNames) {
    if (isOneOf(name, rereaders)) {
        return anyPlaceholder(args) ? refused(Refusal::rereadAsCode, std::string(name)) : std::nullopt;
    }
    if (name == "let" || name == "integer" || name == "float") {
        for (const Word* arg : args) {
            integerNames.insert(assignedVariable(literal(arg->raw)));
        }
        return anyPlaceholder(args) ? refused(Refusal::arithmetic) : std::nullopt;
    }
    if (isOneOf(name, nameReaders)) {
        return anyPlaceholder(args) ? refused(Refusal::variableName) : std::nullopt;
    }
    if (name == "printf" || name == "print") {
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (literal(args[i]->raw) == "-v" && args[i + 1]->hasPlaceholder()) {
                return refused(Refusal::variableName);
            }
        }
        return std::nullopt;
    }
    if (name == "[[" || name == "test" || name == "[") {
        if (!anyPlaceholder(args)) {
            return std::nullopt;
        }
        for (const Word* arg : args) {
            const std::string value = literal(arg->raw);
            if (isOneOf(std::string_view(value), numericTests)) {
                return refused(Refusal::arithmetic);
            }
            if (value == "-v" || value == "-R") {
                return refused(Refusal::variableName);
            }
        }
        return std::nullopt;
    }
    if (isOneOf(name, declarers)) {
        std::string letters;
        std::size_t i = 0;
        for (; i < args.size() && isOption(literal(args[i]->raw)); ++i) {
            letters += literal(args[i]->raw).substr(1);
        }
        const bool numeric = letters.find_first_of("iEF") != std::string::npos;
        for (std::size_t k = i; k < args.size(); ++k) {
            if (numeric) {
                integerNames.insert(assignedVariable(literal(args[k]->raw)));
            }
        }
        for (std::size_t k = i; k < args.size(); ++k) {
            const Word& arg = *args[k];
            if (!arg.hasPlaceholder()) {
                continue;
            }
            if (numeric) {
                return refused(Refusal::arithmetic);
            }
            if (letters.find_first_of("nT") != std::string::npos) {
                return refused(Refusal::variableName);
            }
            const std::optional<std::size_t> nameLength = assignmentNameLength(arg.raw);
            if (!nameLength) {
                return refused(Refusal::variableName);
            }
            if (auto problem = judgeAssignment(arg, *nameLength, integerNames)) {
                return problem;
            }
        }
        return std::nullopt;
    }
    const std::string label(name);
    if (isOneOf(name, shells)) {
        return judgeInterpreter(name, label + " -c", args, {"c", "", "", "o"}, false);
    }
    if (startsWith(name, "python") || startsWith(name, "pypy")) {
        return judgeInterpreter(name, label + " -c", args, {"c", "m", "", "WXQ"}, false);
    }
    if (name == "perl" || name == "ruby") {
        return judgeInterpreter(name, label + " -e", args, {"eE", name == "ruby" ? "r" : "", "", "ICx"},
                                false);
    }
    if (name == "node" || name == "nodejs" || name == "bun") {
        return judgeInterpreter(name, label + " -e", args,
                                {"ep", "r", "", "", {"--eval", "--print", "--require", "--import"}}, false);
    }
    if (name == "deno") {
        if (!args.empty() && literal(args[0]->raw) == "eval") {
            return anyPlaceholder(args) ? refused(Refusal::rereadAsCode, "deno eval") : std::nullopt;
        }
        return std::nullopt;
    }
    if (name == "php") {
        return judgeInterpreter(name, "php -r", args, {"rBRE", "", "", "dc"}, false);
    }
    if (name == "lua" || name == "luajit") {
        return judgeInterpreter(name, label + " -e", args, {"e", "l", "", ""}, false);
    }
    if (name == "awk" || name == "gawk" || name == "mawk" || name == "nawk") {
        return judgeInterpreter(name, label, args, {"e", "i", "f", "Fv", {"--source", "--include"}}, true);
    }
    if (name == "sed" || name == "gsed") {
        return judgeInterpreter(name, label, args, {"e", "", "f", "l", {"--expression"}}, true);
    }
    if (name == "osascript") {
        return anyPlaceholder(args) ? refused(Refusal::rereadAsCode, "osascript") : std::nullopt;
    }
    if (name == "find") {
        // -exec runs a command of its own: its words up to ";" or "+" are judged as one.
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string value = literal(args[i]->raw);
            if (value == "-exec" || value == "-execdir" || value == "-ok" || value == "-okdir") {
                std::vector<const Word*> sub;
                for (++i; i < args.size(); ++i) {
                    const std::string end = literal(args[i]->raw);
                    if (end == ";" || end == "+") {
                        break;
                    }
                    sub.push_back(args[i]);
                }
                if (auto problem = judgeCommand(sub, 0, integerNames)) {
                    return problem;
                }
            }
        }
    }
    return std::nullopt;
}

// The command at `at`: assignments and reserved words before it, wrappers and their options,
// then its name and arguments.
std::optional<Problem> judgeCommand(const std::vector<const Word*>& words, std::size_t at,
                                    IntegerNames& integerNames) {
    static constexpr std::array<std::string_view, 12> reserved{"!",    "{",  "}",  "if",   "then",  "else",
                                                               "elif", "fi", "do", "done", "while", "until"};
    static constexpr std::array<std::string_view, 5> notCommands{"for", "select", "case", "in", "esac"};
    std::size_t i = at;
    while (i < words.size()) {
        const std::string value = literal(words[i]->raw);
        if (value == "function") {
            i += 2;  // the function's name; its body follows
            continue;
        }
        if (isOneOf(std::string_view(value), notCommands)) {
            return std::nullopt;  // a list of words or patterns, no command
        }
        if (isOneOf(std::string_view(value), reserved)) {
            ++i;
            continue;
        }
        if (const auto nameLength = assignmentNameLength(words[i]->raw)) {
            if (auto problem = judgeAssignment(*words[i], *nameLength, integerNames)) {
                return problem;
            }
            ++i;
            continue;
        }
        break;
    }
    while (i < words.size()) {
        if (words[i]->hasPlaceholder()) {
            return refused(Refusal::commandName);
        }
        const std::string name(baseName(literal(words[i]->raw)));
        if (name.ends_with("()")) {
            return judgeCommand(words, i + 1, integerNames);  // a function's body
        }
        const Wrapper* wrapper = wrapperNamed(name);
        if (wrapper == nullptr) {
            const std::vector<const Word*> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                words.end());
            return judgeArguments(name, args, integerNames);
        }
        ++i;
        int operands = wrapper->operandsBeforeCommand;
        while (i < words.size()) {
            const std::string value = literal(words[i]->raw);
            if (value == "--") {
                ++i;
                break;
            }
            if (isOption(value) && value[0] == '-') {
                const char last = value.back();
                ++i;
                if (!value.starts_with("--") && value.size() == 2 &&
                    wrapper->optionsWithArgument.find(last) != std::string_view::npos) {
                    ++i;
                }
                continue;
            }
            if (wrapper->takesAssignments && assignmentNameLength(words[i]->raw)) {
                ++i;
                continue;
            }
            if (operands > 0) {
                --operands;
                ++i;
                continue;
            }
            break;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Problem> judge(const std::vector<Word>& words, IntegerNames& integerNames) {
    std::vector<const Word*> arguments;
    for (const Word& word : words) {
        if (!word.redirectTarget) {
            arguments.push_back(&word);
        }
    }
    return judgeCommand(arguments, 0, integerNames);
}

bool isDescriptor(std::string_view raw) {
    if (raw.size() > 2 && raw.front() == '{' && raw.back() == '}') {
        return std::all_of(raw.begin() + 1, raw.end() - 1, isNameChar);
    }
    return !raw.empty() && std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace glimmet::ShellCommandWords
