#include "core/actions/ShellCodeReaders.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "core/actions/ShellInterpreterCode.h"
#include "core/actions/ShellProgramTables.h"

namespace glimmet::ShellCommandWords::codeReaders {

namespace {

using programs::Interpreter;

// Code given to the program of `family`: what in it could run a value.
std::optional<Problem> codeText(std::string_view family, std::string_view label, std::string_view code) {
    if (const auto runner = ShellInterpreterCode::runner(family, code)) {
        return refused(Refusal::rereadAsCode,
                       *runner == family ? std::string(label) : std::string(label) + " " + *runner);
    }
    return std::nullopt;
}

// Code handed to an interpreter as a word, from `start` on.
std::optional<Problem> code(std::string_view family, std::string_view label, const Word* word,
                            std::size_t start) {
    const std::optional<std::string> value = staticValue(*word);
    if (!value) {
        // Code put together from values: what runs is not known here.
        return refused(Refusal::rereadAsCode, std::string(label));
    }
    return codeText(family, label, std::string_view(*value).substr(std::min(start, value->size())));
}

// perl reading files by name (-n, -p, <>): its two-argument open runs a name that starts or ends
// in "|".
std::optional<Problem> perlOperands(const TaintedWords& words, const std::vector<const Word*>& args,
                                    std::size_t operand, bool hasCode, bool loops, bool diamond) {
    if (!loops && !diamond) {
        return std::nullopt;
    }
    // With code given, every operand is a file; without, the first is the script.
    const std::size_t files = hasCode ? operand : operand + 1;
    return words.anyTainted(args, files) ? refused(Refusal::openedOperand, loops ? "perl -n" : "perl <>")
                                         : std::nullopt;
}

}  // namespace

std::optional<Problem> nested(const TaintedWords& words, std::string_view label, const Word* code) {
    if (words.tainted(code)) {
        return refused(Refusal::rereadAsCode, std::string(label));
    }
    const std::optional<std::string> value = staticValue(*code);
    if (!value) {
        // Code put together from values: what runs is not known here.
        return refused(Refusal::rereadAsCode, std::string(label));
    }
    return words.taint().nestedCode ? words.taint().nestedCode(*value) : std::nullopt;
}

// A shell's options: -c (its code is the first operand), -s (commands from standard input),
// -o/+o/-O/+O and their long kin with a value.
std::optional<Problem> shell(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args, bool input) {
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
        return nested(words, label, args[i]);
    }
    if (i < args.size() && !fromInput) {
        if (words.tainted(args[i])) {
            return refused(Refusal::commandName);
        }
        if (words.sourcesWritten(args[i])) {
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
    if (fromStandardInput && words.taint().inputCode && words.taint().nestedCode) {
        return words.taint().nestedCode(*words.taint().inputCode);
    }
    return std::nullopt;
}

std::optional<Problem> interpreter(const TaintedWords& words, std::string_view name,
                                   const std::vector<const Word*>& args, bool input) {
    const Interpreter* rules = programs::interpreterNamed(name);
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
                if (target < args.size() && words.tainted(args[target])) {
                    return refused(Refusal::rereadAsCode, label + " " + std::string(option));
                }
                if (target < args.size()) {
                    codeWords.emplace_back(args[target], attached ? value.find('=') + 1 : 0);
                }
            } else if (isOneOf(option, rules->longLoad)) {
                loads = true;
                if (target < args.size() && words.tainted(args[target])) {
                    return refused(Refusal::commandName);
                }
                if (target < args.size() && isInputPath(args[target]->literal()) && input) {
                    return refused(Refusal::rereadAsCode, label);
                }
                if (target < args.size() && isInputPath(args[target]->literal()) && words.taint().inputCode) {
                    if (auto problem = codeText(rules->name, label, *words.taint().inputCode)) {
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
            if (value[0] == '+' && value.size() > 1 && !isOneOf(name, programs::editors)) {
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
                if (words.tainted(targetWord)) {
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
                if (words.tainted(targetWord)) {
                    return option == 'd' ? refused(Refusal::rereadAsCode, label + " -d")
                                         : refused(Refusal::commandName);
                }
                if (targetWord != nullptr && isInputPath(targetWord->literal()) && input) {
                    return refused(Refusal::rereadAsCode, label);
                }
                if (targetWord != nullptr && isInputPath(targetWord->literal()) && words.taint().inputCode) {
                    if (auto problem = codeText(rules->name, label, *words.taint().inputCode)) {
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
        if (auto problem = perlOperands(words, args, *operand, hasCode, loops, diamond)) {
            return problem;
        }
    }
    using Operand = Interpreter::Operand;
    if (operand && *operand < args.size() && rules->operand == Operand::code && !hasCode && !loads &&
        !words.tainted(args[*operand])) {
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
            return words.tainted(first) ? refused(Refusal::rereadAsCode, label) : std::nullopt;
        }
        if (rules->operand == Operand::script && !hasCode && !loads) {
            if (words.tainted(first)) {
                return refused(Refusal::commandName);
            }
            if (words.sourcesWritten(first)) {
                return refused(Refusal::rereadAsCode, label);
            }
            if (isInputPath(first->literal()) && input) {
                return refused(Refusal::rereadAsCode, label);
            }
            if (isInputPath(first->literal()) && words.taint().inputCode) {
                return codeText(rules->name, label, *words.taint().inputCode);
            }
            return std::nullopt;
        }
        if (rules->operand == Operand::data && !hasCode && input && rules->readsInput) {
            return refused(Refusal::rereadAsCode, label);
        }
        if (rules->operand == Operand::data && !hasCode && rules->readsInput && words.taint().inputCode) {
            return codeText(rules->name, label, *words.taint().inputCode);
        }
        return std::nullopt;
    }
    if (!hasCode && !loads && rules->readsInput && input) {
        return refused(Refusal::rereadAsCode, label);
    }
    if (!hasCode && !loads && rules->readsInput && words.taint().inputCode) {
        return codeText(rules->name, label, *words.taint().inputCode);
    }
    return std::nullopt;
}

}  // namespace glimmet::ShellCommandWords::codeReaders
