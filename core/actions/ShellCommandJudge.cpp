#include "core/actions/ShellCommandJudge.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/actions/ShellBuiltinArguments.h"
#include "core/actions/ShellCodeReaders.h"
#include "core/actions/ShellInterpreterCode.h"
#include "core/actions/ShellProgramTables.h"
#include "core/actions/ShellRunningOptions.h"
#include "core/actions/ShellTaintedWords.h"
#include "core/actions/ShellTextAsOption.h"
#include "core/actions/ShellWrittenFiles.h"

namespace glimmet::ShellCommandWords {

namespace {

// Words before a command that are the shell's grammar, and words that start a list or patterns
// rather than a command.
constexpr std::array<std::string_view, 13> reservedWords{
    "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "coproc"};
constexpr std::array<std::string_view, 6> listWords{"for", "select", "case", "in", "esac", "foreach"};

// One command, looked through its wrappers to the program that runs, and the program's arguments
// handed to the rule that knows it. Owns the words xargs makes from its input while the command it
// runs is judged.
class Judge {
  public:
    Judge(const Taint& taint, const Names& integers) : integers_(integers), words_(taint, inputWords_) {}

    Judge(const Judge&) = delete;
    Judge& operator=(const Judge&) = delete;

    std::optional<Problem> command(const std::vector<const Word*>& words, std::size_t at, bool input);

  private:
    // The rules for the program `name`, then the files it writes and the text as its option.
    std::optional<Problem> arguments(std::string_view name, const std::vector<const Word*>& args, bool input);
    std::optional<Problem> programArguments(std::string_view name, const std::vector<const Word*>& args,
                                            bool input);
    std::optional<Problem> wrapper(std::string_view name, const std::vector<const Word*>& words,
                                   std::size_t next, bool input);
    std::optional<Problem> env(const std::vector<const Word*>& rest, bool input);
    std::optional<Problem> xargs(const std::vector<const Word*>& rest, bool input);

    const Names& integers_;
    // Words xargs makes whose value starts with what it reads.
    std::vector<const Word*> inputWords_;
    TaintedWords words_;
};

// The command at `at`: assignments and reserved words before it, wrappers and their options,
// then its name and arguments.
std::optional<Problem> Judge::command(const std::vector<const Word*>& words, std::size_t at, bool input) {
    std::size_t i = at;
    while (i < words.size()) {
        const std::string value = words[i]->literal();
        if (value == "function") {
            i += 2;  // the function's name; its body follows
            continue;
        }
        if (isOneOf(std::string_view(value), listWords)) {
            return std::nullopt;  // a list of words or patterns, no command
        }
        if (isOneOf(std::string_view(value), reservedWords)) {
            ++i;
            continue;
        }
        if (const auto nameLength = assignmentNameLength(words[i]->raw)) {
            if (auto problem = builtins::assignment(words_, integers_, *words[i], *nameLength)) {
                return problem;
            }
            ++i;
            continue;
        }
        break;
    }
    if (i >= words.size()) {
        return std::nullopt;
    }
    const Word* nameWord = words[i];
    if (words_.tainted(nameWord)) {
        return refused(Refusal::commandName);
    }
    if (nameWord->raw.ends_with("()")) {
        return command(words, i + 1, input);  // a function's body
    }
    const std::vector<const Word*> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    if (nameWord->dynamic && nameWord->raw != "[" && nameWord->raw != "[[") {
        // A program named by a value: whether it reads its arguments as code is not known.
        return words_.anyTainted(args) || input ? refused(Refusal::rereadAsCode, std::string(nameWord->raw))
                                                : std::nullopt;
    }
    const std::string invoked = nameWord->literal();
    // A program the script may have written or copied (cp /bin/sh x; ./x): what it runs is not
    // known here.
    if (invoked.find('/') != std::string::npos && words_.taint().namings &&
        words_.taint().namings(invoked) > 0) {
        return refused(Refusal::rereadAsCode, invoked);
    }
    const std::string name = ShellInterpreterCode::family(invoked, programs::knownProgram);
    if (programs::wrapperNamed(name) != nullptr || name == "env" || name == "xargs") {
        return wrapper(name, words, i + 1, input);
    }
    return arguments(name, args, input);
}

// env's assignments and options, then its command; -S splits a string into the command and its
// first arguments.
std::optional<Problem> Judge::env(const std::vector<const Word*>& rest, bool input) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string value = rest[i]->literal();
        if (value == "--") {
            return command(rest, i + 1, input);
        }
        const bool split =
            value == "-S" || value.starts_with("--split-string") ||
            (value.starts_with("-S") && value.size() > 2) ||
            (isOption(value) && !value.starts_with("--") && value.find('S') != std::string::npos);
        if (split) {
            const bool attached = value != "-S" && value != "--split-string" &&
                                  (value.back() != 'S' || value.starts_with("--split-string="));
            const Word* string = attached ? rest[i] : (i + 1 < rest.size() ? rest[i + 1] : nullptr);
            if (string == nullptr) {
                return std::nullopt;
            }
            if (words_.tainted(string)) {
                return refused(Refusal::commandName);
            }
            // Split like env does (at blanks) and read with what follows.
            std::string text = staticValue(*string).value_or(string->literal());
            if (attached) {
                const std::size_t equals = text.find('=');
                text = value.starts_with("--")
                           ? text.substr(equals == std::string::npos ? text.size() : equals + 1)
                           : text.substr(text.find('S') + 1);
            }
            const std::string script = text;
            std::vector<std::string> pieces;
            for (std::size_t k = 0; k < script.size();) {
                while (k < script.size() && (script[k] == ' ' || script[k] == '\t')) {
                    ++k;
                }
                std::size_t end = k;
                while (end < script.size() && script[end] != ' ' && script[end] != '\t') {
                    ++end;
                }
                if (end > k) {
                    pieces.push_back(script.substr(k, end - k));
                }
                k = end;
            }
            std::vector<Word> made(pieces.size());
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                made[k].raw = pieces[k];
            }
            std::vector<const Word*> built;
            for (const Word& word : made) {
                built.push_back(&word);
            }
            built.insert(built.end(), rest.begin() + static_cast<std::ptrdiff_t>(attached ? i + 1 : i + 2),
                         rest.end());
            return command(built, 0, input);
        }
        if (isOneOf(std::string_view(value), programs::envOptionsWithValue)) {
            ++i;
            continue;
        }
        if (isOption(value) && value[0] == '-') {
            continue;
        }
        if (assignmentNameLength(rest[i]->raw)) {
            if (auto problem = builtins::variableAssignment(words_, *rest[i])) {
                return problem;
            }
            continue;
        }
        return command(rest, i, input);
    }
    return std::nullopt;
}

