/*
 * Judges whether a placeholder's text in the arguments of a shell builtin would be read as a
 * variable name, as arithmetic or as code, and returns the refusal or nothing. `arguments` chooses
 * the check by the builtin's name, and `readsArguments` tells for which names there is one.
 * Declarations pass their assignments on to `assignment`, which ends in `variableAssignment`. The
 * first problem found is returned, so the order of the tests decides which reason is given.
 */
#include "core/actions/ShellBuiltinArguments.h"

#include <algorithm>
#include <string>

#include "core/actions/ShellProgramTables.h"
#include "core/actions/ShellProgramValues.h"

namespace glimmet::ShellCommandWords::builtins {

namespace {

// printf: -v NAME (and -vNAME) names a variable; zsh evaluates the arguments of numeric
// conversions.
std::optional<Problem> printfArguments(const TaintedWords& words, std::string_view name,
                                       const std::vector<const Word*>& args) {
    // Walks the options to find the format: printf's is the first word after them, while print has
    // one only after -f.
    std::size_t i = 0;
    std::optional<std::size_t> format;
    for (; i < args.size(); ++i) {
        const std::string value = args[i]->literal();
        if (value == "-v" || value == "-f") {
            if (i + 1 < args.size() && words.tainted(args[i + 1]) && value == "-v") {
                return refused(Refusal::variableName);
            }
            if (value == "-f") {
                format = i + 1;
            }
            // Both take the next word as their value, so it is stepped over and not mistaken for
            // the format.
            ++i;
            continue;
        }
        if (value.starts_with("-v")) {
            if (words.tainted(args[i])) {
                return refused(Refusal::variableName);
            }
            continue;
        }
        if (value == "--") {
            ++i;
            break;
        }
        // printf stops here even at a word with a dash, while print goes on past its other
        // options.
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
    // A format without a static value counts as numeric, and so does one with a "*", since a width
    // taken from an argument is a number.
    const bool numeric = !text || text->find_first_of("*") != std::string::npos || [&text] {
        for (std::size_t k = 0; k + 1 < text->size(); ++k) {
            if ((*text)[k] != '%') {
                continue;
            }
            // Skips flags, width, precision and length: in "%-5d" the scan stops at "d", which is
            // numeric.
            std::size_t end = k + 1;
            while (end < text->size() &&
                   std::string_view("-+ #0123456789.'lhqLjzt").find((*text)[end]) != std::string_view::npos) {
                ++end;
            }
            if (end < text->size() &&
                std::string_view("diouxXeEfFgGaAc").find((*text)[end]) != std::string_view::npos) {
                return true;
            }
            // Continues after the conversion, so the second sign of "%%d" does not start a new
            // one.
            k = end;
        }
        return false;
    }();
    return numeric && words.anyTainted(args, *format + 1) ? refused(Refusal::arithmetic) : std::nullopt;
}

std::optional<Problem> testArguments(const TaintedWords& words, const std::vector<const Word*>& args) {
    // One numeric operator makes every word count: which side of it a word stands on is not worked
    // out.
    const bool numeric = std::any_of(args.begin(), args.end(), [](const Word* w) {
        return isOneOf(std::string_view(w->literal()), programs::numericTests);
    });
    if (numeric &&
        std::any_of(args.begin(), args.end(), [&words](const Word* w) { return words.numberTainted(w); })) {
        return refused(Refusal::arithmetic);
    }
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string value = args[i]->literal();
        if ((value == "-v" || value == "-R") && words.tainted(args[i + 1])) {
            return refused(Refusal::variableName);
        }
    }
    return std::nullopt;
}

std::optional<Problem> declarerArguments(const TaintedWords& words, const Names& integers,
                                         std::string_view name, const std::vector<const Word*>& args) {
    std::string letters;
    std::size_t i = 0;
    for (; i < args.size() && isOption(args[i]->literal()); ++i) {
        // Gathers the letters of separate options, so "-a -i" gives "ai" and is treated like
        // "-ai".
        letters += args[i]->literal().substr(1);
    }
    // With these the shell evaluates the assigned value as arithmetic; with "n" the value becomes
    // the name of another variable.
    const bool numeric = letters.find_first_of("iEF") != std::string::npos;
    const bool reference = letters.find('n') != std::string::npos;
    // bash reads a value given to an array ("(…)") again as a list of assignments, with its
    // substitutions.
    const bool array = letters.find_first_of("aA") != std::string::npos;
    const Taint& taint = words.taint();
    for (std::size_t k = i; k < args.size(); ++k) {
        const Word& arg = *args[k];
        const std::optional<std::size_t> nameLength = assignmentNameLength(arg.raw);
        // A word without an assignment is itself the name to declare.
        if (!nameLength) {
            if (words.tainted(&arg)) {
                return refused(Refusal::variableName);
            }
            continue;
        }
        if (auto problem = assignment(words, integers, arg, *nameLength)) {
            return problem;
        }
        if (numeric && words.numberTainted(&arg)) {
            return refused(Refusal::arithmetic);
        }
        if (reference && words.tainted(&arg)) {
            return refused(Refusal::variableName);
        }
        // The array lookup may be unset, hence the test before the call. It catches a variable
        // known as an array although this command has no -a.
        if (words.tainted(&arg) && (array || (taint.array && taint.array(leadingName(arg.raw))))) {
            return refused(Refusal::rereadAsCode, std::string(name) + " -a");
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Problem> assignment(const TaintedWords& words, const Names& integers, const Word& word,
                                  std::size_t nameLength) {
    // The placeholder lies in the name. After "a[" it stands at 2 and the bracket at 1, so it is
    // in a subscript, which is evaluated as arithmetic; with no bracket, find gives npos, which is
    // never smaller, and the name itself is at stake.
    if (word.firstPlaceholder && *word.firstPlaceholder < nameLength) {
        return refused(word.raw.substr(0, nameLength).find('[') < *word.firstPlaceholder
                           ? Refusal::arithmetic
                           : Refusal::variableName);
    }
    // A variable declared integer evaluates what it is given, even in a plain assignment.
    if (integers.contains(leadingName(word.raw)) && words.numberTainted(&word)) {
        return refused(Refusal::arithmetic);
    }
    return variableAssignment(words, word);
}

std::optional<Problem> variableAssignment(const TaintedWords& words, const Word& word) {
    if (!words.tainted(&word)) {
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

// Lists the same names as the branches of `arguments`; a builtin added to one has to be added to
// the other.
bool readsArguments(std::string_view name) {
    return isOneOf(name, programs::arithmeticCommands) || isOneOf(name, programs::numberTakers) ||
           isOneOf(name, programs::nameReaders) || name == "printf" || name == "print" || name == "[[" ||
           name == "test" || name == "[" || isOneOf(name, programs::declarers);
}

std::optional<Problem> arguments(const TaintedWords& words, const Names& integers, std::string_view name,
                                 const std::vector<const Word*>& args) {
    if (isOneOf(name, programs::arithmeticCommands) || isOneOf(name, programs::numberTakers)) {
        return std::any_of(args.begin(), args.end(),
                           [&words](const Word* w) { return words.numberTainted(w); })
                   ? refused(Refusal::arithmetic)
                   : std::nullopt;
    }
    if (isOneOf(name, programs::nameReaders)) {
        // Which word is the name is not worked out, so a tainted word in any place is refused.
        return words.anyTainted(args) ? refused(Refusal::variableName) : std::nullopt;
    }
    if (name == "printf" || name == "print") {
        return printfArguments(words, name, args);
    }
    if (name == "[[" || name == "test" || name == "[") {
        return testArguments(words, args);
    }
    if (isOneOf(name, programs::declarers)) {
        return declarerArguments(words, integers, name, args);
    }
    return std::nullopt;
}

}  // namespace glimmet::ShellCommandWords::builtins
