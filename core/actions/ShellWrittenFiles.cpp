/*
 * Decides whether a command would write to a file whose name the tainted text can set. One
 * function branches on the program name: tee and find are settled in their own loops, while sort,
 * shuf and git share a scan over output options. It keeps no state, returns the first refusal it
 * meets, and returns nullopt for a program it does not handle.
 */
#include "core/actions/ShellWrittenFiles.h"

#include <algorithm>
#include <string>

#include "core/actions/ShellProgramTables.h"

namespace glimmet::ShellCommandWords::writtenFiles {

std::optional<Problem> check(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args) {
    if (name == "tee") {
        bool optionsEnd = false;
        for (const Word* word : args) {
            const std::string value = word->literal();
            // A tainted word is never taken for an option here, so it always reaches the refusal
            // below. After "--" even a word starting with "-" counts as a file name.
            if (!optionsEnd && !words.tainted(word) && isOption(value) && value[0] == '-') {
                optionsEnd = value == "--";
                continue;
            }
            if (words.tainted(word)) {
                return refused(Refusal::writtenFile, "tee");
            }
        }
        return std::nullopt;
    }
    if (name == "find") {
        // The bound keeps args[i + 1] valid; a primary standing last has no file to judge.
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            const std::string value = args[i]->literal();
            if (isOneOf(std::string_view(value), programs::findWritingPrimaries) &&
                words.tainted(args[i + 1])) {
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
    // git's "-o" and "--output-directory" count only when some argument is literally format-patch;
    // "--output" is checked for git either way.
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
        // At least four characters are needed: "--outp=x" gives "--outp" and matches, "--o" does
        // not. "--output-directory" is no prefix of "--output", so it falls to the git branch.
        const bool output = option.size() > 3 && std::string_view("--output").starts_with(option);
        const Word* target = nullptr;
        if (output) {
            target = equals != std::string::npos ? args[i] : next;
        } else if (sortLike && value.starts_with("-o")) {
            // "-ofile" carries its value in the same word, a bare "-o" takes the next one. With no
            // next word the target stays null and nothing is refused.
            target = value.size() > 2 ? args[i] : next;
        } else if (name == "git" && formatPatch &&
                   (value == "-o" || value.starts_with("--output-directory"))) {
            target = value == "-o" || equals == std::string::npos ? next : args[i];  // its folder
        }
        if (target != nullptr && words.tainted(target)) {
            return refused(Refusal::writtenFile, std::string(name) + (output ? " --output" : " -o"));
        }
    }
    return std::nullopt;
}

}  // namespace glimmet::ShellCommandWords::writtenFiles