// xargs' options, then its command with the words it reads from its input.
std::optional<Problem> Judge::xargs(const std::vector<const Word*>& rest, bool input) {
    // Its arguments come from standard input: after the given ones, or in the place of the
    // replacement string.
    std::optional<std::string> replace;
    std::size_t i = 0;
    for (; i < rest.size(); ++i) {
        const std::string value = rest[i]->literal();
        if (value == "--") {
            ++i;
            break;
        }
        if (!isOption(value) || value[0] != '-') {
            break;
        }
        if (value == "-I" || value == "--replace") {
            replace = i + 1 < rest.size() ? rest[i + 1]->literal() : "{}";
            ++i;
        } else if (value.starts_with("-I")) {
            replace = value.substr(2);
        } else if (value == "-i" || value.starts_with("--replace=") || value.starts_with("-i")) {
            replace = value == "-i" ? "{}" : value.substr(value.find_first_of("=i") + 1);
        } else if (value.size() == 2 &&
                   programs::xargsOptionsWithValue.find(value[1]) != std::string_view::npos) {
            ++i;
        }
    }
    std::vector<Word> made;
    made.reserve(rest.size() + 1);
    std::vector<std::size_t> startWithInput;
    for (std::size_t k = i; k < rest.size(); ++k) {
        made.push_back(*rest[k]);
        if (replace && !replace->empty() && rest[k]->literal().find(*replace) != std::string::npos && input) {
            made.back().sources.text = true;
            if (rest[k]->literal().starts_with(*replace)) {
                startWithInput.push_back(made.size() - 1);
            }
        }
    }
    if (made.empty()) {
        return std::nullopt;  // echo
    }
    if (!replace && input) {
        Word appended;
        appended.raw = "";
        appended.sources.text = true;
        made.push_back(appended);
        startWithInput.push_back(made.size() - 1);
    }
    std::vector<const Word*> built;
    for (const Word& word : made) {
        built.push_back(&word);
    }
    const std::size_t before = inputWords_.size();
    for (const std::size_t k : startWithInput) {
        inputWords_.push_back(&made[k]);
    }
    auto problem = command(built, 0, false);
    inputWords_.resize(before);
    return problem;
}

