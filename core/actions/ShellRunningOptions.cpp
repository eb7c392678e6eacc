#include "core/actions/ShellRunningOptions.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/actions/ShellProgramTables.h"
#include "core/actions/ShellProgramValues.h"

namespace glimmet::ShellCommandWords::runningOptions {

namespace {

using programs::OptionsThatRun;

// The option runs its value: refused when, with the text in place, the option comes from the
// text, or when the value may hold the text.
std::optional<Problem> runs(const TaintedWords& words, const Word* option, const Word* value,
                            std::string label) {
    if (words.withText(option)) {
        return refused(Refusal::textOption, std::move(label));
    }
    return words.tainted(value) ? refused(Refusal::commandOption, std::move(label)) : std::nullopt;
}

// The options of one row of the OptionsThatRun table, from `from` on.
std::optional<Problem> tableOptions(const TaintedWords& words, const OptionsThatRun& options,
                                    const std::vector<const Word*>& args, std::size_t from) {
    // The option that runs its value in the word, the value's word, and how the option is named.
    struct Found {
        const Word* value = nullptr;
        std::string label;
    };
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string value = words.optionWord(args[i]);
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
        if (auto problem = runs(words, args[i], found->value, found->label)) {
            return problem;
        }
        i += found->value == next && next != nullptr ? 1 : 0;
    }
    return std::nullopt;
}

// git config NAME VALUE: the value stored in a setting git runs later.
std::optional<Problem> gitConfig(const TaintedWords& words, const std::vector<const Word*>& args,
                                 std::size_t from) {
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
            if (isOneOf(std::string_view(value), programs::gitConfigOptionsWithValue)) {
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
    } else if (!operands.empty() &&
               isOneOf(std::string_view(operands.front()->literal()), programs::gitConfigReadingModes)) {
        writes = false;
    }
    if (!writes || operands.size() < 2 || !words.tainted(operands[1])) {
        return std::nullopt;
    }
    // A name this reading cannot know, or one the text chooses, may be any of them.
    const std::optional<std::string> key = staticValue(*operands[0]);
    if (!key || words.tainted(operands[0])) {
        return refused(Refusal::commandSetting, "git config");
    }
    return ShellProgramValues::isCommandSetting(*key) ? refused(Refusal::commandSetting, "git config " + *key)
                                                      : std::nullopt;
}

// The row of the OptionsThatRun table for `program` ("sort", "git clone"), or none.
const OptionsThatRun* optionsOf(std::string_view program) {
    const auto found = std::find_if(programs::optionsThatRun.begin(), programs::optionsThatRun.end(),
                                    [program](const OptionsThatRun& o) { return o.program == program; });
    return found == programs::optionsThatRun.end() ? nullptr : &*found;
}

// git's own options before the subcommand, then the subcommand's.
std::optional<Problem> gitOptions(const TaintedWords& words, const std::vector<const Word*>& args) {
    // The word that holds an option's value: attached ("-eCMD", "--rsh=CMD") or the next one.
    const auto valueOf = [&args](std::size_t i, std::string_view written,
                                 std::size_t attachedAt) -> const Word* {
        return attachedAt < written.size() ? args[i] : (i + 1 < args.size() ? args[i + 1] : nullptr);
    };
    // The options before the subcommand; a value set there may name a program to run
    // (core.sshCommand, core.fsmonitor, an alias starting with "!", a pager, an editor, …).
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string value = words.optionWord(args[i]);
        if (value == "-c" || value == "--config-env" || value.starts_with("--config-env=")) {
            const Word* setting = valueOf(i, value, value == "-c" ? 2 : std::string("--config-env=").size());
            const std::string label = value == "-c" ? "git -c" : "git --config-env";
            if (auto problem = runs(words, args[i], setting, label)) {
                return problem;
            }
            // --config-env takes the value from a variable of the environment.
            if (value != "-c" && setting != nullptr) {
                const std::string text = setting == args[i] ? value : setting->literal();
                if (words.taint().variable(std::string_view(text).substr(text.rfind('=') + 1))) {
                    return refused(Refusal::commandOption, label);
                }
            }
            i += setting == args[i] ? 0 : 1;
        } else if (value.starts_with("--exec-path=")) {
            // git runs its commands from that folder.
            if (auto problem = runs(words, args[i], args[i], "git --exec-path")) {
                return problem;
            }
        } else if (value.starts_with("--git-dir=")) {
            // A repository the template names is one the person chose to run git in; the text
            // choosing one (and the settings git then reads, core.fsmonitor among them) is not.
            if (words.withText(args[i])) {
                return refused(Refusal::textOption, "git --git-dir");
            }
        } else if (isOneOf(std::string_view(value), programs::gitOptionsWithValue)) {
            ++i;
        } else if (!isOption(value)) {
            break;
        }
    }
    if (i >= args.size()) {
        return std::nullopt;
    }
    const std::string subcommand = words.optionWord(args[i]);
    if (subcommand == "config") {
        return gitConfig(words, args, i + 1);
    }
    const OptionsThatRun* options = optionsOf("git " + subcommand);
    return options != nullptr ? tableOptions(words, *options, args, i + 1) : std::nullopt;
}

// tar's programs and scripts, in the long, short and old forms of its options.
std::optional<Problem> tarOptions(const TaintedWords& words, const std::vector<const Word*>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string value = words.optionWord(args[i]);
        if (value == "--") {
            break;
        }
        if (value.starts_with("--")) {
            // Long options may be cut short to any unambiguous start ("--to-com").
            const std::string_view option = std::string_view(value).substr(2, value.find('=') - 2);
            const bool running =
                option.size() >= 4 &&
                std::any_of(programs::tarRunners.begin(), programs::tarRunners.end(),
                            [&](std::string_view runner) { return runner.starts_with(option); });
            const bool attached = value.find('=') != std::string::npos;
            if (running) {
                if (auto problem = runs(words, args[i],
                                        attached ? args[i] : (i + 1 < args.size() ? args[i + 1] : nullptr),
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
            if (programs::tarOptionsWithValue.find(value[k]) == std::string_view::npos) {
                continue;
            }
            const bool attached = !oldForm && k + 1 < value.size();
            const Word* target = attached ? args[i] : (next < args.size() ? args[next] : nullptr);
            if (programs::tarRunnerOptions.find(value[k]) != std::string_view::npos) {
                if (auto problem = runs(words, args[i], target, std::string("tar -") + value[k])) {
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

}  // namespace

std::optional<Problem> check(const TaintedWords& words, std::string_view name,
                             const std::vector<const Word*>& args) {
    if (name == "git") {
        return gitOptions(words, args);
    }
    if (name == "tar" || name == "gtar") {
        return tarOptions(words, args);
    }
    const OptionsThatRun* options = optionsOf(name);
    return options != nullptr ? tableOptions(words, *options, args, 0) : std::nullopt;
}

}  // namespace glimmet::ShellCommandWords::runningOptions
