#include "core/actions/ShellCommandWords.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/actions/ShellInterpreterCode.h"
#include "core/actions/ShellProgramTables.h"
#include "core/actions/ShellProgramValues.h"
#include "core/actions/ShellScriptCharacters.h"

namespace glimmet::ShellCommandWords {

namespace {

using programs::declarers;
using programs::editors;
using programs::Interpreter;
using programs::interpreterNamed;
using programs::interpreters;
using programs::knownProgram;
using programs::nameReaders;
using programs::noOptionReaders;
using programs::numberTakers;
using programs::numericTests;
using programs::OptionsThatRun;
using programs::optionsThatRun;
using programs::rereaders;
using programs::shells;
using programs::Wrapper;
using programs::wrapperNamed;
using programs::wrappers;
using ShellScriptCharacters::isNameChar;
using ShellScriptCharacters::isNameStart;
using ShellScriptTemplate::Problem;
using ShellScriptTemplate::Refusal;

std::optional<Problem> refused(Refusal refusal, std::string command = {}) {
    return Problem{refusal, std::move(command)};
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isOption(std::string_view value) {
    return value.size() > 1 && (value[0] == '-' || value[0] == '+');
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
        int depth = 0;
        for (; i < raw.size(); ++i) {
            if (raw[i] == '[') {
                ++depth;
            } else if (raw[i] == ']' && --depth == 0) {
                break;
            }
        }
        if (i == raw.size()) {
            return std::nullopt;
        }
        ++i;
    }
    if (i < raw.size() && raw[i] == '+') {
        ++i;
    }
    return i < raw.size() && raw[i] == '=' ? std::optional<std::size_t>(i) : std::nullopt;
}

std::string leadingName(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && isNameChar(raw[i])) {
        ++i;
    }
    return std::string(raw.substr(0, i));
}

// Where a program reads its code from standard input by name.
bool isInputPath(std::string_view value) {
    return value == "-" || value == "/dev/stdin" || value == "/dev/fd/0" || value == "/proc/self/fd/0";
}

class Judge {
  public:
    Judge(const Taint& taint, const Names& integers) : taint_(taint), integers_(integers) {}

    bool tainted(const Word* word) const { return word != nullptr && taint_.word(*word); }
    bool anyTainted(const std::vector<const Word*>& words, std::size_t from = 0) const {
        return std::any_of(words.begin() + static_cast<std::ptrdiff_t>(std::min(from, words.size())),
                           words.end(), [this](const Word* w) { return tainted(w); });
    }

    // A word read as a number: its value, and the names in it, which arithmetic evaluates too.
    bool numberTainted(const Word* word) const {
        if (tainted(word)) {
            return true;
        }
        const std::string value = word->literal();
        for (std::size_t i = 0; i < value.size();) {
            if (value[i] == '$') {
                // An expansion: its sources are the word's, counted above.
                const char open = i + 1 < value.size() ? value[i + 1] : '\0';
                const char close = open == '{' ? '}' : (open == '(' ? ')' : '\0');
                if (close != '\0') {
                    int depth = 0;
                    for (i += 1; i < value.size(); ++i) {
                        depth += value[i] == open ? 1 : (value[i] == close ? -1 : 0);
                        if (depth == 0) {
                            break;
                        }
                    }
                    ++i;
                } else {
                    ++i;
                    while (i < value.size() && isNameChar(value[i])) {
                        ++i;
                    }
                }
                continue;
            }
            if (isNameStart(value[i]) && (i == 0 || !isNameChar(value[i - 1]))) {
                std::size_t end = i;
                while (end < value.size() && isNameChar(value[end])) {
                    ++end;
                }
                if (taint_.variable(std::string_view(value).substr(i, end - i))) {
                    return true;
                }
                i = end;
            } else {
                ++i;
            }
        }
        return false;
    }

    std::optional<Problem> command(const std::vector<const Word*>& words, std::size_t at, bool input);

  private:
    std::optional<Problem> assignment(const Word& word, std::size_t nameLength) const {
        if (word.firstPlaceholder && *word.firstPlaceholder < nameLength) {
            return refused(word.raw.substr(0, nameLength).find('[') < *word.firstPlaceholder
                               ? Refusal::arithmetic
                               : Refusal::variableName);
        }
        if (integers_.contains(leadingName(word.raw)) && numberTainted(&word)) {
            return refused(Refusal::arithmetic);
        }
        return variableAssignment(word);
    }

    // BASH_ENV=…, PAGER=… and their kin, for the shell itself or a program's environment.
    std::optional<Problem> variableAssignment(const Word& word) const {
        if (!tainted(&word)) {
            return std::nullopt;
        }
        const std::string name = leadingName(word.raw);
        if (isOneOf(std::string_view(name), startupVariables)) {
            return refused(Refusal::startupVariable, name);
        }
        if (ShellProgramValues::isProgramVariable(name)) {
            return refused(Refusal::programVariable, name);
        }
        return std::nullopt;
    }

    // The value of an option the program runs as a command: git's configuration, tar's and rsync's
    // helper programs, ssh's options; with the text known, the text itself as such an option.
    std::optional<Problem> commandOptions(std::string_view name, const std::vector<const Word*>& args) const;
    std::optional<Problem> runningOptions(const OptionsThatRun& options, const std::vector<const Word*>& args,
                                          std::size_t from) const;
    // The option runs its value: refused when, with the text in place, the option comes from the
    // text, or when the value may hold the text.
    std::optional<Problem> runs(const Word* option, const Word* value, std::string label) const;
    // The word with the text in place, when the text is known and the word holds it among fixed
    // characters only; none otherwise.
    std::optional<std::string> withText(const Word* word) const;
    // The word as the program reads it.
    std::string optionWord(const Word* word) const;
    // git config NAME VALUE: the value stored in a setting git runs later.
    std::optional<Problem> gitConfig(const std::vector<const Word*>& args, std::size_t from) const;
    // perl reading files by name (-n, -p, <>): its two-argument open runs a name that starts or
    // ends in "|".
    std::optional<Problem> perlOperands(const std::vector<const Word*>& args, std::size_t operand,
                                        bool hasCode, bool loops, bool diamond) const;

    std::optional<Problem> arguments(std::string_view name, const Word* nameWord,
                                     const std::vector<const Word*>& args, bool input);
    std::optional<Problem> programArguments(std::string_view name, const std::vector<const Word*>& args,
                                            bool input);
    // Where the program reads options, a word whose value may begin with the text; with the text
    // known and beginning with "-", the program would take it as its own option.
    bool mayStartWithText(const Word* word) const;
    bool textLeadsWithDash(const Word* word) const;
    std::optional<Problem> textAsOption(std::string_view name, const std::vector<const Word*>& args) const;
    std::optional<Problem> findExpression(const std::vector<const Word*>& args) const;
    // Options and operands that name a file the program writes or deletes, given the text.
    std::optional<Problem> writtenFiles(std::string_view name, const std::vector<const Word*>& args) const;
    // Code handed to an interpreter: what in it could run a value.
    std::optional<Problem> code(std::string_view family, std::string_view label, const Word* word,
                                std::size_t start) const;
    std::optional<Problem> codeText(std::string_view family, std::string_view label,
                                    std::string_view code) const;
    // A file the script may have written, sourced or run as a script.
    bool sourcesWritten(const Word* word) const;
    std::optional<Problem> shell(std::string_view name, const std::vector<const Word*>& args, bool input);
    std::optional<Problem> nested(std::string_view label, const Word* code) const;
    std::optional<Problem> interpreter(std::string_view name, const std::vector<const Word*>& args,
                                       bool input);
    std::optional<Problem> wrapper(std::string_view name, const std::vector<const Word*>& words,
                                   std::size_t next, bool input);

