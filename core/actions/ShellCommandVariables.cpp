/*
 * Reads the words of one simple shell command and adds the variables it affects to sets the caller
 * keeps. The three collectors walk the command alike: past reserved words and a function's head,
 * through leading assignments, then by the command's name and its arguments. They only insert
 * names, so a later command cannot clear an entry. The taint collector asks the Taint callbacks
 * whether a value may hold the text, while the other two go by spelling alone.
 */
#include "core/actions/ShellCommandVariables.h"

#include <algorithm>
#include <array>

#include "core/actions/ShellProgramTables.h"
#include "core/actions/ShellScriptCharacters.h"

namespace glimmet::ShellCommandWords {

namespace {

// Past reserved words and a function's head: where the command (or its assignments) starts.
std::size_t variableCommandStart(const std::vector<const Word*>& words) {
    static constexpr std::array<std::string_view, 14> prefixes{
        "!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "time", "coproc"};
    std::size_t i = 0;
    while (i < words.size()) {
        const std::string word = words[i]->literal();
        if (word == "function") {
            // The function keyword takes the name after it along, so a lone "function" at the end
            // pushes i past words.size(); callers therefore compare with < or >= and not with ==.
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
    std::size_t i = variableCommandStart(words);
    while (i < words.size() && assignmentNameLength(words[i]->raw)) {
        ++i;
    }
    if (i >= words.size()) {
        return;
    }
    const std::string name = words[i]->literal();
    bool numeric = isOneOf(std::string_view(name), programs::arithmeticCommands);
    ++i;
    if (isOneOf(std::string_view(name), programs::declarers)) {
        std::string letters;
        for (; i < words.size() && isOption(words[i]->literal()); ++i) {
            letters += words[i]->literal().substr(1);
        }
        // Option letters are pooled over the leading options, so "declare -r -i n=5" gives "ri",
        // finds the i and goes on to record n. Without one of these letters a declarer records
        // nothing.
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
    std::size_t i = variableCommandStart(words);
    for (; i < words.size(); ++i) {
        const std::string_view raw = words[i]->raw;
        const auto nameLength = assignmentNameLength(raw);
        if (!nameLength) {
            break;
        }
        // The name part runs up to "=", so "a[1]=x" shows its bracket there, and "a+=(x)" shows
        // the parenthesis just after "=". The index of "=" is below raw.size(), so substr with one
        // more cannot throw.
        if (raw.substr(0, *nameLength).find('[') != std::string_view::npos ||
            raw.substr(*nameLength + 1).starts_with('(')) {
            arrays.insert(leadingName(raw));
        }
    }
    if (i >= words.size()) {
        return;
    }
    const std::string name(baseName(words[i]->literal()));
    // mapfile and readarray fill an array without an option. Declarers and read count as listing
    // arrays only once an option with a or A has been passed, so "read -r line" records nothing.
    bool listed = name == "mapfile" || name == "readarray";
    for (++i; i < words.size(); ++i) {
        const std::string value = words[i]->literal();
        if (isOption(value)) {
            listed = listed || (value[0] == '-' && value.find_first_of("aA") != std::string::npos &&
                                (isOneOf(std::string_view(name), programs::declarers) || name == "read"));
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
    std::size_t i = variableCommandStart(words);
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
            // Options between the assignments are passed over, and the first other word is the
            // command env runs; assignments after it are that command's arguments and are left
            // alone.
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
    if (isOneOf(std::string_view(name), programs::declarers) ||
        isOneOf(std::string_view(name), programs::arithmeticCommands)) {
        // With -n the value is the name of another variable, so "declare -n r=x" taints r when x
        // may hold the text, even though the word itself has none of it.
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
            if (!v.empty() && ShellScriptCharacters::isNameStart(v[0]) &&
                std::all_of(v.begin(), v.end(), ShellScriptCharacters::isNameChar)) {
                tainted.insert(v);
            }
        }
        return;
    }
    if (name == "for" || name == "select" || name == "foreach") {
        std::vector<std::string> loopNames;
        std::size_t k = 0;
        // Collects the names before "in" and leaves k at that word. In 'for f in a "$t"' k is 1,
        // the words from there on are tested, and f is added if $t may hold the text. Without "in"
        // k equals args.size(), which already settles fromText.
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
        // The bound keeps args[k + 1] valid and lets the iterator at k + 2 reach at most the end.
        // For 'printf -v out "%s" "$t"' k is 0, out is the target and the tested values start at
        // the format.
        for (std::size_t k = 0; k + 1 < args.size(); ++k) {
            if (args[k]->literal() == "-v" &&
                std::any_of(args.begin() + static_cast<std::ptrdiff_t>(k) + 2, args.end(), value)) {
                tainted.insert(args[k + 1]->literal());
            }
        }
    }
}

}  // namespace glimmet::ShellCommandWords