// A wrapper's options and operands (sudo -u USER, timeout DURATION), then the command it runs.
std::optional<Problem> Judge::wrapper(std::string_view name, const std::vector<const Word*>& words,
                                      std::size_t next, bool input) {
    std::vector<const Word*> rest(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
    if (name == "env") {
        return env(rest, input);
    }
    if (name == "xargs") {
        return xargs(rest, input);
    }
    const programs::Wrapper* rules = programs::wrapperNamed(name);
    if (name == "command" && !rest.empty() && (rest[0]->literal() == "-v" || rest[0]->literal() == "-V")) {
        return std::nullopt;
    }
    if (name == "busybox") {
        return command(rest, 0, input);
    }
    int operands = rules->operandsBeforeCommand;
    for (std::size_t i = 0; i < rest.size();) {
        const std::string value = rest[i]->literal();
        if (value == "--") {
            return command(rest, i + 1, input);
        }
        if (isOption(value) && value[0] == '-') {
            if (!rules->shellOptions.empty() && !value.starts_with("--") &&
                value.find_first_of(rules->shellOptions) != std::string::npos) {
                // A login shell runs the rest as a command line.
                return words_.anyTainted(rest, i + 1)
                           ? refused(Refusal::rereadAsCode, std::string(name) + " -s")
                           : std::nullopt;
            }
            if (rules->codeOption && (value == "-c" || value == "--command")) {
                return i + 1 < rest.size()
                           ? codeReaders::nested(words_, std::string(name) + " -c", rest[i + 1])
                           : std::nullopt;
            }
            const char last = value.back();
            ++i;
            if (!value.starts_with("--") && value.size() == 2 &&
                rules->optionsWithArgument.find(last) != std::string_view::npos) {
                ++i;
            }
            continue;
        }
        if (operands > 0) {
            // timeout's duration and kin are numbers, not code
            --operands;
            ++i;
            continue;
        }
        return command(rest, i, input);
    }
    return std::nullopt;
}

std::optional<Problem> Judge::arguments(std::string_view name, const std::vector<const Word*>& args,
                                        bool input) {
    if (auto problem = programArguments(name, args, input)) {
        return problem;
    }
    if (auto problem = writtenFiles::check(words_, name, args)) {
        return problem;
    }
    return textAsOption::check(words_, name, args);
}

std::optional<Problem> Judge::programArguments(std::string_view name, const std::vector<const Word*>& args,
                                               bool input) {
    const std::string label(name);
    if (name == "ssh") {
        if (auto problem = runningOptions::check(words_, name, args)) {
            return problem;
        }
    }
    if (isOneOf(name, programs::rereaders)) {
        if (words_.anyTainted(args)) {
            return refused(Refusal::rereadAsCode, label);
        }
        // What the script wrote may hold the text: a file it names elsewhere, a descriptor.
        if ((name == "source" || name == ".") && !args.empty() && words_.sourcesWritten(args.front())) {
            return refused(Refusal::rereadAsCode, label);
        }
        // Code from standard input: sourced, or a job for at.
        const bool readsInput =
            isOneOf(name, programs::inputRereaders) ||
            ((name == "source" || name == ".") && !args.empty() && isInputPath(args.front()->literal()));
        return readsInput && input ? refused(Refusal::rereadAsCode, label) : std::nullopt;
    }
    if (builtins::readsArguments(name)) {
        return builtins::arguments(words_, integers_, name, args);
    }
    if (isOneOf(name, programs::shells)) {
        return codeReaders::shell(words_, name, args, input);
    }
    if (name == "deno") {
        if (!args.empty() && args[0]->literal() == "eval") {
            return words_.anyTainted(args) ? refused(Refusal::rereadAsCode, "deno eval") : std::nullopt;
        }
        return std::nullopt;
    }
    if (name == "sqlite3") {
        // sqlite3 [options] DATABASE [SQL…]: the statements (and dot commands, .shell among them)
        // are code; without them they come from standard input.
        std::vector<const Word*> operands;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if (value == "-cmd" || value == "--cmd") {
                if (i + 1 < args.size() && words_.tainted(args[i + 1])) {
                    return refused(Refusal::rereadAsCode, "sqlite3 -cmd");
                }
                ++i;
            } else if (value == "-init" || value == "--init") {
                if (i + 1 < args.size() && words_.tainted(args[i + 1])) {
                    return refused(Refusal::commandName);
                }
                ++i;
            } else if (isOneOf(std::string_view(value), programs::sqliteOptionsWithValue)) {
                ++i;
            } else if (!isOption(value)) {
                operands.push_back(args[i]);
            }
        }
        if (operands.size() > 1) {
            return words_.anyTainted(operands, 1) ? refused(Refusal::rereadAsCode, "sqlite3") : std::nullopt;
        }
        return input ? refused(Refusal::rereadAsCode, "sqlite3") : std::nullopt;
    }
    if (isOneOf(name, programs::editors) || isOneOf(name, programs::optionCommandReaders)) {
        // Editors and debuggers run commands given as options (vim's -c and +cmd, emacs --eval), and
        // ex (vim -e, -s) its commands from standard input.
        const bool exMode = name == "ex" || std::any_of(args.begin(), args.end(), [](const Word* w) {
                                const std::string v = w->literal();
                                return v.size() > 1 && v[0] == '-' && v[1] != '-' &&
                                       v.find_first_of("esE") != std::string::npos;
                            });
        return words_.anyTainted(args) || (input && exMode && isOneOf(name, programs::editors))
                   ? refused(Refusal::rereadAsCode, label)
                   : std::nullopt;
    }
    if (name == "crontab") {
        if (!args.empty() && isInputPath(args.back()->literal()) && input) {
            return refused(Refusal::rereadAsCode, "crontab");
        }
        return words_.anyTainted(args) ? refused(Refusal::commandName) : std::nullopt;
    }
    if (name == "alias") {
        return words_.anyTainted(args) ? refused(Refusal::rereadAsCode, "alias") : std::nullopt;
    }
    if (auto problem = runningOptions::check(words_, name, args)) {
        return problem;
    }
    if (auto problem = codeReaders::interpreter(words_, name, args, input)) {
        return problem;
    }
    if (name == "find") {
        // -exec runs a command of its own: its words up to ";" or "+" are judged as one.
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if (isOneOf(std::string_view(value), programs::findCommandPrimaries)) {
                std::vector<const Word*> sub;
                for (++i; i < args.size(); ++i) {
                    const std::string end = args[i]->literal();
                    if (end == ";" || end == "+") {
                        break;
                    }
                    sub.push_back(args[i]);
                }
                if (auto problem = command(sub, 0, false)) {
                    return problem;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Problem> judge(const std::vector<const Word*>& words, const Taint& taint,
                             const Names& integers) {
    Judge judge(taint, integers);
    return judge.command(words, 0, taint.input);
}

}  // namespace glimmet::ShellCommandWords