    const Taint& taint_;
    const Names& integers_;
    // Words xargs makes whose value starts with what it reads.
    std::vector<const Word*> inputWords_;
};

// A word made for a command a wrapper builds (env -S's words, xargs' arguments).
struct MadeWord {
    std::string text;
    bool tainted = false;
};

std::optional<Problem> Judge::nested(std::string_view label, const Word* code) const {
    if (tainted(code)) {
        return refused(Refusal::rereadAsCode, std::string(label));
    }
    const std::optional<std::string> value = staticValue(*code);
    if (!value) {
        // Code put together from values: what runs is not known here.
        return refused(Refusal::rereadAsCode, std::string(label));
    }
    return taint_.nestedCode ? taint_.nestedCode(*value) : std::nullopt;
}

// A shell's options: -c (its code is the first operand), -s (commands from standard input),
// -o/+o/-O/+O and their long kin with a value.
std::optional<Problem> Judge::shell(std::string_view name, const std::vector<const Word*>& args, bool input) {
    bool code = false;
    bool fromInput = false;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string value = args[i]->literal();
        if (value == "--" || value == "-") {
            ++i;
            break;
        }
        if (value.starts_with("--")) {
            if (value == "--rcfile" || value == "--init-file") {
                ++i;
            }
            continue;
        }
        if (!isOption(value)) {
            break;
        }
        for (std::size_t k = 1; k < value.size(); ++k) {
            if (value[k] == 'c') {
                code = true;
            } else if (value[k] == 's') {
                fromInput = true;
            } else if (value[k] == 'o' || value[k] == 'O') {
                ++i;  // the option's name
            }
        }
    }
    const std::string label = std::string(name) + " -c";
    if (code) {
        if (i >= args.size()) {
            return std::nullopt;
        }
        return nested(label, args[i]);
    }
    if (i < args.size() && !fromInput) {
        if (tainted(args[i])) {
            return refused(Refusal::commandName);
        }
        if (sourcesWritten(args[i])) {
            return refused(Refusal::rereadAsCode, std::string(name));
        }
        if (!isInputPath(args[i]->literal())) {
            return std::nullopt;  // a script file; what follows are its parameters
        }
    }
    if (input) {
        return refused(Refusal::rereadAsCode, std::string(name));
    }
    // Its code from a here-document: a script of its own, the text in its environment.
    const bool fromStandardInput = i >= args.size() || fromInput || isInputPath(args[i]->literal());
    if (fromStandardInput && taint_.inputCode && taint_.nestedCode) {
        return taint_.nestedCode(*taint_.inputCode);
    }
    return std::nullopt;
}

std::optional<Problem> Judge::interpreter(std::string_view name, const std::vector<const Word*>& args,
                                          bool input) {
    const Interpreter* rules = interpreterNamed(name);
    if (rules == nullptr) {
        return std::nullopt;
    }
    const std::string label(name);
    bool hasCode = false;
    bool loads = false;
    // perl: a loop over the files named (-n, -p), or code that reads them (<>).
    const bool perl = name == "perl";
    bool loops = false;
    bool diamond = false;
    std::optional<std::size_t> operand;
    // The words given as code, and where the code starts in each ("-eCODE", "--eval=CODE").
    std::vector<std::pair<const Word*, std::size_t>> codeWords;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string value = args[i]->literal();
        if (value == "--") {
            operand = i + 1 < args.size() ? std::optional(i + 1) : std::nullopt;
            break;
        }
        if (value.starts_with("--")) {
            const std::string_view option = std::string_view(value).substr(0, value.find('='));
            const bool attached = value.find('=') != std::string::npos;
            const std::size_t target = attached ? i : i + 1;
            if (isOneOf(option, rules->longCode)) {
                hasCode = true;
                if (target < args.size() && tainted(args[target])) {
                    return refused(Refusal::rereadAsCode, label + " " + std::string(option));
                }
                if (target < args.size()) {
                    codeWords.emplace_back(args[target], attached ? value.find('=') + 1 : 0);
                }
            } else if (isOneOf(option, rules->longLoad)) {
                loads = true;
                if (target < args.size() && tainted(args[target])) {
                    return refused(Refusal::commandName);
                }
                if (target < args.size() && isInputPath(args[target]->literal()) && input) {
                    return refused(Refusal::rereadAsCode, label);
                }
                if (target < args.size() && isInputPath(args[target]->literal()) && taint_.inputCode) {
                    if (auto problem = codeText(rules->name, label, *taint_.inputCode)) {
                        return problem;
                    }
                }
            } else {
                continue;
            }
            if (!attached) {
                ++i;
            }
            continue;
        }
        if (!isOption(value) || value[0] == '+') {
            if (value[0] == '+' && value.size() > 1 && !isOneOf(name, editors)) {
                continue;
            }
            operand = i;
            break;
        }
        for (std::size_t k = 1; k < value.size(); ++k) {
            const char option = value[k];
            const bool attached = k + 1 < value.size();
            const std::size_t target = attached ? i : i + 1;
            const Word* targetWord = target < args.size() ? args[target] : nullptr;
            loops = loops || (perl && (option == 'n' || option == 'p'));
            if (perl && (option == 'l' || option == '0')) {
                // Their value is the octal digits right after them, if any ("-l0", "-0777",
                // "-0x1ff"); more options may follow in the same word ("-lne").
                const auto octal = [](char c) { return c >= '0' && c <= '7'; };
                const bool hex = option == '0' && k + 1 < value.size() && value[k + 1] == 'x';
                k += hex ? 1 : 0;
                while (k + 1 < value.size() &&
                       (hex ? std::isxdigit(static_cast<unsigned char>(value[k + 1])) != 0
                            : octal(value[k + 1]))) {
                    ++k;
                }
                continue;
            }
            if (rules->codeOptions.find(option) != std::string_view::npos) {
                hasCode = true;
                if (tainted(targetWord)) {
                    return refused(Refusal::rereadAsCode, label + " -" + std::string(1, option));
                }
                if (targetWord != nullptr) {
                    codeWords.emplace_back(targetWord, attached ? k + 1 : 0);
                }
                if (perl && targetWord != nullptr) {
                    // "<>" and "<ARGV>" open the files named; "<<>>" opens them as files only. Code
                    // put together from values may hold either.
                    const std::optional<std::string> code = staticValue(*targetWord);
                    std::string opened = code.value_or("<>");
                    for (std::size_t at = opened.find("<<>>"); at != std::string::npos;
                         at = opened.find("<<>>")) {
                        opened.erase(at, 4);
                    }
                    diamond = diamond || opened.find("<>") != std::string::npos ||
                              opened.find("<ARGV>") != std::string::npos;
                }
            } else if (rules->loadOptions.find(option) != std::string_view::npos) {
                loads = true;
                if (tainted(targetWord)) {
                    return option == 'd' ? refused(Refusal::rereadAsCode, label + " -d")
                                         : refused(Refusal::commandName);
                }
                if (targetWord != nullptr && isInputPath(targetWord->literal()) && input) {
                    return refused(Refusal::rereadAsCode, label);
                }
                if (targetWord != nullptr && isInputPath(targetWord->literal()) && taint_.inputCode) {
                    if (auto problem = codeText(rules->name, label, *taint_.inputCode)) {
                        return problem;
                    }
                }
            } else if (rules->withValue.find(option) == std::string_view::npos) {
                continue;
            }
            if (!attached) {
                ++i;
            }
            break;
        }
    }
    if (perl && operand) {
        if (auto problem = perlOperands(args, *operand, hasCode, loops, diamond)) {
            return problem;
        }
    }
    using Operand = Interpreter::Operand;
    if (operand && *operand < args.size() && rules->operand == Operand::code && !hasCode && !loads &&
        !tainted(args[*operand])) {
        codeWords.emplace_back(args[*operand], 0);
    }
    // The text is in every program's environment: code that can run a value may run it.
    for (const auto& [word, start] : codeWords) {
        if (auto problem = code(rules->name, label, word, start)) {
            return problem;
        }
    }
    if (operand && *operand < args.size()) {
        const Word* first = args[*operand];
        if (rules->operand == Operand::code && !hasCode && !loads) {
            return tainted(first) ? refused(Refusal::rereadAsCode, label) : std::nullopt;
        }
        if (rules->operand == Operand::script && !hasCode && !loads) {
            if (tainted(first)) {
                return refused(Refusal::commandName);
            }
            if (sourcesWritten(first)) {
                return refused(Refusal::rereadAsCode, label);
            }
            if (isInputPath(first->literal()) && input) {
                return refused(Refusal::rereadAsCode, label);
            }
            if (isInputPath(first->literal()) && taint_.inputCode) {
                return codeText(rules->name, label, *taint_.inputCode);
            }
            return std::nullopt;
        }
        if (rules->operand == Operand::data && !hasCode && input && rules->readsInput) {
            return refused(Refusal::rereadAsCode, label);
        }
        if (rules->operand == Operand::data && !hasCode && rules->readsInput && taint_.inputCode) {
            return codeText(rules->name, label, *taint_.inputCode);
        }
        return std::nullopt;
    }
    if (!hasCode && !loads && rules->readsInput && input) {
        return refused(Refusal::rereadAsCode, label);
    }
    if (!hasCode && !loads && rules->readsInput && taint_.inputCode) {
        return codeText(rules->name, label, *taint_.inputCode);
    }
    return std::nullopt;
}

