#include "core/actions/ShellTextAsOption.h"

#include <string>

#include "core/actions/ShellProgramTables.h"

namespace glimmet::ShellCommandWords::textAsOption {

namespace {

// find's expression: "--" does not end it, so any place but a primary's value reads the text as
// a primary or an option.
std::optional<Problem> findExpression(const TaintedWords& words, const std::vector<const Word*>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Word* word = args[i];
        if (words.mayStartWithText(word) && words.textLeadsWithDash(word)) {
            return refused(Refusal::leadingDash, "find");
        }
        const std::string value = word->literal();
        if (isOneOf(std::string_view(value), programs::findCommandPrimaries)) {
            while (i + 1 < args.size() && args[i + 1]->literal() != ";" && args[i + 1]->literal() != "+") {
                ++i;
            }
        } else if (value == "-fprintf") {
            i += 2;
        } else if (isOneOf(std::string_view(value), programs::findValuePrimaries) ||
                   value.starts_with("-newer")) {
            ++i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Problem> check(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args) {
    if (!words.taint().text || isOneOf(name, programs::noOptionReaders)) {
        return std::nullopt;
    }
    if (name == "find") {
        return findExpression(words, args);
    }
    // Short options whose value is the next word, and where the program stops reading options:
    // at its first operand when that is code, a format or an awk program; else only at "--".
    std::string withValue;
    std::string codeLetters;
    bool stopsAtOperand = name == "printf" || name == "print";
    std::string program(name);
    if (const programs::Interpreter* rules = programs::interpreterNamed(name)) {
        withValue = std::string(rules->withValue) + std::string(rules->loadOptions);
        codeLetters = rules->codeOptions;
        // python's -c ends its options, its code the first operand; perl, ruby and the others read
        // more options after the code, up to their first operand.
        if (rules->name != "python" && rules->name != "pypy") {
            withValue += codeLetters;
        }
        stopsAtOperand =
            rules->operand == programs::Interpreter::Operand::code && name != "sed" && name != "gsed";
    } else if (isOneOf(name, programs::shells)) {
        withValue = "oO";
        codeLetters = "c";
    } else {
        for (const programs::ShortOptions& options : programs::shortOptions) {
            if (options.program == name) {
                withValue = options.withValue;
            }
        }
    }
    bool code = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Word* word = args[i];
        if (program == "git" && !words.tainted(word) && !isOption(word->literal())) {
            // git's own options end at the subcommand, whose options follow.
            program = "git " + word->literal();
            withValue.clear();
            for (const programs::OptionsThatRun& options : programs::optionsThatRun) {
                if (options.program == program) {
                    withValue = std::string(options.withValue);
                }
            }
            continue;
        }
        if (program == "git" && !words.tainted(word)) {
            const std::string value = word->literal();
            i += isOneOf(std::string_view(value), programs::gitOptionsWithValue) || value == "-c" ||
                         value == "--config-env"
                     ? 1
                     : 0;
            continue;
        }
        if (words.mayStartWithText(word) && words.textLeadsWithDash(word)) {
            return refused(Refusal::leadingDash, std::string(name));
        }
        if (words.tainted(word)) {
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

}  // namespace glimmet::ShellCommandWords::textAsOption