std::optional<Problem> Judge::arguments(std::string_view name, const Word* nameWord,
                                        const std::vector<const Word*>& args, bool input) {
    (void)nameWord;
    if (auto problem = programArguments(name, args, input)) {
        return problem;
    }
    if (auto problem = writtenFiles(name, args)) {
        return problem;
    }
    return textAsOption(name, args);
}

std::optional<Problem> Judge::programArguments(std::string_view name, const std::vector<const Word*>& args,
                                               bool input) {
    const std::string label(name);
    if (name == "ssh") {
        if (auto problem = commandOptions(name, args)) {
            return problem;
        }
    }
    if (isOneOf(name, rereaders)) {
        if (anyTainted(args)) {
            return refused(Refusal::rereadAsCode, label);
        }
        // What the script wrote may hold the text: a file it names elsewhere, a descriptor.
        if ((name == "source" || name == ".") && !args.empty() && sourcesWritten(args.front())) {
            return refused(Refusal::rereadAsCode, label);
        }
        // Code from standard input: sourced, or a job for at.
        const bool readsInput =
            name == "at" || name == "batch" || name == "dc" || name == "osascript" || name == "parallel" ||
            ((name == "source" || name == ".") && !args.empty() && isInputPath(args.front()->literal()));
        return readsInput && input ? refused(Refusal::rereadAsCode, label) : std::nullopt;
    }
    if (name == "let" || name == "integer" || name == "float") {
        return std::any_of(args.begin(), args.end(), [this](const Word* w) { return numberTainted(w); })
                   ? refused(Refusal::arithmetic)
                   : std::nullopt;
    }
    if (isOneOf(name, numberTakers)) {
        return std::any_of(args.begin(), args.end(), [this](const Word* w) { return numberTainted(w); })
                   ? refused(Refusal::arithmetic)
                   : std::nullopt;
    }
    if (isOneOf(name, nameReaders)) {
        return anyTainted(args) ? refused(Refusal::variableName) : std::nullopt;
    }
    if (name == "printf" || name == "print") {
        // -v NAME (and -vNAME) names a variable; zsh evaluates the arguments of numeric
        // conversions.
        std::size_t i = 0;
        std::optional<std::size_t> format;
        for (; i < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if (value == "-v" || value == "-f") {
                if (i + 1 < args.size() && tainted(args[i + 1]) && value == "-v") {
                    return refused(Refusal::variableName);
                }
                if (value == "-f") {
                    format = i + 1;
                }
                ++i;
                continue;
            }
            if (value.starts_with("-v")) {
                if (tainted(args[i])) {
                    return refused(Refusal::variableName);
                }
                continue;
            }
            if (value == "--") {
                ++i;
                break;
            }
            if (!isOption(value) || name == "printf") {
                break;
            }
        }
        if (!format && name == "printf") {
            format = i;
        }
        if (!format || *format >= args.size()) {
            return std::nullopt;
        }
        const std::optional<std::string> text = staticValue(*args[*format]);
        const bool numeric = !text || text->find_first_of("*") != std::string::npos || [&text] {
            for (std::size_t k = 0; k + 1 < text->size(); ++k) {
                if ((*text)[k] != '%') {
                    continue;
                }
                std::size_t end = k + 1;
                while (end < text->size() && std::string_view("-+ #0123456789.'lhqLjzt").find((*text)[end]) !=
                                                 std::string_view::npos) {
                    ++end;
                }
                if (end < text->size() &&
                    std::string_view("diouxXeEfFgGaAc").find((*text)[end]) != std::string_view::npos) {
                    return true;
                }
                k = end;
            }
            return false;
        }();
        return numeric && anyTainted(args, *format + 1) ? refused(Refusal::arithmetic) : std::nullopt;
    }
    if (name == "[[" || name == "test" || name == "[") {
        const bool numeric = std::any_of(args.begin(), args.end(), [](const Word* w) {
            return isOneOf(std::string_view(w->literal()), numericTests);
        });
        if (numeric &&
            std::any_of(args.begin(), args.end(), [this](const Word* w) { return numberTainted(w); })) {
            return refused(Refusal::arithmetic);
        }
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if ((value == "-v" || value == "-R") && tainted(args[i + 1])) {
                return refused(Refusal::variableName);
            }
        }
        return std::nullopt;
    }
    if (isOneOf(name, declarers)) {
        std::string letters;
        std::size_t i = 0;
        for (; i < args.size() && isOption(args[i]->literal()); ++i) {
            letters += args[i]->literal().substr(1);
        }
        const bool numeric = letters.find_first_of("iEF") != std::string::npos;
        const bool reference = letters.find('n') != std::string::npos;
        // bash reads a value given to an array ("(…)") again as a list of assignments, with its
        // substitutions.
        const bool array = letters.find_first_of("aA") != std::string::npos;
        for (std::size_t k = i; k < args.size(); ++k) {
            const Word& arg = *args[k];
            const std::optional<std::size_t> nameLength = assignmentNameLength(arg.raw);
            if (!nameLength) {
                if (tainted(&arg)) {
                    return refused(Refusal::variableName);
                }
                continue;
            }
            if (auto problem = assignment(arg, *nameLength)) {
                return problem;
            }
            if (numeric && numberTainted(&arg)) {
                return refused(Refusal::arithmetic);
            }
            if (reference && tainted(&arg)) {
                return refused(Refusal::variableName);
            }
            if (tainted(&arg) && (array || (taint_.array && taint_.array(leadingName(arg.raw))))) {
                return refused(Refusal::rereadAsCode, std::string(name) + " -a");
            }
        }
        return std::nullopt;
    }
    if (isOneOf(name, shells)) {
        return shell(name, args, input);
    }
    if (name == "deno") {
        if (!args.empty() && args[0]->literal() == "eval") {
            return anyTainted(args) ? refused(Refusal::rereadAsCode, "deno eval") : std::nullopt;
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
                if (i + 1 < args.size() && tainted(args[i + 1])) {
                    return refused(Refusal::rereadAsCode, "sqlite3 -cmd");
                }
                ++i;
            } else if (value == "-init" || value == "--init") {
                if (i + 1 < args.size() && tainted(args[i + 1])) {
                    return refused(Refusal::commandName);
                }
                ++i;
            } else if (value == "-separator" || value == "-nullvalue" || value == "-newline" ||
                       value == "-vfs" || value == "-mmap" || value == "-heap" || value == "-maxsize" ||
                       value == "-pagecache" || value == "-lookaside" || value == "-escape") {
                ++i;
            } else if (!isOption(value)) {
                operands.push_back(args[i]);
            }
        }
        if (operands.size() > 1) {
            return anyTainted(operands, 1) ? refused(Refusal::rereadAsCode, "sqlite3") : std::nullopt;
        }
        return input ? refused(Refusal::rereadAsCode, "sqlite3") : std::nullopt;
    }
    if (isOneOf(name, editors) || name == "emacs" || name == "gdb") {
        // Editors and debuggers run commands given as options (vim's -c and +cmd, emacs --eval), and
        // ex (vim -e, -s) its commands from standard input.
        const bool exMode = name == "ex" || std::any_of(args.begin(), args.end(), [](const Word* w) {
                                const std::string v = w->literal();
                                return v.size() > 1 && v[0] == '-' && v[1] != '-' &&
                                       v.find_first_of("esE") != std::string::npos;
                            });
        return anyTainted(args) || (input && exMode && isOneOf(name, editors))
                   ? refused(Refusal::rereadAsCode, label)
                   : std::nullopt;
    }
    if (name == "crontab") {
        if (!args.empty() && isInputPath(args.back()->literal()) && input) {
            return refused(Refusal::rereadAsCode, "crontab");
        }
        return anyTainted(args) ? refused(Refusal::commandName) : std::nullopt;
    }
    if (name == "alias") {
        return anyTainted(args) ? refused(Refusal::rereadAsCode, "alias") : std::nullopt;
    }
    if (auto problem = commandOptions(name, args)) {
        return problem;
    }
    if (auto problem = interpreter(name, args, input)) {
        return problem;
    }
    if (name == "find") {
        // -exec runs a command of its own: its words up to ";" or "+" are judged as one.
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if (value == "-exec" || value == "-execdir" || value == "-ok" || value == "-okdir") {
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

std::optional<std::string> Judge::withText(const Word* word) const {
    if (word == nullptr || !taint_.text || !word->firstPlaceholder) {
        return std::nullopt;
    }
    const std::optional<std::string> value = staticValue(*word);
    if (!value) {
        return std::nullopt;
    }
    constexpr std::string_view placeholder = ShellScriptTemplate::placeholder;
    std::string out;
    std::size_t at = 0;
    for (std::size_t next = value->find(placeholder); next != std::string::npos;
         next = value->find(placeholder, at)) {
        out.append(*value, at, next - at);
        out.append(*taint_.text);
        at = next + placeholder.size();
    }
    out.append(*value, at);
    return out;
}

std::string Judge::optionWord(const Word* word) const {
    std::optional<std::string> value = withText(word);
    return value ? std::move(*value) : word->literal();
}

std::optional<Problem> Judge::runs(const Word* option, const Word* value, std::string label) const {
    if (withText(option)) {
        return refused(Refusal::textOption, std::move(label));
    }
    return tainted(value) ? refused(Refusal::commandOption, std::move(label)) : std::nullopt;
}

std::optional<Problem> Judge::runningOptions(const OptionsThatRun& options,
                                             const std::vector<const Word*>& args, std::size_t from) const {
    // The option that runs its value in the word, the value's word, and how the option is named.
    struct Found {
        const Word* value = nullptr;
        std::string label;
    };
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string value = optionWord(args[i]);
        if (value == "--") {
            break;
        }
        if (value.size() < 2 || value[0] != '-') {
            if (options.stopsAtOperand) {
                break;
            }
            continue;
        }
        const Word* next = i + 1 < args.size() && !options.optionalValue ? args[i + 1] : nullptr;
        std::optional<Found> found;
        if (value.starts_with("--")) {
            const std::size_t equals = value.find('=');
            const std::string_view written = std::string_view(value).substr(2, equals - 2);
            for (const std::string_view longName : options.longNames) {
                if (!found && !longName.empty() && longName.starts_with(written)) {
                    found = Found{equals != std::string::npos ? args[i] : next,
                                  std::string(options.program) + " --" + std::string(longName)};
                }
            }
        }
        bool valueNext = false;
        for (std::size_t k = 1; k < value.size() && !found && !value.starts_with("--"); ++k) {
            for (const std::string_view shortName : options.shortNames) {
                if (!found && !shortName.empty() &&
                    std::string_view(value).substr(k).starts_with(shortName)) {
                    found = Found{k + shortName.size() < value.size() ? args[i] : next,
                                  std::string(options.program) + " -" + std::string(shortName)};
                }
            }
            if (!found && options.withValue.find(value[k]) != std::string_view::npos) {
                // The rest of the word is its value, or else the next word is.
                valueNext = k + 1 == value.size();
                break;
            }
        }
        if (!found) {
            i += valueNext ? 1 : 0;
            continue;
        }
        if (found->value == nullptr && options.optionalValue) {
            continue;  // no value: the program's own default runs
        }
        if (auto problem = runs(args[i], found->value, found->label)) {
            return problem;
        }
        i += found->value == next && next != nullptr ? 1 : 0;
    }
    return std::nullopt;
}

std::optional<Problem> Judge::commandOptions(std::string_view name,
                                             const std::vector<const Word*>& args) const {
    // The word that holds an option's value: attached ("-eCMD", "--rsh=CMD") or the next one.
    const auto valueOf = [&args](std::size_t i, std::string_view written,
                                 std::size_t attachedAt) -> const Word* {
        return attachedAt < written.size() ? args[i] : (i + 1 < args.size() ? args[i + 1] : nullptr);
    };
    const auto table = [](std::string_view program) -> const OptionsThatRun* {
        const auto found = std::find_if(optionsThatRun.begin(), optionsThatRun.end(),
                                        [program](const OptionsThatRun& o) { return o.program == program; });
        return found == optionsThatRun.end() ? nullptr : &*found;
    };
    if (name == "git") {
        // The options before the subcommand; a value set there may name a program to run
        // (core.sshCommand, core.fsmonitor, an alias starting with "!", a pager, an editor, …).
        std::size_t i = 0;
        for (; i < args.size(); ++i) {
            const std::string value = optionWord(args[i]);
            if (value == "-c" || value == "--config-env" || value.starts_with("--config-env=")) {
                const Word* setting =
                    valueOf(i, value, value == "-c" ? 2 : std::string("--config-env=").size());
                const std::string label = value == "-c" ? "git -c" : "git --config-env";
                if (auto problem = runs(args[i], setting, label)) {
                    return problem;
                }
                // --config-env takes the value from a variable of the environment.
                if (value != "-c" && setting != nullptr) {
                    const std::string text = setting == args[i] ? value : setting->literal();
                    if (taint_.variable(std::string_view(text).substr(text.rfind('=') + 1))) {
                        return refused(Refusal::commandOption, label);
                    }
                }
                i += setting == args[i] ? 0 : 1;
            } else if (value.starts_with("--exec-path=")) {
                // git runs its commands from that folder.
                if (auto problem = runs(args[i], args[i], "git --exec-path")) {
                    return problem;
                }
            } else if (value.starts_with("--git-dir=")) {
                // A repository the template names is one the person chose to run git in; the text
                // choosing one (and the settings git then reads, core.fsmonitor among them) is not.
                if (withText(args[i])) {
                    return refused(Refusal::textOption, "git --git-dir");
                }
            } else if (value == "-C" || value == "--git-dir" || value == "--work-tree" ||
                       value == "--namespace") {
                ++i;
            } else if (!isOption(value)) {
                break;
            }
        }
        if (i >= args.size()) {
            return std::nullopt;
        }
        const std::string subcommand = optionWord(args[i]);
        if (subcommand == "config") {
            return gitConfig(args, i + 1);
        }
        const OptionsThatRun* options = table("git " + subcommand);
        return options != nullptr ? runningOptions(*options, args, i + 1) : std::nullopt;
    }
    if (name == "tar" || name == "gtar") {
        static constexpr std::array<std::string_view, 7> runners{
            "checkpoint-action", "to-command",  "use-compress-program", "info-script",
            "new-volume-script", "rsh-command", "rmt-command"};
        // Short options with a value; I and F name a program or script.
        static constexpr std::string_view withValue = "bCfFgHIKLNTVX";
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string value = optionWord(args[i]);
            if (value == "--") {
                break;
            }
            if (value.starts_with("--")) {
                // Long options may be cut short to any unambiguous start ("--to-com").
                const std::string_view option = std::string_view(value).substr(2, value.find('=') - 2);
                const bool running = option.size() >= 4 && std::any_of(runners.begin(), runners.end(),
                                                                       [&](std::string_view runner) {
                                                                           return runner.starts_with(option);
                                                                       });
                const bool attached = value.find('=') != std::string::npos;
                if (running) {
                    if (auto problem =
                            runs(args[i], attached ? args[i] : (i + 1 < args.size() ? args[i + 1] : nullptr),
                                 "tar --" + std::string(option))) {
                        return problem;
                    }
                }
                continue;
            }
            // The old form's first word is letters without a dash ("tar cfI x.tar prog"); their values
            // are the next words in turn.
            const bool oldForm = i == 0 && !value.empty() && value[0] != '-';
            if (!oldForm && !isOption(value)) {
                continue;
            }
            std::size_t next = i + 1;
            for (std::size_t k = oldForm ? 0 : 1; k < value.size(); ++k) {
                if (withValue.find(value[k]) == std::string_view::npos) {
                    continue;
                }
                const bool attached = !oldForm && k + 1 < value.size();
                const Word* target = attached ? args[i] : (next < args.size() ? args[next] : nullptr);
                if (value[k] == 'I' || value[k] == 'F') {
                    if (auto problem = runs(args[i], target, std::string("tar -") + value[k])) {
                        return problem;
                    }
                }
                if (attached) {
                    break;
                }
                ++next;
                if (!oldForm) {
                    break;
                }
            }
            // The values taken from the next words are not options ("tar -cf -Ix.tar dir").
            i = next - 1;
        }
        return std::nullopt;
    }
    const OptionsThatRun* options = table(name);
    return options != nullptr ? runningOptions(*options, args, 0) : std::nullopt;
}

std::optional<Problem> Judge::gitConfig(const std::vector<const Word*>& args, std::size_t from) const {
    static constexpr std::array<std::string_view, 9> withValue{
        "-f", "--file", "--blob", "-t", "--type", "--comment", "--default", "--value", "--url"};
    static constexpr std::array<std::string_view, 6> otherModes{
        "get", "list", "unset", "rename-section", "remove-section", "edit"};
    // Without a mode the second operand is the value; --add and --replace-all write it too, every
    // other mode reads, unsets or renames, and its second operand is a pattern.
    bool writes = true;
    bool optionsEnd = false;
    std::vector<const Word*> operands;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string value = args[i]->literal();
        if (!optionsEnd && value == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && isOption(value) && value[0] == '-') {
            if (isOneOf(std::string_view(value), withValue)) {
                ++i;
            } else if (value != "--add" && value != "--replace-all" &&
                       (value.starts_with("--get") || value.starts_with("--unset") ||
                        value.ends_with("-section") || value == "-l" || value == "--list" || value == "-e" ||
                        value == "--edit")) {
                writes = false;
            }
        } else {
            operands.push_back(args[i]);
        }
    }
    // The newer form names its mode first ("git config set NAME VALUE").
    if (!operands.empty() && operands.front()->literal() == "set") {
        operands.erase(operands.begin());
    } else if (!operands.empty() && isOneOf(std::string_view(operands.front()->literal()), otherModes)) {
        writes = false;
    }
    if (!writes || operands.size() < 2 || !tainted(operands[1])) {
        return std::nullopt;
    }
    // A name this reading cannot know, or one the text chooses, may be any of them.
    const std::optional<std::string> key = staticValue(*operands[0]);
    if (!key || tainted(operands[0])) {
        return refused(Refusal::commandSetting, "git config");
    }
    return ShellProgramValues::isCommandSetting(*key) ? refused(Refusal::commandSetting, "git config " + *key)
                                                      : std::nullopt;
}

// An expansion outside quotes: its value is split into words of its own.
bool splitsValue(const Word* word) {
    char quote = '\0';
    const std::string_view raw = word->raw;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == '\0' && c == '\\') {
            ++i;
        } else if ((quote == '\0' && (c == '\'' || c == '"')) || c == quote) {
            quote = quote == '\0' ? c : '\0';
        } else if (quote == '\0' && (c == '$' || c == '`') && !raw.substr(i).starts_with("$'")) {
            return true;
        }
    }
    return false;
}

bool Judge::mayStartWithText(const Word* word) const {
    if (std::find(inputWords_.begin(), inputWords_.end(), word) != inputWords_.end()) {
        return true;
    }
    if (!tainted(word)) {
        return false;
    }
    if (splitsValue(word)) {
        return true;
    }
    // Past quotes, a placeholder or an expansion first: its value leads.
    const std::string_view raw = word->raw;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\'' && raw[i] != '"') {
            return raw[i] == '$' || raw[i] == '`' ||
                   raw.substr(i).starts_with(ShellScriptTemplate::placeholder);
        }
    }
    return true;
}

bool Judge::textLeadsWithDash(const Word* word) const {
    const std::string_view text = *taint_.text;
    if (std::find(inputWords_.begin(), inputWords_.end(), word) == inputWords_.end() && !splitsValue(word)) {
        return text.starts_with('-');
    }
    // xargs and an unquoted expansion split the value at blanks and lines (xargs takes quotes away
    // too): any piece counts.
    bool pieceStart = true;
    for (const char c : text) {
        if (c == '-' && pieceStart) {
            return true;
        }
        pieceStart = c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"' || (pieceStart && c == '\\');
    }
    return false;
}

std::optional<Problem> Judge::textAsOption(std::string_view name,
                                           const std::vector<const Word*>& args) const {
    if (!taint_.text || isOneOf(name, noOptionReaders)) {
        return std::nullopt;
    }
    if (name == "find") {
        return findExpression(args);
    }
    // Short options whose value is the next word, and where the program stops reading options:
    // at its first operand when that is code, a format or an awk program; else only at "--".
    std::string withValue;
    std::string codeLetters;
    bool stopsAtOperand = name == "printf" || name == "print";
    std::string program(name);
    if (const Interpreter* rules = interpreterNamed(name)) {
        withValue = std::string(rules->withValue) + std::string(rules->loadOptions);
        codeLetters = rules->codeOptions;
        // python's -c ends its options, its code the first operand; perl, ruby and the others read
        // more options after the code, up to their first operand.
        if (rules->name != "python" && rules->name != "pypy") {
            withValue += codeLetters;
        }
        stopsAtOperand = rules->operand == Interpreter::Operand::code && name != "sed" && name != "gsed";
    } else if (isOneOf(name, shells)) {
        withValue = "oO";
        codeLetters = "c";
    } else if (name == "grep" || name == "egrep" || name == "fgrep") {
        withValue = "efmABCdD";
    } else if (name == "tar" || name == "gtar") {
        withValue = "bCfFgHIKLNTVX";
    }
    bool code = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Word* word = args[i];
        if (program == "git" && !tainted(word) && !isOption(word->literal())) {
            // git's own options end at the subcommand, whose options follow.
            program = "git " + word->literal();
            withValue.clear();
            for (const OptionsThatRun& options : optionsThatRun) {
                if (options.program == program) {
                    withValue = std::string(options.withValue);
                }
            }
            continue;
        }
        if (program == "git" && !tainted(word)) {
            const std::string value = word->literal();
            i += value == "-C" || value == "-c" || value == "--git-dir" || value == "--work-tree" ||
                         value == "--namespace" || value == "--config-env"
                     ? 1
                     : 0;
            continue;
        }
        if (mayStartWithText(word) && textLeadsWithDash(word)) {
            return refused(Refusal::leadingDash, std::string(name));
        }
        if (tainted(word)) {
            continue;
        }
        const std::string value = word->literal();
        if (value == "--") {
            return std::nullopt;
        }
        if (!isOption(value) || value[0] != '-') {
            if (code || stopsAtOperand) {
                return std::nullopt;  // what follows is the code's or the format's
            }
            continue;
        }
        if (value.starts_with("--")) {
            code = code || (name == "node" && (value == "--eval" || value == "--print"));
            continue;
        }
        for (std::size_t k = 1; k < value.size(); ++k) {
            code = code || codeLetters.find(value[k]) != std::string::npos;
            if (withValue.find(value[k]) != std::string::npos) {
                // The rest of the word is its value, or else the next word is.
                i += k + 1 == value.size() ? 1 : 0;
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<Problem> Judge::findExpression(const std::vector<const Word*>& args) const {
    // Primaries whose value is the next word (-fprintf takes two); "--" does not end find's
    // expression, so any other place reads the text as a primary or an option.
    static constexpr auto oneValue = std::to_array<std::string_view>(
        {"-name",   "-iname",  "-path",    "-ipath", "-wholename",   "-iwholename", "-regex",
         "-iregex", "-lname",  "-ilname",  "-newer", "-anewer",      "-cnewer",     "-user",
         "-group",  "-perm",   "-size",    "-type",  "-xtype",       "-mtime",      "-atime",
         "-ctime",  "-mmin",   "-amin",    "-cmin",  "-maxdepth",    "-mindepth",   "-samefile",
         "-inum",   "-links",  "-uid",     "-gid",   "-fstype",      "-used",       "-context",
         "-printf", "-fprint", "-fprint0", "-fls",   "-files0-from", "-regextype",  "-D",
         "-O"});
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Word* word = args[i];
        if (mayStartWithText(word) && textLeadsWithDash(word)) {
            return refused(Refusal::leadingDash, "find");
        }
        const std::string value = word->literal();
        if (value == "-exec" || value == "-execdir" || value == "-ok" || value == "-okdir") {
            while (i + 1 < args.size() && args[i + 1]->literal() != ";" && args[i + 1]->literal() != "+") {
                ++i;
            }
        } else if (value == "-fprintf") {
            i += 2;
        } else if (isOneOf(std::string_view(value), oneValue) || value.starts_with("-newer")) {
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<Problem> Judge::writtenFiles(std::string_view name,
                                           const std::vector<const Word*>& args) const {
    if (name == "tee") {
        bool optionsEnd = false;
        for (const Word* word : args) {
            const std::string value = word->literal();
            if (!optionsEnd && !tainted(word) && isOption(value) && value[0] == '-') {
                optionsEnd = value == "--";
                continue;
            }
            if (tainted(word)) {
                return refused(Refusal::writtenFile, "tee");
            }
        }
        return std::nullopt;
    }
    if (name == "find") {
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if ((value == "-fprint" || value == "-fprint0" || value == "-fls" || value == "-fprintf") &&
                tainted(args[i + 1])) {
                return refused(Refusal::writtenFile, "find " + value);
            }
        }
        return std::nullopt;
    }
    // -o FILE and --output=FILE (cut short to any start of it, as getopt reads it).
    const bool sortLike = name == "sort" || name == "shuf";
    if (!sortLike && name != "git") {
        return std::nullopt;
    }
    const bool formatPatch = std::any_of(args.begin(), args.end(),
                                         [](const Word* word) { return word->literal() == "format-patch"; });
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string value = args[i]->literal();
        if (value == "--") {
            break;
        }
        const Word* next = i + 1 < args.size() ? args[i + 1] : nullptr;
        const std::size_t equals = value.find('=');
        const std::string_view option = std::string_view(value).substr(0, equals);
        const bool output = option.size() > 3 && std::string_view("--output").starts_with(option);
        const Word* target = nullptr;
        if (output) {
            target = equals != std::string::npos ? args[i] : next;
        } else if (sortLike && value.starts_with("-o")) {
            target = value.size() > 2 ? args[i] : next;
        } else if (name == "git" && formatPatch &&
                   (value == "-o" || value.starts_with("--output-directory"))) {
            target = value == "-o" || equals == std::string::npos ? next : args[i];  // its folder
        }
        if (target != nullptr && tainted(target)) {
            return refused(Refusal::writtenFile, std::string(name) + (output ? " --output" : " -o"));
        }
    }
    return std::nullopt;
}

std::optional<Problem> Judge::code(std::string_view family, std::string_view label, const Word* word,
                                   std::size_t start) const {
    const std::optional<std::string> value = staticValue(*word);
    if (!value) {
        // Code put together from values: what runs is not known here.
        return refused(Refusal::rereadAsCode, std::string(label));
    }
    return codeText(family, label, std::string_view(*value).substr(std::min(start, value->size())));
}

std::optional<Problem> Judge::codeText(std::string_view family, std::string_view label,
                                       std::string_view code) const {
    if (const auto runner = ShellInterpreterCode::runner(family, code)) {
        return refused(Refusal::rereadAsCode,
                       *runner == family ? std::string(label) : std::string(label) + " " + *runner);
    }
    return std::nullopt;
}

bool Judge::sourcesWritten(const Word* word) const {
    const std::string path = word->literal();
    if (path.starts_with("/dev/fd/") || path.starts_with("/proc/")) {
        return true;
    }
    return taint_.namings && taint_.namings(path) > 1;
}

std::optional<Problem> Judge::perlOperands(const std::vector<const Word*>& args, std::size_t operand,
                                           bool hasCode, bool loops, bool diamond) const {
    if (!loops && !diamond) {
        return std::nullopt;
    }
    // With code given, every operand is a file; without, the first is the script.
    const std::size_t files = hasCode ? operand : operand + 1;
    return anyTainted(args, files) ? refused(Refusal::openedOperand, loops ? "perl -n" : "perl <>")
                                   : std::nullopt;
}

// The command at `at`: assignments and reserved words before it, wrappers and their options,
// then its name and arguments.
std::optional<Problem> Judge::command(const std::vector<const Word*>& words, std::size_t at, bool input) {
    static constexpr std::array<std::string_view, 13> reserved{
        "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "coproc"};
    static constexpr std::array<std::string_view, 6> notCommands{"for", "select", "case",
                                                                 "in",  "esac",   "foreach"};
    std::size_t i = at;
    while (i < words.size()) {
        const std::string value = words[i]->literal();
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
            if (auto problem = assignment(*words[i], *nameLength)) {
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
    if (tainted(nameWord)) {
        return refused(Refusal::commandName);
    }
    if (nameWord->raw.ends_with("()")) {
        return command(words, i + 1, input);  // a function's body
    }
    const std::vector<const Word*> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    if (nameWord->dynamic && nameWord->raw != "[" && nameWord->raw != "[[") {
        // A program named by a value: whether it reads its arguments as code is not known.
        return anyTainted(args) || input ? refused(Refusal::rereadAsCode, std::string(nameWord->raw))
                                         : std::nullopt;
    }
    const std::string invoked = nameWord->literal();
    // A program the script may have written or copied (cp /bin/sh x; ./x): what it runs is not
    // known here.
    if (invoked.find('/') != std::string::npos && taint_.namings && taint_.namings(invoked) > 0) {
        return refused(Refusal::rereadAsCode, invoked);
    }
    const std::string name = ShellInterpreterCode::family(invoked, knownProgram);
    if (wrapperNamed(name) != nullptr || name == "env" || name == "xargs") {
        return wrapper(name, words, i + 1, input);
    }
    return arguments(name, nameWord, args, input);
}

std::optional<Problem> Judge::wrapper(std::string_view name, const std::vector<const Word*>& words,
                                      std::size_t next, bool input) {
    std::vector<const Word*> rest(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
    if (name == "env") {
        // env -S STRING splits the string into the command and its first arguments.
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
                if (tainted(string)) {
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
                built.insert(built.end(),
                             rest.begin() + static_cast<std::ptrdiff_t>(attached ? i + 1 : i + 2),
                             rest.end());
                return command(built, 0, input);
            }
            if (value == "-u" || value == "-C" || value == "--unset" || value == "--chdir") {
                ++i;
                continue;
            }
            if (isOption(value) && value[0] == '-') {
                continue;
            }
            if (assignmentNameLength(rest[i]->raw)) {
                if (auto problem = variableAssignment(*rest[i])) {
                    return problem;
                }
                continue;
            }
            return command(rest, i, input);
        }
        return std::nullopt;
    }
    if (name == "xargs") {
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
                       std::string_view("dELnPsa").find(value[1]) != std::string_view::npos) {
                ++i;
            }
        }
        std::vector<Word> made;
        made.reserve(rest.size() + 1);
        std::vector<std::size_t> startWithInput;
        for (std::size_t k = i; k < rest.size(); ++k) {
            made.push_back(*rest[k]);
            if (replace && !replace->empty() && rest[k]->literal().find(*replace) != std::string::npos &&
                input) {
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
    const Wrapper* rules = wrapperNamed(name);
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
            if ((name == "sudo" || name == "doas") && !value.starts_with("--") &&
                value.find_first_of("si") != std::string::npos) {
                // A login shell runs the rest as a command line.
                return anyTainted(rest, i + 1) ? refused(Refusal::rereadAsCode, std::string(name) + " -s")
                                               : std::nullopt;
            }
            if (name == "flock" && (value == "-c" || value == "--command")) {
                return i + 1 < rest.size() ? nested("flock -c", rest[i + 1]) : std::nullopt;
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
            if (tainted(rest[i]) && name != "flock") {
                // timeout's duration and kin are numbers, not code
            }
            --operands;
            ++i;
            continue;
        }
        return command(rest, i, input);
    }
    return std::nullopt;
}

}  // namespace

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> staticValue(const Word& word) {
    if (word.dynamic && word.raw.find('$') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view raw = word.raw;
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\'') {
            const std::size_t end = raw.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            out.append(raw.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i; i < raw.size() && raw[i] != '"'; ++i) {
                if (raw[i] == '$' || raw[i] == '`') {
                    return std::nullopt;
                }
                if (raw[i] == '\\' && i + 1 < raw.size() &&
                    std::string_view("$`\"\\\n").find(raw[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                out += raw[i];
            }
        } else if (c == '\\') {
            if (i + 1 < raw.size()) {
                out += raw[++i];
            }
        } else if (c == '$' || c == '`') {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Problem> judge(const std::vector<const Word*>& words, const Taint& taint,
                             const Names& integers) {
    Judge judge(taint, integers);
    return judge.command(words, 0, taint.input);
}

namespace {

// Past reserved words and a function's head: where the command (or its assignments) starts.
std::size_t commandStart(const std::vector<const Word*>& words) {
    static constexpr std::array<std::string_view, 14> prefixes{
        "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "time", "coproc"};
    std::size_t i = 0;
    while (i < words.size()) {
        const std::string word = words[i]->literal();
        if (word == "function") {
            i += 2;
        } else if (isOneOf(std::string_view(word), prefixes) || words[i]->raw.ends_with("()")) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

void collectIntegerNames(const std::vector<const Word*>& words, Names& integers) {
    std::size_t i = commandStart(words);
    while (i < words.size() && assignmentNameLength(words[i]->raw)) {
        ++i;
    }
    if (i >= words.size()) {
        return;
    }
    const std::string name = words[i]->literal();
    bool numeric = name == "let" || name == "integer" || name == "float";
    ++i;
    if (isOneOf(std::string_view(name), declarers)) {
        std::string letters;
        for (; i < words.size() && isOption(words[i]->literal()); ++i) {
            letters += words[i]->literal().substr(1);
        }
        numeric = letters.find_first_of("iEF") != std::string::npos;
    }
    if (!numeric) {
        return;
    }
    for (; i < words.size(); ++i) {
        const std::string variable = leadingName(words[i]->literal());
        if (!variable.empty()) {
            integers.insert(variable);
        }
    }
}

void collectArrayNames(const std::vector<const Word*>& words, Names& arrays) {
    std::size_t i = commandStart(words);
    for (; i < words.size(); ++i) {
        const std::string_view raw = words[i]->raw;
        const auto nameLength = assignmentNameLength(raw);
        if (!nameLength) {
            break;
        }
        if (raw.substr(0, *nameLength).find('[') != std::string_view::npos ||
            raw.substr(*nameLength + 1).starts_with('(')) {
            arrays.insert(leadingName(raw));
        }
    }
    if (i >= words.size()) {
        return;
    }
    const std::string name(baseName(words[i]->literal()));
    bool listed = name == "mapfile" || name == "readarray";
    for (++i; i < words.size(); ++i) {
        const std::string value = words[i]->literal();
        if (isOption(value)) {
            listed = listed || (value[0] == '-' && value.find_first_of("aA") != std::string::npos &&
                                (isOneOf(std::string_view(name), declarers) || name == "read"));
            continue;
        }
        const auto nameLength = assignmentNameLength(words[i]->raw);
        if (listed || (nameLength && words[i]->raw.substr(*nameLength + 1).starts_with('('))) {
            const std::string variable = leadingName(value);
            if (!variable.empty()) {
                arrays.insert(variable);
            }
        }
    }
}

void collectTaintedVariables(const std::vector<const Word*>& words, const Taint& taint, Names& tainted) {
    const auto value = [&taint](const Word* w) { return taint.word(*w); };
    std::size_t i = commandStart(words);
    // Assignments before the command (or alone).
    for (; i < words.size(); ++i) {
        if (!assignmentNameLength(words[i]->raw)) {
            break;
        }
        if (value(words[i])) {
            tainted.insert(leadingName(words[i]->raw));
        }
    }
    if (i >= words.size()) {
        return;
    }
    const std::string name(baseName(words[i]->literal()));
    const std::vector<const Word*> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    if (name == "env") {
        // env NAME=VALUE … sets them for the command it runs.
        for (const Word* arg : args) {
            if (assignmentNameLength(arg->raw)) {
                if (value(arg)) {
                    tainted.insert(leadingName(arg->raw));
                }
            } else if (!isOption(arg->literal())) {
                break;
            }
        }
        return;
    }
    if (isOneOf(std::string_view(name), declarers) || name == "integer" || name == "float" || name == "let") {
        const bool reference = std::any_of(args.begin(), args.end(), [](const Word* w) {
            const std::string v = w->literal();
            return v.size() > 1 && v[0] == '-' && v.find('n') != std::string::npos;
        });
        for (const Word* arg : args) {
            const auto nameLength = assignmentNameLength(arg->raw);
            if (nameLength &&
                (value(arg) || (reference && taint.variable(arg->literal().substr(*nameLength + 1))))) {
                tainted.insert(leadingName(arg->raw));
            }
        }
        return;
    }
    if (name == "read" || name == "mapfile" || name == "readarray" || name == "vared" || name == "getopts") {
        // What is read may be the text; options' values are left out of the names.
        for (const Word* arg : args) {
            const std::string v = arg->literal();
            if (!v.empty() && isNameStart(v[0]) && std::all_of(v.begin(), v.end(), isNameChar)) {
                tainted.insert(v);
            }
        }
        return;
    }
    if (name == "for" || name == "select" || name == "foreach") {
        std::vector<std::string> loopNames;
        std::size_t k = 0;
        for (; k < args.size() && args[k]->literal() != "in"; ++k) {
            loopNames.push_back(args[k]->literal());
        }
        // No "in": the positional parameters.
        const bool fromText =
            k >= args.size() || std::any_of(args.begin() + static_cast<std::ptrdiff_t>(k), args.end(), value);
        if (fromText || std::any_of(args.begin(), args.end(), value)) {
            for (const std::string& loop : loopNames) {
                tainted.insert(loop);
            }
        }
        return;
    }
    if (name == "printf" || name == "print") {
        for (std::size_t k = 0; k + 1 < args.size(); ++k) {
            if (args[k]->literal() == "-v" &&
                std::any_of(args.begin() + static_cast<std::ptrdiff_t>(k) + 2, args.end(), value)) {
                tainted.insert(args[k + 1]->literal());
            }
        }
    }
}

}  // namespace glimmet::ShellCommandWords
